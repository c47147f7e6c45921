// A fresh emulated PC for the screens' tests: virtual time that jumps to every deadline,
// no keys, and the PC made current.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "appform/console/ansi_driver.h"
#include "appform/console/direct_console.h"
#include "appform/console/text_pc.h"

namespace appform::testing {

class JumpingHost final : public Host {
 public:
  explicit JumpingHost(VirtualClock& clock) : clock_(clock) {}
  void Wait(TextPc&, std::optional<uint64_t> deadline_ms) override {
    if (deadline_ms) clock_.AdvanceTo(*deadline_ms);
  }

 private:
  VirtualClock& clock_;
};

struct ScreenPc {
  explicit ScreenPc(AnsiDriverOptions options = {}) : driver(pc, options) { driver.Install(); }
  void Send(std::string_view bytes) {
    driver.Write(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  }
  VirtualClock clock;
  JumpingHost host{clock};
  TextPc pc{clock, host};
  AnsiDriver driver;
  PcRun run{pc};  // the PC the procedures reach, with a console of its own
};

// One row of the screen as its character bytes.
inline std::string RowText(const TextPc& pc, int row, int from = 1, int to = kColumns) {
  std::string s;
  for (int col = from; col <= to; ++col) s += static_cast<char>(pc.At(col, row).ch);
  return s;
}

}  // namespace appform::testing
