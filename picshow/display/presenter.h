// The picture on the terminal, in the protocol the terminal speaks (sixel, the kitty
// graphics protocol, block symbols in colour): sent once the 800 x 600 mode is set and
// refresh is on (the screen, or the part a picture of the user's own covers), at the top left,
// filling the terminal's width or height with its aspect kept and the last line free, and again
// after a resize; removed, with the screen cleared and the cursor at the top left, once the PC is
// back in a text mode.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "picshow/display/displayed_image.h"
#include "picshow/platform/svga_pc.h"
#include "terminal/capabilities.h"
#include "terminal/picture_image.h"

namespace picshow {

// Tracks what the terminal shows and makes the bytes that bring it to the PC's state.
class PicturePresenter {
 public:
  // `area`: the part of the screen shown (the whole screen, or the user's picture).
  explicit PicturePresenter(const term::TerminalAbilities& abilities, const DisplayArea& area = {})
      : abilities_(abilities), area_(OnScreen(area)) {}

  // The bytes to send now: the picture once the 800 x 600 mode is set with refresh on (and
  // again after a resize), its removal once the PC is back in a text mode; nothing otherwise.
  std::string Present(const SvgaPc& pc);
  // The picture's removal, as the return to text mode shows it (empty when none shows).
  std::string Remove();
  // The same bytes, the picture still counted as showing: what an ending or a suspend
  // writes (it brings the screen to what the return to text mode leaves).
  std::string RemovalBytes() const;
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
  DisplayArea area_;
  bool showing_ = false;
  bool stale_ = false;     // the picture shows at a size that no longer fits
  term::PixelSize shown_;  // in terminal pixels (cells for symbols)
};

}  // namespace picshow
