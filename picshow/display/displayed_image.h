// The 800 x 600 screen as the VGA shows it.
#pragma once

#include "picshow/platform/svga_pc.h"
#include "terminal/picture_image.h"

namespace picshow {

inline constexpr int kDisplayWidth = 800;
inline constexpr int kDisplayHeight = 600;

// The part of the screen the terminal shows: the whole screen, or the rectangle a picture of
// the user's own covers (a smaller picture is shown at its own size, not inside the screen's
// field of its colour 0).
struct DisplayArea {
  int x = 0;
  int y = 0;
  int width = kDisplayWidth;
  int height = kDisplayHeight;
  term::PixelSize size() const { return {width, height}; }
};

// Colour numbers from the planes in `area` (kept within the screen), and the 16 colours they
// stand for through the attribute palette and the DAC (6 bits made 8).
term::IndexedImage DisplayedImage(const SvgaPc& pc, const DisplayArea& area = {});

// The area kept within the screen and at least 1 x 1.
DisplayArea OnScreen(const DisplayArea& area);

}  // namespace picshow
