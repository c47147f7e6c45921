#include "terminal/runtime.h"

#include <algorithm>

namespace term {
namespace {

constexpr uint8_t kCr = 0x0D;
constexpr uint8_t kLf = 0x0A;
// A terminal's input is read whole: its sequences are keys, answers and mouse reports.
constexpr size_t kTerminalRead = 4096;

std::optional<uint64_t> Earliest(std::optional<uint64_t> a, std::optional<uint64_t> b) {
  if (!a) return b;
  if (!b) return a;
  return std::min(*a, *b);
}

}  // namespace

Event ByteKeys::KeyForByte(uint8_t byte) {
  if (byte == 0) return Event::Key(0x00, 0x03);
  return Event::Key(byte, 0x00);
}

void ByteKeys::Feed(std::string_view bytes, std::vector<Event>& out) {
  for (char c : bytes) {
    const auto b = static_cast<uint8_t>(c);
    const bool lf_after_cr = b == kLf && after_cr_;
    after_cr_ = b == kCr;
    if (lf_after_cr) continue;  // the second half of CR LF
    out.push_back(KeyForByte(b == kLf ? kCr : b));
  }
}

Runtime::Runtime(TerminalDevice& device, Options options)
    : device_(device),
      options_(options),
      keys_from_terminal_(device.shows() && device.keys_from_terminal()) {
  if (keys_from_terminal_ && options_.filter_answers) decoder_.ExpectAnswers();
}

Runtime::~Runtime() { Restore(); }

void Runtime::Exchange(std::string_view query, uint64_t deadline_ms) {
  decoder_.ExpectAnswers();
  ++fences_expected_;
  if (!device_.Write(query)) return;
  while (Awaiting() && !input_ended_ && NowMs() < deadline_ms) Wake(deadline_ms, 0, pending_);
}

ProbeAnswers Runtime::Probe(const TerminalEnvironment& env, const TerminalGeometry& geometry,
                            std::chrono::milliseconds timeout) {
  if (!keys_from_terminal_ || !InForeground()) return {};
  const uint64_t deadline = NowMs() + static_cast<uint64_t>(timeout.count());
  decoder_.TakeAnswers();
  Exchange(FirstProbeQuery(env, geometry), deadline);
  if (decoder_.answers().fences > 0) {
    const std::string second = SecondProbeQuery(env, decoder_.answers());
    if (!second.empty()) Exchange(second, deadline);
  }
  return decoder_.TakeAnswers();
}

ProbeAnswers Runtime::ProbePalette(const TerminalEnvironment& env,
                                   std::chrono::milliseconds timeout) {
  if (!keys_from_terminal_) return {};
  // A job started in the background waits for the foreground (a resume wakes the wait)
  // and keeps what comes meanwhile for the host.
  auto broken = [this] {
    return std::any_of(pending_.begin(), pending_.end(),
                       [](const Event& e) { return e.kind == Event::Kind::kBreak; });
  };
  while (!InForeground() && !broken() && !input_ended_)
    Wake(NowMs() + kForegroundPollMs, 0, pending_);
  if (broken() || input_ended_) return {};
  decoder_.TakeAnswers();
  Exchange(PaletteProbeQuery(env), NowMs() + static_cast<uint64_t>(timeout.count()));
  return decoder_.TakeAnswers();
}

void Runtime::ExpectAnswer(uint64_t wait_ms) {
  decoder_.ExpectAnswers();
  ++fences_expected_;
  answer_until_ = NowMs() + wait_ms;
}

std::optional<uint64_t> Runtime::OwnDeadline() const {
  std::optional<uint64_t> until = resize_at_;
  if (keys_from_terminal_) until = Earliest(until, decoder_.Deadline());
  return Earliest(until, answer_until_);
}

void Runtime::Decode(std::string_view input, std::vector<Event>& events) {
  if (!keys_from_terminal_) {
    bytes_.Feed(input, events);
    return;
  }
  decoder_.Feed(input, NowMs(), events);
  // Whatever the decoder still holds is settled at the input's end: the input ends after it.
  if (input_ended_ && !ended_reported_) decoder_.Tick(UINT64_MAX, events);
}

void Runtime::Wake(std::optional<uint64_t> deadline_ms, size_t keys_waiting,
                   std::vector<Event>& events) {
  // Keys from bytes are read only while there is room for them.
  size_t room = keys_from_terminal_ ? kTerminalRead : ByteKeys::Room(keys_waiting);
  if (input_ended_) room = 0;
  const std::optional<uint64_t> until = Earliest(deadline_ms, OwnDeadline());
  std::string input;
  // Bytes with no room and no deadline: nothing but a note (a signal, a resize) ends the
  // wait, which reads no input.
  if (device_.Wait(until, room, input) == TerminalDevice::Wake::kEnded) input_ended_ = true;
  const DeviceNotes notes = device_.TakeNotes();
  if (notes.interrupt) events.push_back(Event::Break());
  if (notes.resized) resize_at_ = NowMs() + options_.resize_settle_ms;
  if (notes.resumed) {
    // The terminal shows anything now, at any size: the host draws it all again.
    resize_at_.reset();
    events.push_back(Event::Of(Event::Kind::kResumed));
  }
  Decode(input, events);
  const uint64_t now = NowMs();
  if (answer_until_ && (!Awaiting() || now >= *answer_until_)) {
    answer_until_.reset();
    events.push_back(Event::Of(Event::Kind::kAnswered));
  }
  if (resize_at_ && now >= *resize_at_) {
    resize_at_.reset();
    events.push_back(Event::Of(Event::Kind::kResized));
  }
  if (input_ended_ && !ended_reported_) {
    ended_reported_ = true;
    events.push_back(Event::Of(Event::Kind::kInputEnded));
  }
}

void Runtime::Wait(std::optional<uint64_t> deadline_ms, size_t keys_waiting,
                   std::vector<Event>& events) {
  // What came while the runtime waited on its own is handed over first.
  if (!pending_.empty()) {
    events.insert(events.end(), pending_.begin(), pending_.end());
    pending_.clear();
    return;
  }
  // With the input at its end and nothing else to wait for, there is nothing to wait on.
  if (input_ended_ && !deadline_ms && !resize_at_ && !answer_until_) return;
  Wake(deadline_ms, keys_waiting, events);
}

void Runtime::Poll(size_t keys_waiting, std::vector<Event>& events) {
  Wait(NowMs(), keys_waiting, events);
}

bool Runtime::Write(std::string_view bytes) {
  if (bytes.empty()) return true;
  return device_.Write(bytes);
}

TermSize Runtime::Size() const {
  const TerminalGeometry g = device_.Geometry();
  if (g.columns <= 0 || g.rows <= 0) return {80, 25};
  return {g.columns, g.rows};
}

void Runtime::Finish(uint64_t ms) {
  if (keys_from_terminal_ && decoder_.answers_expected() && !input_ended_) {
    const uint64_t until = NowMs() + ms;
    std::vector<Event> thrown_away;
    while (Awaiting() && !input_ended_ && NowMs() < until) Wake(until, 0, thrown_away);
    // Whatever the terminal still owes would reach the shell: it is thrown away.
    if (Awaiting()) device_.DiscardInput();
  }
  Restore();
}

}  // namespace term
