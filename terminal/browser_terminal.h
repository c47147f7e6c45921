// The browser's terminal: in the web build the programs run in a page whose terminal is
// xterm.js. What the program writes goes to it as bytes; what is typed into it, and its
// answers to queries, come back as bytes, exactly as from a tty. The page hands them over
// through the module's `terminalInput` (web/module_pre.js) and takes the program's bytes
// through its `terminalWrite`.
//
// A wait yields to the page (the build uses Asyncify): the browser draws, takes keys and
// runs its timers meanwhile, and the wait ends with the first bytes typed or its deadline.
// The page's terminal is always in the foreground, has no signals and keeps its size (80 x 25
// cells); Ctrl-\ arrives as byte 1Ch, which the key decoder makes the PC's Ctrl-Break.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "terminal/tty.h"

namespace term {

class BrowserTerminal {
 public:
  // Takes the page's terminal: the set-up bytes (SetupString) go out. The descriptors are
  // not used: the page's terminal is the only one.
  BrowserTerminal(int in_fd, int out_fd, Tty::Options options);
  ~BrowserTerminal();
  BrowserTerminal(const BrowserTerminal&) = delete;
  BrowserTerminal& operator=(const BrowserTerminal&) = delete;

  bool ok() const { return true; }
  // Writes the ending bytes, then the restore string. Safe to call more than once.
  void Restore();
  void SetFinalRow(int row) { final_row_ = row; }
  void SetEndingBytes(std::string_view bytes) { ending_ = bytes; }
  TermSize Size() const;
  // Writes to the page's terminal (static: the probe writes there too).
  static bool Write(std::string_view bytes);
  // Blocks (yielding to the page) until bytes are typed or the deadline of the monotonic
  // clock passes; at most max_input bytes are taken (none with 0: only the deadline ends it).
  static Tty::Wake Wait(std::optional<uint64_t> deadline_ms, std::string& input,
                        size_t max_input = 4096);
  // The page's terminal has no signals.
  bool TakeInterrupt() { return false; }
  bool TakeResize() { return false; }
  bool TakeResume() { return false; }

  // Throws away what the page's terminal sent and nobody read (answers still owed at the end).
  static void DiscardInput();

 private:
  int final_row_;
  std::string ending_;
  bool restored_ = false;
};

}  // namespace term
