// The real terminal: raw mode and its restore, signals, size, suspend and resume, and a
// wait for input that blocks in poll (an idle program uses no CPU).
//
// The terminal is given back whatever the ending: the normal path calls Restore (or the
// destructor does); SIGTERM, SIGHUP and SIGQUIT and the crash signals write a restore
// string prepared in advance and reset the termios settings from within the handler
// (both async-signal-safe), then let the signal take its course. SIGINT is not an
// ending: it is reported as an interrupt (the program's Ctrl-Break). SIGWINCH is
// reported as a resize. With Options::suspend, SIGTSTP gives the terminal back in the
// same way and stops the process; SIGCONT takes it again and is reported as a resume, on
// which the program draws everything again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace term {

struct TermSize {
  int cols = 0;
  int rows = 0;
};

// Milliseconds of the monotonic clock.
uint64_t MonotonicMs();

// Writes all bytes to `fd`, retrying on EINTR and waiting out a full buffer. False when
// the descriptor fails (a lost terminal). Async-signal-safe: the signal handlers use it.
bool WriteAll(int fd, std::string_view bytes);

// The notice shown in place of the screen while the terminal is smaller than needed.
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

class Tty {
 public:
  struct Options {
    bool mouse = false;    // report mouse buttons (SGR form)
    int screen_rows = 25;  // the prompt goes below this row on exit (see SetFinalRow)
    // The input may be a pipe or a file while the output is the terminal: the terminal
    // then only shows (its settings stay as they are) and Wait reads the input as it is.
    bool input_may_be_pipe = false;
    // SIGTSTP gives the terminal back and stops; SIGCONT takes it again (TakeResume).
    bool suspend = false;
  };
  // Takes over the terminal on the two descriptors. One Tty at a time (the signal
  // handlers are the process's). ok() tells whether the terminal was taken over: its
  // input set raw, or, with input_may_be_pipe and an input that is not a terminal, its
  // output alone.
  Tty(int in_fd, int out_fd, Options options);
  ~Tty();
  Tty(const Tty&) = delete;
  Tty& operator=(const Tty&) = delete;

  bool ok() const { return ok_; }
  // Gives the terminal back: restore string, then the saved termios settings, then the
  // signal handlers as they were. Safe to call more than once.
  void Restore();

  // The row (1-based) on which the shell's prompt is to start after the program, also
  // after an ending by a signal. A row below the terminal's last scrolls it.
  void SetFinalRow(int row);

  // Bytes written before the restore string at every ending, by a signal or a crash too,
  // and at a suspend: what leaves the screen as the program wants it left. They are
  // prepared here, of any length, and swapped in with the signals blocked, so a handler
  // writes either the old bytes or the new.
  void SetEndingBytes(std::string_view bytes);

  TermSize Size() const;
  // Writes all bytes (retrying on EINTR and a full buffer). False on a lost terminal. The
  // signals whose handlers write to the terminal (ending, suspend) wait until it is done.
  bool Write(std::string_view bytes);

  enum class Wake { kInput, kTimeout, kSignal, kEof };
  // Blocks until input arrives (at most max_input bytes, appended to `input`), a signal
  // is reported, or the deadline of the monotonic clock passes. With no deadline it
  // waits for input or a signal only; with max_input 0 for a signal or the deadline. A
  // deadline already past still takes the input that is there.
  Wake Wait(std::optional<uint64_t> deadline_ms, std::string& input, size_t max_input = 4096);

  // SIGINT since the last call.
  bool TakeInterrupt();
  // SIGWINCH since the last call.
  bool TakeResize();
  // SIGCONT since the last call: the terminal is ours again, its contents unknown.
  bool TakeResume();

 private:
  int in_fd_;
  int out_fd_;
  bool ok_ = false;
  bool restored_ = false;
};

}  // namespace term
