// The user's terminal as picshow's display, keyboard and mouse.
//
// The terminal is asked once what it can show (sixel, the kitty graphics protocol, block
// symbols in colour). Where it can show the picture, the PC is a VGA with a VESA BIOS and a
// mouse: the program sets mode 6Ah through the VESA call. Where it cannot (standard output is
// no terminal, TERM=dumb), the PC is a VGA of no Super VGA family: the program finds no mode
// and ends at once, having shown nothing.
//
// The display is shown whenever the program waits for input: the 800 x 600 screen, its
// pixels through the attribute palette and the DAC, is sent once when the mode is set and
// refresh is on, at the top left, one pixel per terminal pixel where it fits and scaled down
// with its aspect kept where it does not. Back in text mode the picture is removed and the
// screen cleared with the cursor at the top left.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "picshow/platform/svga_pc.h"
#include "terminal/key_decoder.h"
#include "terminal/picture_image.h"
#include "terminal/picture_probe.h"

namespace term {
class Tty;
}

namespace picshow {

inline constexpr int kDisplayWidth = 800;
inline constexpr int kDisplayHeight = 600;

// The PC the terminal can be.
PcModel TerminalPcModel(const term::PictureCapabilities& caps);

// The 800 x 600 screen as the VGA shows it: colour numbers from the planes, and the 16
// colours they stand for through the attribute palette and the DAC (6 bits made 8).
term::IndexedImage DisplayedImage(const SvgaPc& pc);

// Tracks what the terminal shows and makes the bytes that bring it to the PC's state.
class PicturePresenter {
 public:
  explicit PicturePresenter(const term::PictureCapabilities& caps) : caps_(caps) {}

  // The bytes to send now: the picture once the 800 x 600 mode is set with refresh on, its
  // removal once the PC is back in a text mode; nothing otherwise.
  std::string Present(const SvgaPc& pc);
  bool showing() const { return showing_; }
  // The mouse driver's position (display pixels) for a 1-based terminal cell.
  std::pair<uint16_t, uint16_t> CellToDisplay(int col, int row) const;

 private:
  std::string PictureBytes(const term::IndexedImage& image);

  term::PictureCapabilities caps_;
  bool showing_ = false;
  term::PixelSize shown_;  // in terminal pixels (cells for symbols)
};

// Where the input comes from: the raw terminal through the key decoder, or, when standard
// input is no terminal, its bytes, each one key with that character code.
class TerminalHost : public Host {
 public:
  // `tty` is null when the input is no terminal; then `in_fd` is read as it is.
  TerminalHost(term::Tty* tty, int in_fd, int out_fd, const term::PictureCapabilities& caps);

  void Idle(SvgaPc& pc) override;
  void Deliver(SvgaPc& pc) override;
  // Shows the PC's final state (at the program's end).
  void Finish(SvgaPc& pc);

  // Input bytes as they came, at `now_ms`: decoded and queued (for tests and Idle).
  void Receive(std::string_view bytes, uint64_t now_ms);
  // Hands queued events to the PC. With `one_mouse_change`, stops right after an event that
  // changed the buttons, so that the program sees a press even when its release came in
  // the same read. Returns whether anything was handed over.
  bool Hand(SvgaPc& pc, bool one_mouse_change);

 private:
  void Show(SvgaPc& pc);
  void Write(const std::string& bytes);
  bool ReadAvailable(bool wait);

  term::Tty* tty_;
  int in_fd_;
  int out_fd_;
  PicturePresenter presenter_;
  term::KeyDecoder decoder_;
  std::deque<term::KeyEvent> queue_;
  uint8_t buttons_ = 0;
  bool ended_ = false;
};

// Runs picshow on this process's terminal (standard input and output) and returns its exit
// code: probe, raw mode, the program, the final screen, the terminal given back.
int RunOnTerminal(int (*program)());

}  // namespace picshow
