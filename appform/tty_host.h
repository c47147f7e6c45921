// The host for a real terminal: the emulated PC's text screen is shown on the terminal
// whenever the program waits, and the terminal's keys go into the BIOS keyboard buffer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "appform/console/text_pc.h"
#include "terminal/key_decoder.h"
#include "terminal/renderer.h"
#include "terminal/tty.h"

namespace appform {

class TtyHost final : public Host {
 public:
  // How the keys come in: decoded from the raw terminal, or, when standard input is a
  // pipe or a file, one key per byte with that character code (the terminal only shows).
  enum class Keys : uint8_t { kTerminal, kBytes };
  TtyHost(Clock& clock, term::Tty& tty, term::RendererOptions rendering, Keys keys = Keys::kTerminal);

  // Shows the screen, then takes keys until the deadline (a wait for time) or until a
  // key or a break is there (a wait for a key). Keys that come during a wait for time
  // stay in the BIOS buffer. SIGINT and Ctrl-\ are Ctrl-Break; a terminal that is gone
  // ends the program as Ctrl-Break does. Input bytes that run out end a wait for a key
  // with the buffer empty, which the PC takes as Ctrl-Break.
  void Wait(TextPc& pc, std::optional<uint64_t> deadline_ms) override;
  void Present(TextPc& pc) override;

  // DOS standard output when it is the terminal: the text goes to the console device
  // (its ANSI driver) at the cursor, so it shows on the emulated screen as on the PC.
  // Without a driver installed "con" swallows it, as a DOS write to "con" does here.
  static void WriteToConsole(TextPc& pc, const std::string& text);

 private:
  // Draws the changed cells. While the terminal is smaller than 80 x 25 it shows a
  // notice instead; with may_block it then waits (taking keys) until the terminal is
  // large enough or a break is requested.
  void Show(TextPc& pc, bool may_block);
  // One wait on the terminal: input is decoded and handed to pc.
  void Pump(TextPc& pc, std::optional<uint64_t> deadline_ms);
  // The input bytes have run out: only signals (and the deadline) can end a wait.
  void Sleep(std::optional<uint64_t> until_tty_ms);
  bool LargeEnough() const;

  Clock& clock_;
  term::Tty& tty_;
  Keys keys_;
  bool input_done_ = false;  // Keys::kBytes: end of input seen
  term::Renderer renderer_;
  term::KeyDecoder decoder_;
  std::vector<term::RenderCell> frame_;
  std::vector<term::KeyEvent> events_;
  std::string out_;
  uint32_t bells_seen_ = 0;
  bool bells_known_ = false;
  bool notice_shown_ = false;
  bool gone_ = false;
};

// Runs appform drawn on the terminal of standard output, with its keys from standard
// input (the terminal itself, or a pipe or file read byte by byte), and gives the
// terminal back at the end, whatever the ending. Returns the exit code.
int RunOnTerminal(std::string_view command_tail);

}  // namespace appform
