#include "terminal/runtime.h"

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>

namespace term {
namespace {

constexpr uint8_t kCr = 0x0D;
constexpr uint8_t kLf = 0x0A;

// Without a terminal to take, SIGINT is still the PC's Ctrl-Break. The handler only
// notes it; the read it interrupts (no SA_RESTART) returns to report it.
volatile sig_atomic_t g_bare_interrupt = 0;
void OnBareInterrupt(int) { g_bare_interrupt = 1; }

std::optional<uint64_t> Earliest(std::optional<uint64_t> a, std::optional<uint64_t> b) {
  if (!a) return b;
  if (!b) return a;
  return std::min(*a, *b);
}

Event FromKey(const KeyEvent& k) {
  switch (k.kind) {
    case KeyEvent::Kind::kKey:
      return {Event::Kind::kKey, k};
    case KeyEvent::Kind::kMouse:
      return {Event::Kind::kMouse, k};
    case KeyEvent::Kind::kBreak:
      break;
  }
  return {Event::Kind::kBreak, {}};
}

struct sigaction g_old_interrupt;
bool g_bare_installed = false;

}  // namespace

KeyEvent ByteKeys::KeyForByte(uint8_t byte) {
  if (byte == 0) return KeyEvent::Key(0x00, 0x03);
  return KeyEvent::Key(byte, 0x00);
}

void ByteKeys::Feed(std::string_view bytes, std::vector<Event>& out) {
  for (char c : bytes) {
    const auto b = static_cast<uint8_t>(c);
    const bool lf_after_cr = b == kLf && after_cr_;
    after_cr_ = b == kCr;
    if (lf_after_cr) continue;  // the second half of CR LF
    out.push_back({Event::Kind::kKey, KeyForByte(b == kLf ? kCr : b)});
  }
}

Runtime::Runtime(int in_fd, int out_fd, Options options)
    : in_fd_(in_fd), out_fd_(out_fd), options_(std::move(options)) {
  if (options_.take_terminal) {
    tty_ = std::make_unique<Tty>(in_fd, out_fd,
                                 Tty::Options{.mouse = options_.mouse && isatty(in_fd),
                                              .screen_rows = options_.screen_rows,
                                              .input_may_be_pipe = true,
                                              .suspend = options_.suspend});
    if (!tty_->ok()) tty_.reset();
  }
  if (!tty_) {
    // No terminal to show on: SIGINT alone is taken, as the PC's Ctrl-Break.
    struct sigaction sa {};
    sa.sa_handler = OnBareInterrupt;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;
    g_bare_interrupt = 0;
    sigaction(SIGINT, &sa, &g_old_interrupt);
    g_bare_installed = true;
    return;
  }
  keys_from_terminal_ = isatty(in_fd) == 1;
  filtering_ = options_.filter_answers;
}

Runtime::~Runtime() { Restore(); }

bool Runtime::shows() const { return tty_ != nullptr; }

uint64_t Runtime::NowMs() const { return options_.clock ? options_.clock() : MonotonicMs(); }

ProbeAnswers Runtime::Probe(const TerminalEnvironment& env, const TerminalGeometry& geometry,
                            std::chrono::milliseconds timeout) {
  if (!tty_ || !keys_from_terminal_) return {};
  filtering_ = true;
  std::string typed;
  const ProbeAnswers answers =
      ProbeTerminal(in_fd_, out_fd_, env, geometry, timeout, filter_, typed);
  // An answer the probe left unfinished is timed from now.
  filter_.Tick(NowMs());
  decoded_.clear();
  decoder_.Feed(typed, NowMs(), decoded_);
  for (const KeyEvent& k : decoded_) pending_.push_back(FromKey(k));
  return answers;
}

bool Runtime::InForeground() const {
  if (options_.foreground) return options_.foreground();
  return !tty_ || term::InForeground(out_fd_);
}

ProbeAnswers Runtime::ProbePalette(const TerminalEnvironment& env,
                                   std::chrono::milliseconds timeout) {
  if (!tty_ || !keys_from_terminal_) return {};
  // A job started in the background waits for the foreground (SIGCONT wakes the wait)
  // and keeps what comes meanwhile for the host.
  std::vector<Event> kept;
  kept.swap(pending_);
  auto broken = [&kept] {
    return std::any_of(kept.begin(), kept.end(),
                       [](const Event& e) { return e.kind == Event::Kind::kBreak; });
  };
  while (!InForeground() && !broken() && !input_ended_) Wake(NowMs() + kForegroundPollMs, 0, kept);
  const bool give_up = broken() || input_ended_;
  pending_.swap(kept);
  if (give_up) return {};
  filtering_ = true;
  std::string typed;
  const ProbeAnswers answers = term::ProbePalette(in_fd_, out_fd_, env, timeout, filter_, typed);
  decoded_.clear();
  decoder_.Feed(typed, NowMs(), decoded_);
  for (const KeyEvent& k : decoded_) pending_.push_back(FromKey(k));
  return answers;
}

void Runtime::ExpectAnswer(uint64_t wait_ms) {
  filtering_ = true;
  filter_.ExpectFence();
  answer_until_ = NowMs() + wait_ms;
}

std::optional<uint64_t> Runtime::TtyDeadline(std::optional<uint64_t> deadline_ms) const {
  if (!deadline_ms) return std::nullopt;
  // The runtime's clock and the tty's monotonic one may differ: the deadline is carried
  // over as the time that remains.
  const uint64_t now = NowMs();
  return MonotonicMs() + (*deadline_ms > now ? *deadline_ms - now : 0);
}

void Runtime::Take(std::string_view input, std::vector<Event>& events) {
  if (input.empty()) return;
  if (!keys_from_terminal_) {
    bytes_.Feed(input, events);
    return;
  }
  std::string keys;
  if (filtering_) {
    filter_.Filter(input, keys, NowMs());
    input = keys;
  }
  decoded_.clear();
  decoder_.Feed(input, NowMs(), decoded_);
  for (const KeyEvent& k : decoded_) events.push_back(FromKey(k));
}

// The deadlines of the runtime's own that have come.
void Runtime::Due(std::vector<Event>& events) {
  const uint64_t now = NowMs();
  decoded_.clear();
  decoder_.Tick(now, decoded_);
  for (const KeyEvent& k : decoded_) events.push_back(FromKey(k));
  filter_.Tick(now);
  if (answer_until_ && (!filter_.Awaiting() || now >= *answer_until_)) {
    answer_until_.reset();
    events.push_back({Event::Kind::kAnswered, {}});
  }
  if (resize_at_ && now >= *resize_at_) {
    resize_at_.reset();
    events.push_back({Event::Kind::kResized, {}});
  }
}

void Runtime::Wake(std::optional<uint64_t> deadline_ms, size_t keys_waiting,
                   std::vector<Event>& events) {
  if (!pending_.empty()) {
    events.insert(events.end(), pending_.begin(), pending_.end());
    pending_.clear();
    return;
  }
  // Keys from bytes are read only while there is room for them; a terminal's input is
  // read whole (its sequences are keys, answers and mouse reports).
  size_t room = keys_from_terminal_ ? 4096 : ByteKeys::Room(keys_waiting);
  if (input_ended_) room = 0;
  std::string input;
  if (tty_) {
    std::optional<uint64_t> until = deadline_ms;
    if (keys_from_terminal_) until = Earliest(until, decoder_.Deadline());
    if (filtering_) until = Earliest(until, filter_.Deadline());
    until = Earliest(until, resize_at_);
    until = Earliest(until, answer_until_);
    switch (tty_->Wait(TtyDeadline(until), input, room)) {
      case Tty::Wake::kInput:
      case Tty::Wake::kTimeout:
        break;
      case Tty::Wake::kSignal:
        if (tty_->TakeInterrupt()) events.push_back({Event::Kind::kBreak, {}});
        if (tty_->TakeResize()) resize_at_ = NowMs() + options_.resize_settle_ms;
        if (tty_->TakeResume()) {
          // The terminal shows anything now, at any size: the host draws it all again.
          resize_at_.reset();
          events.push_back({Event::Kind::kResumed, {}});
        }
        break;
      case Tty::Wake::kEof:
        input_ended_ = true;
        break;
    }
  } else {
    // No terminal: the input as it is, with SIGINT as a break. With nothing to read, only
    // the deadline is waited for.
    int timeout = -1;
    if (deadline_ms) {
      const uint64_t now = NowMs();
      timeout =
          static_cast<int>(std::min<uint64_t>(*deadline_ms > now ? *deadline_ms - now : 0, 60000));
    }
    const bool read_input = !input_ended_ && room > 0;
    pollfd p{read_input ? in_fd_ : -1, POLLIN, 0};
    const int r = g_bare_interrupt || (!read_input && !deadline_ms) ? 0 : poll(&p, 1, timeout);
    if (r > 0) {
      char buf[4096];
      const ssize_t n = read(in_fd_, buf, std::min(room, sizeof buf));
      if (n > 0) {
        input.assign(buf, static_cast<size_t>(n));
      } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        input_ended_ = true;
      }
    } else if (r < 0 && errno != EINTR) {
      input_ended_ = true;
    }
  }
  if (g_bare_interrupt) {
    g_bare_interrupt = 0;
    events.push_back({Event::Kind::kBreak, {}});
  }
  Take(input, events);
  Due(events);
  if (input_ended_ && !ended_reported_) {
    ended_reported_ = true;
    // Whatever the decoder still holds is settled first: the input ends after it.
    decoded_.clear();
    decoder_.Tick(UINT64_MAX, decoded_);
    for (const KeyEvent& k : decoded_) events.push_back(FromKey(k));
    events.push_back({Event::Kind::kInputEnded, {}});
  }
}

void Runtime::Wait(std::optional<uint64_t> deadline_ms, size_t keys_waiting,
                   std::vector<Event>& events) {
  // With the input at its end and nothing else to wait for, there is nothing to wait on.
  if (input_ended_ && !deadline_ms && !resize_at_ && !answer_until_ && pending_.empty()) return;
  Wake(deadline_ms, keys_waiting, events);
}

void Runtime::Poll(size_t keys_waiting, std::vector<Event>& events) {
  Wake(NowMs(), keys_waiting, events);
}

bool Runtime::Write(std::string_view bytes) {
  if (bytes.empty()) return true;
  if (tty_) return tty_->Write(bytes);
  return WriteAll(out_fd_, bytes);
}

TermSize Runtime::Size() const {
  if (tty_) return tty_->Size();
  return {80, 25};
}

void Runtime::SetFinalRow(int row) {
  if (tty_) tty_->SetFinalRow(row);
}

void Runtime::SetEndingBytes(std::string_view bytes) {
  if (tty_) tty_->SetEndingBytes(bytes);
}

void Runtime::Finish(uint64_t ms) {
  if (tty_ && keys_from_terminal_ && filtering_ && !input_ended_) {
    const uint64_t until = MonotonicMs() + ms;
    while (filter_.Awaiting() && MonotonicMs() < until) {
      std::string in;
      if (tty_->Wait(until, in) == Tty::Wake::kEof) break;
      std::string keys;
      filter_.Filter(in, keys);
    }
    // Whatever the terminal still owes would reach the shell: it is thrown away.
    if (filter_.Awaiting()) tcflush(in_fd_, TCIFLUSH);
  }
  Restore();
}

void Runtime::Restore() {
  if (tty_) tty_->Restore();
  if (g_bare_installed) {
    sigaction(SIGINT, &g_old_interrupt, nullptr);
    g_bare_installed = false;
  }
}

}  // namespace term
