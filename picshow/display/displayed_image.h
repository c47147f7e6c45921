// The 800 x 600 screen as the VGA shows it.
#pragma once

#include "picshow/platform/svga_pc.h"
#include "terminal/picture_image.h"

namespace picshow {

inline constexpr int kDisplayWidth = 800;
inline constexpr int kDisplayHeight = 600;

// Colour numbers from the planes, and the 16 colours they stand for through the attribute
// palette and the DAC (6 bits made 8).
term::IndexedImage DisplayedImage(const SvgaPc& pc);

}  // namespace picshow
