#include "appform/host/stdin_host.h"

namespace appform {

StdinHost::StdinHost(VirtualClock& clock, term::Runtime& runtime, LinePrompts* prompts)
    : clock_(clock), runtime_(runtime), prompts_(prompts) {}

void StdinHost::Hand(TextPc& pc) {
  for (const term::Event& e : events_) {
    if (e.kind == term::Event::Kind::kKey) pc.PushKey(Keystroke{e.ch, e.scan});
    if (e.kind == term::Event::Kind::kBreak) pc.RequestBreak();
  }
  events_.clear();
  if (prompts_ && pc.break_request) prompts_->Break(true);
}

void StdinHost::Wait(TextPc& pc, std::optional<uint64_t> deadline_ms) {
  if (deadline_ms) {
    // Nobody watches: the wait is over at once. A break that came meanwhile is taken.
    runtime_.Wait(clock_.NowMs(), term::ByteKeys::kMaxWaitingKeys, events_);
    Hand(pc);
    clock_.AdvanceTo(*deadline_ms);
    return;
  }
  if (prompts_ && !pc.KeyAvailable()) prompts_->BeforeKeyWait(pc);
  while (!pc.KeyAvailable() && !pc.break_request) {
    // The buffer left empty: the PC takes the end of the input as Ctrl-Break.
    if (runtime_.input_ended()) {
      if (prompts_) prompts_->Break(false);
      return;
    }
    runtime_.Wait(std::nullopt, pc.key_buffer.size(), events_);
    Hand(pc);
  }
}

}  // namespace appform
