#include "appform/stdin_host.h"

#include <errno.h>
#include <signal.h>
#include <unistd.h>

#include <array>

namespace appform {

namespace {

volatile sig_atomic_t break_signalled = 0;

void OnInterrupt(int) { break_signalled = 1; }

constexpr uint8_t kCr = 0x0D;
constexpr uint8_t kLf = 0x0A;

}  // namespace

size_t ByteKeys::Room(const TextPc& pc) {
  const size_t waiting = pc.key_buffer.size();
  return waiting < kMaxWaitingKeys ? kMaxWaitingKeys - waiting : 0;
}

Keystroke ByteKeys::KeyForByte(uint8_t byte) {
  if (byte == 0) return Keystroke{0x00, 0x03};
  return Keystroke{byte, 0x00};
}

void ByteKeys::Push(TextPc& pc, std::string_view bytes) {
  for (char c : bytes) {
    const auto b = static_cast<uint8_t>(c);
    const bool lf_after_cr = b == kLf && after_cr_;
    after_cr_ = b == kCr;
    if (lf_after_cr) continue;  // the second half of CR LF
    pc.PushKey(KeyForByte(b == kLf ? kCr : b));
  }
}

StdinHost::StdinHost(VirtualClock& clock, int fd) : clock_(clock), fd_(fd) {}

void StdinHost::InstallBreakSignal() {
  struct sigaction sa{};
  sa.sa_handler = OnInterrupt;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: a blocked read returns to take the break
  sigaction(SIGINT, &sa, nullptr);
}

bool StdinHost::TakeBreakSignal(TextPc& pc) {
  if (break_signalled == 0) return false;
  break_signalled = 0;
  pc.RequestBreak();
  return true;
}

void StdinHost::Wait(TextPc& pc, std::optional<uint64_t> deadline_ms) {
  if (deadline_ms) {
    // Nobody watches: the wait is over at once.
    TakeBreakSignal(pc);
    clock_.AdvanceTo(*deadline_ms);
    return;
  }
  if (TakeBreakSignal(pc)) return;
  std::array<char, ByteKeys::kMaxWaitingKeys> input;
  while (!pc.KeyAvailable()) {
    if (exhausted_) {
      pc.RequestBreak();
      return;
    }
    const size_t room = ByteKeys::Room(pc);
    const ssize_t got = ::read(fd_, input.data(), room < input.size() ? room : input.size());
    if (got > 0) {
      keys_.Push(pc, std::string_view(input.data(), static_cast<size_t>(got)));
    } else if (got < 0 && errno == EINTR) {
      if (TakeBreakSignal(pc)) return;
    } else {
      exhausted_ = true;
    }
  }
}

}  // namespace appform
