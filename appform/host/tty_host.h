// The host for a real terminal: the emulated PC's text screen is shown on the terminal
// whenever the program waits, and the runtime's keys go into the BIOS keyboard buffer.
//
// Where the terminal's palette can be set, the cells carry the attribute's colour numbers
// and the 16 colours the VGA shows for them (attribute palette, then DAC) go into the
// terminal's palette: a fade is palette entries only, as on the VGA. Every ending and
// suspend then draws the screen once more in direct colours and gives the terminal its own
// palette back, from bytes prepared after each frame so that a signal's ending has them.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "appform/console/appform_pc.h"
#include "appform/console/text_pc.h"
#include "appform/program_flow.h"
#include "terminal/capabilities.h"
#include "terminal/renderer.h"
#include "terminal/runtime.h"

namespace appform {

// The PC's clock over the runtime's (the monotonic clock of the terminal's waits).
class RuntimeClock final : public Clock {
 public:
  explicit RuntimeClock(const term::Runtime& runtime) : runtime_(runtime) {}
  uint64_t NowMs() const override { return runtime_.NowMs(); }

 private:
  const term::Runtime& runtime_;
};

class TtyHost final : public Host {
 public:
  // The PC's clock and the runtime's are the same clock (RuntimeClock, or a test's).
  TtyHost(Clock& clock, term::Runtime& runtime, term::RendererOptions rendering);

  // Shows the screen, then takes keys until the deadline (a wait for time) or until a
  // key or a break is there (a wait for a key). Keys that come during a wait for time
  // stay in the BIOS buffer. A break (Ctrl-\, SIGINT) is the PC's Ctrl-Break; a terminal
  // that is gone ends the program as Ctrl-Break does. Input bytes that run out end a wait
  // for a key with the buffer empty, which the PC takes as Ctrl-Break. After a resume or
  // a resize the whole screen is drawn again. In a background process group nothing is
  // drawn; the wait looks again every Runtime::kForegroundPollMs and at a resume.
  void Wait(TextPc& pc, std::optional<uint64_t> deadline_ms) override;
  void Present(TextPc& pc) override;

 private:
  // Draws the changed cells. While the terminal is smaller than 80 x 25 it shows a
  // notice instead; with may_block it then waits (taking keys) until the terminal is
  // large enough or a break is requested.
  void Show(TextPc& pc, bool may_block);
  // One wait of the runtime; its events handed to pc.
  void Pump(TextPc& pc, std::optional<uint64_t> deadline_ms);
  bool LargeEnough() const;
  // In palette mode: the ending bytes, the screen of frame_ in direct colours and then the
  // terminal's own palette.
  void PrepareEnding(const term::CursorState& cursor);

  Clock& clock_;
  term::Runtime& runtime_;
  term::Renderer renderer_;
  // Draws the whole screen in direct colours for the ending bytes (palette mode only).
  term::Renderer ending_renderer_;
  std::string ending_;
  std::vector<term::RenderCell> frame_;
  std::vector<term::Event> events_;
  std::string out_;
  uint32_t bells_seen_ = 0;
  bool bells_known_ = false;
  uint32_t clears_seen_ = 0;
  bool clears_known_ = false;
  bool background_ = false;
  bool notice_shown_ = false;
  bool gone_ = false;
};

// The terminal a run is drawn on. Both programs' hosts have a TerminalRun and a
// RunOnTerminal: the run takes the terminal through the runtime, runs the program on its
// own emulated PC (whose ProgramExit and CurrentPc are that PC's) and gives the terminal
// back, whatever the ending.
struct TerminalRun {
  int in_fd = 0;   // keys: the terminal itself or a pipe or a file
  int out_fd = 1;  // the terminal
  // Where DOS standard output goes when it is not the screen; empty: it is the screen.
  std::function<void(const std::string&)> stdout_sink = {};
  // Another terminal device than the tty on the two descriptors (a scripted terminal, the
  // browser's), taken with kTakeOptions; and its environment where it is not the process's.
  term::TerminalDevice* device = nullptr;
  std::optional<term::TerminalEnvironment> env = {};
};

// How appform takes its terminal: the prompt below the 25 rows, no mouse, suspend allowed.
inline constexpr term::TakeOptions kTakeOptions{
    .mouse = false, .screen_rows = kRows, .suspend = true};

// Runs appform (entry mode, or review of `review_file` where it is not empty) drawn on the
// terminal, its keys decoded from the terminal or, when the input is not a terminal, taken
// byte by byte; gives the terminal back at the end, whatever the ending. Returns what the
// run left: its exit code, whether its input ran out, and its answers.
RunResult RunOnTerminal(std::string_view review_file, const TerminalRun& run);

}  // namespace appform
