// Keys from a pipe or a file, and the host for a run that uses no terminal at all.
//
// Each input byte is one key with that character code, except that LF, CR and CR LF are
// each one Enter, so here-docs and files written on any system script an entry. Bytes are
// taken only while fewer than kMaxWaitingKeys keys wait in the BIOS buffer; the rest stay
// in the pipe, so endless input takes no memory. When the bytes run out while the program
// waits for a key, it ends as on Ctrl-Break.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "appform/console/text_pc.h"

namespace appform {

class ByteKeys {
 public:
  static constexpr size_t kMaxWaitingKeys = 16;

  // How many bytes may be taken now: each gives at most one key.
  static size_t Room(const TextPc& pc);

  // The keystroke for one input byte: its character code; a zero byte is Ctrl-@, which
  // the BIOS gives as the extended key 0300h.
  static Keystroke KeyForByte(uint8_t byte);

  // Turns the bytes into keys in pc's buffer. A CR LF split between two calls is still
  // one Enter.
  void Push(TextPc& pc, std::string_view bytes);

 private:
  bool after_cr_ = false;
};

// The host when nothing is drawn: keys from a descriptor as ByteKeys makes them, and
// waits for time that take no time (the clock jumps to their end).
class StdinHost final : public Host {
 public:
  StdinHost(VirtualClock& clock, int fd);
  void Wait(TextPc& pc, std::optional<uint64_t> deadline_ms) override;

  // SIGINT becomes the PC's Ctrl-Break: the next wait passes it on.
  static void InstallBreakSignal();

 private:
  bool TakeBreakSignal(TextPc& pc);
  VirtualClock& clock_;
  int fd_;
  ByteKeys keys_;
  bool exhausted_ = false;
};

}  // namespace appform
