// Everything a program does with the real terminal while it runs, in one object over a terminal
// device (terminal_device.h: the tty, a scripted terminal, the browser's): the terminal given
// back, suspend and resume, the wait on input with every deadline merged
// (the caller's, the key decoder's Esc timeout, a resize settling, a probe answer still
// owed, an unfinished answer's time limit), the input decoder that tells keys from answers, the
// probes, the flush of answers still owed at the end, interrupts, the end of input, and keys
// from a pipe or a file. It hands its host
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
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/capabilities.h"
#include "terminal/input_decoder.h"
#include "terminal/picture_probe.h"
#include "terminal/terminal_device.h"

namespace term {

// Turns bytes from a pipe or a file into keys (see above). A CR LF split between two
// reads is still one Enter.
class ByteKeys {
 public:
  static constexpr size_t kMaxWaitingKeys = 16;
  // How many bytes may be read while `keys_waiting` keys wait: each gives at most one key.
  static size_t Room(size_t keys_waiting) {
    return keys_waiting < kMaxWaitingKeys ? kMaxWaitingKeys - keys_waiting : 0;
  }
  static Event KeyForByte(uint8_t byte);
  void Feed(std::string_view bytes, std::vector<Event>& out);

 private:
  bool after_cr_ = false;
};

class Runtime {
 public:
  struct Options {
    // The terminal's answers to queries (a probe's, late ones too) are taken out of the
    // input from the start, never read as keys.
    bool filter_answers = false;
    // A resize is reported once the window has kept its size this long (a drag sends many).
    uint64_t resize_settle_ms = 0;
  };

  // Runs over `device`, which the caller made (and so took the terminal) and which outlives
  // the runtime. Every time is the device's clock.
  Runtime(TerminalDevice& device, Options options);
  explicit Runtime(TerminalDevice& device) : Runtime(device, Options()) {}
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // Whether the output is a terminal the device took (what is written shows).
  bool shows() const { return device_.shows(); }
  // Whether the keys come from a raw terminal (else as bytes, see ByteKeys).
  bool keys_from_terminal() const { return keys_from_terminal_; }
  uint64_t NowMs() const { return device_.NowMs(); }

  // Asks the terminal what it can show (picture_probe.h), in two rounds within `timeout`;
  // keys typed meanwhile become events, answers that come later are dropped from then on.
  // Nothing is asked from a background process group.
  ProbeAnswers Probe(const TerminalEnvironment& env, const TerminalGeometry& geometry,
                     std::chrono::milliseconds timeout);
  // The text screen's probe (PaletteProbeQuery), once the process is in the foreground: until
  // then it waits, keeping what is typed meanwhile. Nothing is asked where a break came
  // first or the input ended. Answers that come later are dropped as the picture probe's.
  ProbeAnswers ProbePalette(const TerminalEnvironment& env, std::chrono::milliseconds timeout);
  // Whether the process is in the foreground of the terminal: a background job draws and
  // asks nothing (its writes could stop it, its queries leave answers for the shell).
  bool InForeground() const { return device_.InForeground(); }
  // How often a wait looks again whether the process came to the foreground.
  static constexpr uint64_t kForegroundPollMs = 200;
  // A query went out whose answer ends with DA1: kAnswered comes with the answer, or
  // after `wait_ms` without it.
  void ExpectAnswer(uint64_t wait_ms);
  // The largest sixel picture the terminal last reported, 0 where none came.
  PixelSize sixel_area() const { return decoder_.sixel_area(); }

  // One wait: blocks until input, a note or the earliest deadline (`deadline_ms` on the
  // runtime's clock, none: no limit of the caller's), then appends what came to `events`
  // (which may be none). `keys_waiting`: how many keys the caller holds unread.
  void Wait(std::optional<uint64_t> deadline_ms, size_t keys_waiting, std::vector<Event>& events);
  // What has arrived by now, without waiting.
  void Poll(size_t keys_waiting, std::vector<Event>& events);
  bool input_ended() const { return input_ended_; }

  // Writes to the terminal; false once it is gone.
  bool Write(std::string_view bytes);
  // The window in cells (80 x 25 where unknown) and with its pixels where known.
  TermSize Size() const;
  TerminalGeometry Geometry() const { return device_.Geometry(); }
  // The row (1-based) where the shell's prompt goes at any ending from now on.
  void SetFinalRow(int row) { device_.SetFinalRow(row); }
  // Bytes written before the restore string at every ending (a signal's and a crash's
  // too) and at a suspend: what brings the screen to the state it is to be left in, of
  // any length.
  void SetEndingBytes(std::string_view bytes) { device_.SetEndingBytes(bytes); }

  // The end: waits up to `ms` for answers the terminal still owes (thrown away, with any
  // that are still to come, so none reaches the shell), then gives the terminal back.
  void Finish(uint64_t ms);
  // Gives the terminal back (ending bytes, restore string, settings). Safe to repeat.
  void Restore() { device_.Restore(); }

 private:
  // Sends a round of queries ending with DA1 and waits until its answer or `deadline_ms`.
  void Exchange(std::string_view query, uint64_t deadline_ms);
  // Whether a round of queries has not had its DA1 answer yet.
  bool Awaiting() const { return decoder_.fences_seen() < fences_expected_; }
  // The one wait on the device, and what came turned into events.
  void Wake(std::optional<uint64_t> deadline_ms, size_t keys_waiting, std::vector<Event>& events);
  // The one decoding step: bytes that came at the runtime's clock's now (none: only time
  // passed) into events.
  void Decode(std::string_view input, std::vector<Event>& events);
  // The earliest deadline of the runtime's own, if any.
  std::optional<uint64_t> OwnDeadline() const;

  TerminalDevice& device_;
  Options options_;
  bool keys_from_terminal_ = false;
  bool input_ended_ = false;
  bool ended_reported_ = false;
  InputDecoder decoder_;
  ByteKeys bytes_;
  int fences_expected_ = 0;
  std::vector<Event> pending_;  // came while the runtime waited on its own (a probe)
  std::optional<uint64_t> resize_at_;
  std::optional<uint64_t> answer_until_;
};

}  // namespace term
