// The user's terminal as picshow's display, keyboard and mouse.
//
// The terminal is asked once what it can show (sixel, the kitty graphics protocol, block
// symbols in colour). Where it can show the picture, the PC is a VGA with a VESA BIOS and a
// mouse: the program sets mode 6Ah through the VESA call. Where it cannot (standard output is
// no terminal, a terminal without colour), the PC is a VGA of no Super VGA family: the
// program finds no mode and ends at once, having written nothing.
//
// The display is shown whenever the program waits for input: the 800 x 600 screen, its
// pixels through the attribute palette and the DAC, is sent once when the mode is set and
// refresh is on, at the top left, filling the terminal's width or height with its aspect kept
// and the last line free, and again whenever the terminal's size has changed and settled.
// Back in text mode the picture is removed and the screen cleared with the cursor at the top
// left.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "picshow/platform/svga_pc.h"
#include "terminal/capabilities.h"
#include "terminal/key_decoder.h"
#include "terminal/picture_image.h"
#include "terminal/picture_probe.h"

namespace term {
class Tty;
}

namespace picshow {

inline constexpr int kDisplayWidth = 800;
inline constexpr int kDisplayHeight = 600;
// A resize is acted on once the window has kept its size this long (a drag sends many).
inline constexpr uint64_t kResizeSettleMs = 120;

// The PC the terminal can be.
PcModel TerminalPcModel(const term::TerminalAbilities& abilities);

// The 800 x 600 screen as the VGA shows it: colour numbers from the planes, and the 16
// colours they stand for through the attribute palette and the DAC (6 bits made 8).
term::IndexedImage DisplayedImage(const SvgaPc& pc);

// Tracks what the terminal shows and makes the bytes that bring it to the PC's state.
class PicturePresenter {
 public:
  explicit PicturePresenter(const term::TerminalAbilities& abilities) : abilities_(abilities) {}

  // The bytes to send now: the picture once the 800 x 600 mode is set with refresh on (and
  // again after a resize), its removal once the PC is back in a text mode; nothing otherwise.
  std::string Present(const SvgaPc& pc);
  // The picture's removal, as the return to text mode shows it (empty when none shows).
  std::string Remove();
  // The terminal has a new size: a picture that shows is fitted and sent again.
  void Resize(const term::TerminalAbilities& abilities);
  bool showing() const { return showing_; }
  // The size the picture was last sent at: terminal pixels for sixel and kitty, cells for
  // symbols.
  term::PixelSize shown() const { return shown_; }
  // The mouse driver's position (display pixels) for a 1-based terminal cell.
  std::pair<uint16_t, uint16_t> CellToDisplay(int col, int row) const;

 private:
  std::string PictureBytes(const term::IndexedImage& image);
  void Begin(std::string& out) const;
  void End(std::string& out) const;

  term::TerminalAbilities abilities_;
  bool showing_ = false;
  bool stale_ = false;     // the picture shows at a size that no longer fits
  term::PixelSize shown_;  // in terminal pixels (cells for symbols)
};

// Where the input comes from: the raw terminal through the key decoder, or, when standard
// input is no terminal, its bytes, each one key with that character code.
class TerminalHost : public Host {
 public:
  // `tty` is null when the input is no terminal; then `in_fd` is read as it is.
  TerminalHost(term::Tty* tty, int in_fd, int out_fd, const term::TerminalAbilities& abilities);

  void Idle(SvgaPc& pc) override;
  void Deliver(SvgaPc& pc) override;
  // Shows the PC's final state (at the program's end). A picture still showing (the input
  // ended while the program waited for a key) is removed as the return to text mode would.
  void Finish(SvgaPc& pc);

  // Input bytes as they came, at `now_ms`: decoded and queued (for tests and Idle). Answers
  // to the probe that come late are dropped.
  void Receive(std::string_view bytes, uint64_t now_ms);
  // Hands queued events to the PC. With `one_mouse_change`, stops right after an event that
  // changed the buttons, so that the program sees a press even when its release came in
  // the same read. Returns whether anything was handed over.
  bool Hand(SvgaPc& pc, bool one_mouse_change);
  // The probe's answers filter, carried on from the probe.
  term::LateAnswerFilter& answer_filter() { return filter_; }
  // Waits up to `ms` for answers still owed by the probe, so that none reaches the shell.
  void AwaitLateAnswers(uint64_t ms);
  const PicturePresenter& presenter() const { return presenter_; }

 private:
  void Show(SvgaPc& pc);
  void Write(const std::string& bytes);
  bool ReadAvailable(bool wait);
  void ApplyResize();
  void FinishResize();

  term::Tty* tty_;
  int in_fd_;
  int out_fd_;
  term::TerminalAbilities abilities_;
  PicturePresenter presenter_;
  term::KeyDecoder decoder_;
  term::LateAnswerFilter filter_;
  std::deque<term::KeyEvent> queue_;
  uint8_t buttons_ = 0;
  bool ended_ = false;
  std::optional<uint64_t> resize_at_;  // when a pending resize has settled
  // A sixel terminal asked for its largest picture after a resize: until when its answer is
  // awaited before the picture is sent anyway.
  std::optional<uint64_t> limit_until_;
};

// Which terminal and how: the descriptors, their environment, how long the probe may wait.
struct TerminalRun {
  int in_fd = 0;
  int out_fd = 1;
  term::TerminalEnvironment env;
  std::chrono::milliseconds probe_timeout = term::kProbeTimeout;
};

// Runs picshow on a terminal and returns its exit code: probe, raw mode, the program, the
// final screen, the terminal given back. Without colour nothing is written at all.
int RunOnTerminal(int (*program)(), const TerminalRun& run);
// The same on this process's standard input and output and environment.
int RunOnTerminal(int (*program)());

}  // namespace picshow
