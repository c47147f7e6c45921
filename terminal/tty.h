// The real terminal as a terminal device: raw mode and its restore, signals, size, suspend and
// resume, and a wait for input that blocks in poll (an idle program uses no CPU).
//
// The terminal is given back whatever the ending: the normal path calls Restore (or the
// destructor does); SIGTERM, SIGHUP and SIGQUIT and the crash signals write a restore
// string prepared in advance and reset the termios settings from within the handler
// (both async-signal-safe), then let the signal take its course. SIGINT is not an
// ending: it is noted as an interrupt (the program's Ctrl-Break). SIGWINCH is
// noted as a resize. With Options::suspend, SIGTSTP gives the terminal back in the
// same way and stops the process; SIGCONT takes it again and is noted as a resume, on
// which the program draws everything again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/terminal_device.h"

namespace term {

// Milliseconds of the monotonic clock.
uint64_t MonotonicMs();

// Writes all bytes to `fd`, retrying on EINTR and waiting out a full buffer. False when
// the descriptor fails (a lost terminal). Async-signal-safe: the signal handlers use it.
bool WriteAll(int fd, std::string_view bytes);

// The notice shown in place of the screen while the terminal is smaller than needed: the
// size it needs and the size it has, in lines that fit `have` (a size of 0 is unknown and
// no limit). The words are wrapped at the terminal's width; where that takes more rows
// than it has, a shorter wording is taken, down to "80x25 (40x10)", whose parts are cut
// at the width only in a terminal narrower than they are.
std::vector<std::string> SmallTerminalNoticeLines(TermSize have, TermSize need);
// Those lines as bytes that erase the terminal and write each at column 1 of its row (no
// line relies on the terminal's auto-wrap).
std::string SmallTerminalNotice(TermSize have, TermSize need);

// The bytes that give the terminal back, in one string: default colours, mouse reporting
// off, wrap on, cursor shown, then the cursor to column 1 of `final_row` (1-based) for the
// shell's prompt. Synchronized output is not ended: a frame always goes out whole, and an
// end without a begin is an error some terminals log. A final row below the terminal's last
// row (`terminal_rows`) scrolls the terminal by the rows missing, and only then.
// Async-signal-safe: writes at most `size` bytes into `out` and returns how many.
size_t FormatRestore(char* out, size_t size, int final_row, int terminal_rows);
std::string RestoreString(int final_row, int terminal_rows);

// The set-up that Tty sends after taking the terminal: wrap off, and the mouse reporting
// modes when asked for. Each mode it switches on, RestoreString switches off.
std::string SetupString(bool mouse);

// The terminal device on two descriptors (terminal_device.h). Where it cannot take a terminal
// (Options::take_terminal false, or the output no terminal) it still reads the input as it
// is, with SIGINT as the interrupt note, and Write passes bytes on as they are.
class Tty final : public TerminalDevice {
 public:
  struct Options {
    // Whether the terminal is to be taken at all (else as when the output is no terminal).
    bool take_terminal = true;
    bool mouse = false;    // report mouse buttons (SGR form)
    int screen_rows = 25;  // the prompt goes below this row on exit (see SetFinalRow)
    // SIGTSTP gives the terminal back and stops; SIGCONT takes it again (a resume note).
    bool suspend = false;
    // With suspend: the terminal's suspend character (Ctrl-Z) stops the program as in any
    // full-screen program, instead of arriving as a byte.
    bool suspend_key = false;
    // Nothing taken: SIGQUIT is noted as an interrupt too (the keys come from a terminal in
    // its own line mode, whose Ctrl-\ the tty driver makes a SIGQUIT).
    bool quit_is_interrupt = false;
    // The clock of NowMs and of the deadlines (milliseconds, any origin); the monotonic clock
    // when empty. A wait lasts as long as the deadline is ahead of this clock at its start.
    std::function<uint64_t()> clock = {};
  };
  // Takes over the terminal on the two descriptors: its input set raw where it is a
  // terminal; with a pipe or a file as input and a terminal as output, the output alone.
  // One Tty at a time (the signal handlers are the process's).
  Tty(int in_fd, int out_fd, Options options);
  ~Tty() override;
  Tty(const Tty&) = delete;
  Tty& operator=(const Tty&) = delete;

  bool shows() const override { return ok_; }
  bool keys_from_terminal() const override { return ok_ && raw_input_; }
  uint64_t NowMs() const override;
  // Blocks in poll on the input and the signal handlers' pipe: an idle program uses no CPU.
  Wake Wait(std::optional<uint64_t> deadline_ms, size_t max_input, std::string& input) override;
  DeviceNotes TakeNotes() override;
  void DiscardInput() override;
  // Writes all bytes (retrying on EINTR and a full buffer). False on a lost terminal. The
  // signals whose handlers write to the terminal (ending, suspend) wait until it is done.
  bool Write(std::string_view bytes) override;
  TerminalGeometry Geometry() const override;
  bool InForeground() const override;
  // The row (1-based) on which the shell's prompt is to start after the program, also
  // after an ending by a signal. A row below the terminal's last scrolls it.
  void SetFinalRow(int row) override;
  // Prepared here, of any length, and swapped in with the signals blocked, so a handler
  // writes either the old bytes or the new.
  void SetEndingBytes(std::string_view bytes) override;
  // Gives the terminal back: ending bytes and restore string, then the saved termios
  // settings, then the signal handlers as they were. Safe to call more than once.
  void Restore() override;

 private:
  int in_fd_;
  int out_fd_;
  std::function<uint64_t()> clock_;
  bool ok_ = false;
  bool raw_input_ = false;
  bool bare_ = false;   // nothing taken: SIGINT alone is noted
  bool ended_ = false;  // the input is at its end
  bool restored_ = false;
};

}  // namespace term
