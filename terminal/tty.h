// The real terminal: raw mode and its restore, signals, size, and a wait for input that
// blocks in poll (an idle program uses no CPU).
//
// The terminal is given back whatever the ending: the normal path calls Restore (or the
// destructor does); SIGTERM, SIGHUP and SIGQUIT and the crash signals write a restore
// string prepared in advance and reset the termios settings from within the handler
// (both async-signal-safe), then let the signal take its course. SIGINT is not an
// ending: it is reported as an interrupt (the program's Ctrl-Break). SIGWINCH is
// reported as a resize.
#pragma once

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

// Everything that undoes what Tty sets up, in one string: synchronized output off,
// default colours, mouse reporting off, wrap on, cursor shown, and the cursor placed on
// a fresh line below a screen of `rows` rows so the shell prompt follows it.
std::string RestoreString(int rows);

class Tty {
 public:
  struct Options {
    bool mouse = false;  // report mouse buttons (SGR form)
    int screen_rows = 25;  // where the cursor goes on exit
    // The input may be a pipe or a file while the output is the terminal: the terminal
    // then only shows (its settings stay as they are) and Wait reads the input as it is.
    bool input_may_be_pipe = false;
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

  TermSize Size() const;
  // Writes all bytes (retrying on EINTR and a full buffer). False on a lost terminal.
  bool Write(std::string_view bytes);

  enum class Wake { kInput, kTimeout, kSignal, kEof };
  // Blocks until input arrives (appended to `input`), a signal is reported, or the
  // deadline of the monotonic clock passes. With no deadline it waits for input or a
  // signal only.
  Wake Wait(std::optional<uint64_t> deadline_ms, std::string& input);

  // SIGINT since the last call.
  bool TakeInterrupt();
  // SIGWINCH since the last call.
  bool TakeResize();

 private:
  int in_fd_;
  int out_fd_;
  bool ok_ = false;
  bool restored_ = false;
};

}  // namespace term
