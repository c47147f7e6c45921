// What both whole-program targets share: the input read front to back, the terminal a run
// is on (kind, window, answers) and the script of what happens at which time, played by the
// scripted terminal in memory. Built into a library of its own, without the fuzzer's
// coverage instrumentation: it is the harness, not what is fuzzed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/capabilities.h"
#include "terminal/scripted_terminal.h"
#include "terminal/terminal_device.h"

namespace fuzz {

// The input read front to back; past its end every byte is 0.
class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool more() const { return at_ < size_; }
  uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  // 16 bits, big-endian.
  unsigned Word() { return static_cast<unsigned>(Byte() << 8 | Byte()); }
  // Up to n bytes, fewer where the input ends.
  std::string Bytes(size_t n);
  // The rest.
  std::string_view Rest() const;

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// A window: columns, rows, width and height in pixels, 16 bits each. Columns and rows up to
// twice a DOS screen's (a window of thousands of cells costs seconds a run: a symbols
// picture grows with it, up to one cell a pixel); the pixels as the tty driver reports them,
// any.
term::TerminalGeometry Window(Reader& in);

// The terminal's environment, by its kind modulo 5: xterm with 256 colours and true colour,
// xterm with 8, kitty, the Linux console, tmux.
term::TerminalEnvironment EnvironmentOf(unsigned kind);

// Enter keys, a second apart, that the script ends with; a program that waits for a key
// is to end by the last.
inline constexpr int kEnters = 8;

// The events, to the end of the input, into the terminal's script: each a byte whose low 3
// bits are the event and whose high 5 bits, squared, the milliseconds since the one before,
// then the event's bytes: 0-2 keys (a length byte, then the bytes), 3 a resize (a window),
// 4 SIGINT, 5 a resume after a stop, 6 to the background, 7 to the foreground. Then the
// process is in the foreground and `enters` Enter keys follow, a second apart.
struct Script {
  std::vector<std::string> typed;               // the bytes of each keys event
  std::vector<term::TerminalGeometry> windows;  // each resize's
};
Script ScriptEvents(Reader& in, term::ScriptedTerminal& terminal, int enters);

// The scripted terminal as a program's device, answering each DA1 query at once: the first
// with `answers[0]`, every later one (a palette's query, the query after a resize) with
// `answers[1]`; either followed by the terminal's own DA1 answer where it holds none.
// Notes whether the input ended while `running` was set.
class AnsweringTerminal final : public term::TerminalDevice {
 public:
  AnsweringTerminal(term::ScriptedTerminal& terminal, std::string_view first,
                    std::string_view later);

  bool running = false;
  bool ended_while_running = false;

  bool shows() const override { return t_.shows(); }
  bool keys_from_terminal() const override { return t_.keys_from_terminal(); }
  uint64_t NowMs() const override { return t_.NowMs(); }
  Wake Wait(std::optional<uint64_t> deadline_ms, size_t max_input, std::string& input) override;
  term::DeviceNotes TakeNotes() override { return t_.TakeNotes(); }
  void DiscardInput() override { t_.DiscardInput(); }
  bool Write(std::string_view bytes) override;
  term::TerminalGeometry Geometry() const override { return t_.Geometry(); }
  bool InForeground() const override { return t_.InForeground(); }
  void SetFinalRow(int row) override { t_.SetFinalRow(row); }
  void SetEndingBytes(std::string_view bytes) override { t_.SetEndingBytes(bytes); }
  void Restore() override { t_.Restore(); }

 private:
  term::ScriptedTerminal& t_;
  std::string answers_[2];
  int rounds_ = 0;
};

// The checks of what a program wrote to a terminal it took, with `typed` the bytes of each
// keys event: well formed (BadByte), no typed byte back raw, the cursor shown again, mouse
// reporting off and the palette's entries given back where they were set. `text_shown`: the
// program shows what is typed (EchoesTyped) and its PC beeps (BEL is written). Prints the output to
// standard error with ZZQM_FUZZ_SHOW=1. False (with the reason on standard error) where one fails.
bool TerminalLeftWell(std::string_view out, const std::vector<std::string>& typed, bool text_shown);

}  // namespace fuzz
