#include "appform/stdin_host.h"

namespace appform {

StdinHost::StdinHost(VirtualClock& clock, term::Runtime& runtime)
    : clock_(clock), runtime_(runtime) {}

void StdinHost::Hand(TextPc& pc) {
  for (const term::Event& e : events_) {
    if (e.kind == term::Event::Kind::kKey) pc.PushKey(Keystroke{e.ch, e.scan});
    if (e.kind == term::Event::Kind::kBreak) pc.RequestBreak();
  }
  events_.clear();
}

void StdinHost::Wait(TextPc& pc, std::optional<uint64_t> deadline_ms) {
  if (deadline_ms) {
    // Nobody watches: the wait is over at once. A break that came meanwhile is taken.
    runtime_.Wait(clock_.NowMs(), term::ByteKeys::kMaxWaitingKeys, events_);
    Hand(pc);
    clock_.AdvanceTo(*deadline_ms);
    return;
  }
  while (!pc.KeyAvailable() && !pc.break_request) {
    // The buffer left empty: the PC takes the end of the input as Ctrl-Break.
    if (runtime_.input_ended()) return;
    runtime_.Wait(std::nullopt, pc.key_buffer.size(), events_);
    Hand(pc);
  }
}

}  // namespace appform
