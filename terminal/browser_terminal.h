// The browser's terminal as a terminal device (terminal_device.h): in the web build the
// programs run in a page whose terminal is xterm.js. What the program writes goes to it as
// bytes; what is typed into it, and its answers to queries, come back as bytes, exactly as
// from a tty. The page hands them over through the module's `terminalInput`
// (web/module_pre.js) and takes the program's bytes through its `terminalWrite`.
//
// A wait yields to the page (the build uses Asyncify): the browser draws, takes keys and
// runs its timers meanwhile, and the wait ends with the first bytes typed or its deadline.
// The page's terminal is always in the foreground, has no signals and keeps its size (80 x 25
// cells; its size in pixels the probe asks for); Ctrl-\ arrives as byte 1Ch, which the input
// decoder makes the PC's Ctrl-Break.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "terminal/terminal_device.h"
#include "terminal/tty.h"

namespace term {

class BrowserTerminal final : public TerminalDevice {
 public:
  // The same options as the tty's; the page's terminal is always taken (it shows), and has
  // no suspend. The clock, when given, is the device's clock.
  using Options = Tty::Options;
  // Takes the page's terminal: the set-up bytes (SetupString) go out. The descriptors are
  // not used: the page's terminal is the only one.
  BrowserTerminal(int in_fd, int out_fd, Options options);
  ~BrowserTerminal() override;
  BrowserTerminal(const BrowserTerminal&) = delete;
  BrowserTerminal& operator=(const BrowserTerminal&) = delete;

  bool shows() const override { return true; }
  bool keys_from_terminal() const override { return true; }
  uint64_t NowMs() const override;
  Wake Wait(std::optional<uint64_t> deadline_ms, size_t max_input, std::string& input) override;
  DeviceNotes TakeNotes() override { return {}; }
  void DiscardInput() override;
  bool Write(std::string_view bytes) override;
  TerminalGeometry Geometry() const override { return {kColumns, kRows, 0, 0}; }
  bool InForeground() const override { return true; }
  void SetFinalRow(int row) override { final_row_ = row; }
  void SetEndingBytes(std::string_view bytes) override { ending_ = bytes; }
  // Writes the ending bytes, then the restore string. Safe to call more than once.
  void Restore() override;

  static constexpr int kColumns = 80;
  static constexpr int kRows = 25;

 private:
  std::function<uint64_t()> clock_;
  int final_row_;
  std::string ending_;
  bool restored_ = false;
};

}  // namespace term
