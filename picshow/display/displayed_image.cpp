/*
 * Copies the shown part of the emulated screen into an indexed image of 16 colours, clamping the
 * area first so that each pixel read lies on the screen.
 */
#include "picshow/display/displayed_image.h"

#include <algorithm>

namespace picshow {

DisplayArea OnScreen(const DisplayArea& area) {
  DisplayArea a;
  a.x = std::clamp(area.x, 0, kDisplayWidth - 1);
  a.y = std::clamp(area.y, 0, kDisplayHeight - 1);
  // The corner is clamped before the size, so at least one column is left: x = 900 becomes 799,
  // and the width then becomes 1.
  a.width = std::clamp(area.width, 1, kDisplayWidth - a.x);
  a.height = std::clamp(area.height, 1, kDisplayHeight - a.y);
  return a;
}

term::IndexedImage DisplayedImage(const SvgaPc& pc, const DisplayArea& shown) {
  const DisplayArea area = OnScreen(shown);
  term::IndexedImage image;
  image.width = area.width;
  image.height = area.height;
  image.pixels.resize(static_cast<size_t>(area.width) * area.height);
  for (int y = 0; y < area.height; ++y)
    for (int x = 0; x < area.width; ++x)
      image.pixels[static_cast<size_t>(y) * area.width + x] =
          pc.Pixel(area.x + x, area.y + y) & 0x0F;
  const std::array<term::Rgb, 16> colours = pc.ScreenColours();
  image.palette.assign(colours.begin(), colours.end());
  return image;
}

}  // namespace picshow
