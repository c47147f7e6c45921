#include "picshow/display/displayed_image.h"

namespace picshow {

term::IndexedImage DisplayedImage(const SvgaPc& pc) {
  term::IndexedImage image;
  image.width = kDisplayWidth;
  image.height = kDisplayHeight;
  image.pixels.resize(static_cast<size_t>(kDisplayWidth) * kDisplayHeight);
  for (int y = 0; y < kDisplayHeight; ++y)
    for (int x = 0; x < kDisplayWidth; ++x)
      image.pixels[static_cast<size_t>(y) * kDisplayWidth + x] = pc.Pixel(x, y) & 0x0F;
  const std::array<term::Rgb, 16> colours = pc.ScreenColours();
  image.palette.assign(colours.begin(), colours.end());
  return image;
}

}  // namespace picshow
