// The host for a standard input that is not a terminal: each byte of input is one key
// with that character code, and when the bytes run out while the program waits for a
// key, the program ends as on Ctrl-Break. Waits for time sleep for real; nothing is drawn.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "appform/console/text_pc.h"

namespace appform {

class StdinHost final : public Host {
 public:
  // enter_from_line_feed: a terminal in its ordinary line mode turns Enter into LF, which
  // is then taken as Enter (0Dh); used while standard input is a terminal.
  StdinHost(Clock& clock, int fd, bool enter_from_line_feed);
  void Wait(TextPc& pc, std::optional<uint64_t> deadline_ms) override;

  // SIGINT becomes the PC's Ctrl-Break: the next wait passes it on.
  static void InstallBreakSignal();

  // The keystroke for one input byte: its character code; a zero byte is Ctrl-@, which
  // the BIOS gives as the extended key 0300h.
  static Keystroke KeyForByte(uint8_t byte);

 private:
  bool TakeBreakSignal(TextPc& pc);
  Clock& clock_;
  int fd_;
  bool enter_from_line_feed_;
  std::array<uint8_t, 4096> input_{};
  size_t pos_ = 0;
  size_t end_ = 0;
  bool exhausted_ = false;
};

}  // namespace appform
