#include "appform/stdin_host.h"

#include <errno.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

namespace appform {

namespace {

volatile sig_atomic_t break_signalled = 0;

void OnInterrupt(int) { break_signalled = 1; }

}  // namespace

StdinHost::StdinHost(Clock& clock, int fd, bool enter_from_line_feed)
    : clock_(clock), fd_(fd), enter_from_line_feed_(enter_from_line_feed) {}

void StdinHost::InstallBreakSignal() {
  struct sigaction sa{};
  sa.sa_handler = OnInterrupt;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: a blocked read or sleep returns to take the break
  sigaction(SIGINT, &sa, nullptr);
}

Keystroke StdinHost::KeyForByte(uint8_t byte) {
  if (byte == 0) return Keystroke{0x00, 0x03};
  return Keystroke{byte, 0x00};
}

bool StdinHost::TakeBreakSignal(TextPc& pc) {
  if (break_signalled == 0) return false;
  break_signalled = 0;
  pc.RequestBreak();
  return true;
}

void StdinHost::Wait(TextPc& pc, std::optional<uint64_t> deadline_ms) {
  if (deadline_ms) {
    while (true) {
      TakeBreakSignal(pc);
      const uint64_t now = clock_.NowMs();
      if (now >= *deadline_ms) return;
      const uint64_t left = *deadline_ms - now;
      timespec ts{static_cast<time_t>(left / 1000), static_cast<long>((left % 1000) * 1000000)};
      nanosleep(&ts, nullptr);
    }
  }
  if (TakeBreakSignal(pc)) return;
  while (pos_ == end_) {
    if (exhausted_) {
      pc.RequestBreak();
      return;
    }
    const ssize_t got = ::read(fd_, input_.data(), input_.size());
    if (got > 0) {
      pos_ = 0;
      end_ = static_cast<size_t>(got);
    } else if (got < 0 && errno == EINTR) {
      if (TakeBreakSignal(pc)) return;
    } else {
      exhausted_ = true;
    }
  }
  uint8_t byte = input_[pos_++];
  if (enter_from_line_feed_ && byte == 0x0A) byte = 0x0D;
  pc.PushKey(KeyForByte(byte));
}

}  // namespace appform
