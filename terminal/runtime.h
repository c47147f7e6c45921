// Everything a program does with the real terminal while it runs, in one object: the tty
// taken and given back, suspend and resume, the wait on input with every deadline merged
// (the caller's, the key decoder's Esc timeout, a resize settling, a probe answer still
// owed, an unfinished answer's time limit), the key decoder, the late-answer filter and the flush
// at the end, interrupts, the end of input, and keys from a pipe or a file. It hands its host
// events; the host hands them to its emulated PC and shows the PC's state with Write.
//
// Keys from a pipe or a file (standard input no terminal): each byte is one key with that
// character code, except that LF, CR and CR LF are each one Enter, so here-docs and files
// written on any system script a run; a zero byte is Ctrl-@ (the BIOS's extended key
// 0300h). Bytes are read only while fewer than kMaxWaitingKeys keys wait (the caller says
// how many do), so endless input takes no memory.
//
// Ctrl-Break: the terminal has no Break key; Ctrl-\ and SIGINT are reported as a break.
// SIGTERM, SIGHUP, SIGQUIT and a crash give the terminal back and end the process; the
// ending bytes the host sets (SetEndingBytes) go out first, at every ending and suspend.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/capabilities.h"
#include "terminal/key_decoder.h"
#include "terminal/picture_probe.h"
#include "terminal/tty.h"

namespace term {

// What the runtime hands its host.
struct Event {
  enum class Kind : uint8_t {
    kKey,         // key.ch, key.scan: a BIOS keystroke
    kMouse,       // key.col, key.row, key.buttons
    kBreak,       // Ctrl-\ or SIGINT: the PC's Ctrl-Break
    kResized,     // the terminal has a new size, and has kept it for the settling time
    kResumed,     // back from a stop: the terminal shows anything now; draw it all again
    kAnswered,    // the answer awaited since ExpectAnswer came, or its time is up
    kInputEnded,  // no more input will come (end of a pipe or file, a terminal gone)
  };
  Kind kind = Kind::kKey;
  KeyEvent key;
  friend bool operator==(const Event&, const Event&) = default;
};

// Turns bytes from a pipe or a file into keys (see above). A CR LF split between two
// reads is still one Enter.
class ByteKeys {
 public:
  static constexpr size_t kMaxWaitingKeys = 16;
  // How many bytes may be read while `keys_waiting` keys wait: each gives at most one key.
  static size_t Room(size_t keys_waiting) {
    return keys_waiting < kMaxWaitingKeys ? kMaxWaitingKeys - keys_waiting : 0;
  }
  static KeyEvent KeyForByte(uint8_t byte);
  void Feed(std::string_view bytes, std::vector<Event>& out);

 private:
  bool after_cr_ = false;
};

class Runtime {
 public:
  struct Options {
    // Whether the terminal is to be taken at all. False: nothing is set up, nothing
    // restored, the input is read as bytes (SIGINT still the PC's Ctrl-Break), and Write
    // passes bytes on as they are.
    bool take_terminal = true;
    bool mouse = false;    // report mouse buttons
    int screen_rows = 25;  // the prompt goes below this row at the end (see SetFinalRow)
    bool suspend = true;   // SIGTSTP gives the terminal back and stops; SIGCONT resumes
    // The terminal's answers to queries (a probe's, late ones too) are taken out of the
    // input, never read as keys.
    bool filter_answers = false;
    // A resize is reported once the window has kept its size this long (a drag sends many).
    uint64_t resize_settle_ms = 0;
    // The runtime's clock (milliseconds, any origin); the monotonic clock when empty. Every
    // deadline, the Esc timeout's included, is on this clock: a test may script it.
    std::function<uint64_t()> clock = {};
    // Whether the process is in the terminal's foreground; InForeground(out_fd) when
    // empty. A test may script it.
    std::function<bool()> foreground = {};
  };

  // Takes the terminal on the two descriptors: raw input where the input is a terminal;
  // with a pipe or a file as input and a terminal as output, the output alone. One
  // Runtime at a time (the signal handlers are the process's).
  Runtime(int in_fd, int out_fd, Options options);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // Whether the output is a terminal this runtime took (what is written shows).
  bool shows() const;
  // Whether the keys come from a raw terminal (else as bytes, see ByteKeys).
  bool keys_from_terminal() const { return keys_from_terminal_; }
  int out_fd() const { return out_fd_; }
  uint64_t NowMs() const;

  // Asks the terminal what it can show (picture_probe.h); keys typed meanwhile become
  // events, answers that come later are dropped from then on.
  ProbeAnswers Probe(const TerminalEnvironment& env, const TerminalGeometry& geometry,
                     std::chrono::milliseconds timeout);
  // The text screen's probe (ProbePalette), once the process is in the foreground: until
  // then it waits, keeping what is typed meanwhile. Nothing is asked where a break came
  // first or the input ended.
  ProbeAnswers ProbePalette(const TerminalEnvironment& env, std::chrono::milliseconds timeout);
  // Whether the process is in the foreground of the terminal: a background job draws and
  // asks nothing (its writes could stop it, its queries leave answers for the shell).
  bool InForeground() const;
  // How often a wait looks again whether the process came to the foreground.
  static constexpr uint64_t kForegroundPollMs = 200;
  // A query went out whose answer ends with DA1: kAnswered comes with the answer, or
  // after `wait_ms` without it.
  void ExpectAnswer(uint64_t wait_ms);
  // The largest sixel picture the terminal last reported, 0 where none came.
  PixelSize sixel_area() const { return filter_.sixel_area(); }

  // One wait: blocks until input, a signal or the earliest deadline (`deadline_ms` on the
  // runtime's clock, none: no limit of the caller's), then appends what came to `events`
  // (which may be none). `keys_waiting`: how many keys the caller holds unread.
  void Wait(std::optional<uint64_t> deadline_ms, size_t keys_waiting, std::vector<Event>& events);
  // What has arrived by now, without waiting.
  void Poll(size_t keys_waiting, std::vector<Event>& events);
  bool input_ended() const { return input_ended_; }

  // Writes to the terminal; false once it is gone. Signals that write wait until done.
  bool Write(std::string_view bytes);
  TermSize Size() const;
  // The row (1-based) where the shell's prompt goes at any ending from now on.
  void SetFinalRow(int row);
  // Bytes written before the restore string at every ending (a signal's and a crash's
  // too) and at a suspend: what brings the screen to the state it is to be left in, of
  // any length.
  void SetEndingBytes(std::string_view bytes);

  // The end: waits up to `ms` for answers the terminal still owes (thrown away, with any
  // that are still to come, so none reaches the shell), then gives the terminal back.
  void Finish(uint64_t ms);
  // Gives the terminal back (ending bytes, restore string, settings). Safe to repeat.
  void Restore();

 private:
  void Take(std::string_view input, std::vector<Event>& events);
  void Wake(std::optional<uint64_t> deadline_ms, size_t keys_waiting, std::vector<Event>& events);
  void Due(std::vector<Event>& events);
  std::optional<uint64_t> TtyDeadline(std::optional<uint64_t> deadline_ms) const;

  int in_fd_;
  int out_fd_;
  Options options_;
  std::unique_ptr<Tty> tty_;
  bool keys_from_terminal_ = false;
  bool filtering_ = false;  // a probe went out: its answers are no keys
  bool input_ended_ = false;
  bool ended_reported_ = false;
  KeyDecoder decoder_;
  ByteKeys bytes_;
  LateAnswerFilter filter_;
  std::vector<KeyEvent> decoded_;
  std::vector<Event> pending_;  // typed during the probe
  std::optional<uint64_t> resize_at_;
  std::optional<uint64_t> answer_until_;
};

}  // namespace term
