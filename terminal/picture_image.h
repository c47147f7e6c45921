#pragma once
// Pictures as the terminal front end receives them: an indexed image with its palette (what
// a 16-colour planar display holds), or plain 8-bit RGB. Plus the size arithmetic that fits a
// picture into the terminal's pixel area without changing its aspect.
#include <array>
#include <cstdint>
#include <vector>

#include "terminal/renderer.h"  // term::Rgb, the library's one 8-bit colour type

namespace term {

// One byte per pixel, row after row; each byte indexes `palette`. A byte beyond the palette
// shows palette entry 0 (ToRgb and the sixel encoder both read it so), so no pixel value can
// reach outside the table.
struct IndexedImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;
  std::vector<Rgb> palette;  // at most 256 entries

  // The pixel buffer holds width × height bytes and the palette at most 256 entries.
  bool valid() const;
};

// Three bytes per pixel (red, green, blue), rows packed without padding.
struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;

  bool valid() const;
};

struct PixelSize {
  int width = 0;
  int height = 0;
  friend bool operator==(const PixelSize&, const PixelSize&) = default;
};

// The size at which a picture of `picture` pixels is shown in an area of `area` pixels. A
// picture larger than the area in either direction is reduced until it fills the area's width
// or height, whichever binds first, with its aspect kept (never below 1 × 1). One that fits is
// enlarged by the largest whole multiple that still fits, so that every pixel stays a sharp
// square of pixels (800 × 562 stays 800 × 562 in 1280 × 1000, doubles in 1700 × 1200). An
// unknown area (0 in either direction) leaves it unscaled.
PixelSize FitPicture(PixelSize picture, PixelSize area);

// The size that fills the area's width or height, whichever binds first, with the aspect
// kept, scaled up or down by any factor (never below 1 × 1); for pictures drawn in symbols,
// whose cells blur a pixel's edges anyway. An unknown area leaves it unscaled.
PixelSize FillPicture(PixelSize picture, PixelSize area);

// Nearest-neighbour resampling of an indexed image: every output pixel is one of the source's
// pixels, so the palette stays exact.
IndexedImage ScaleIndexed(const IndexedImage& image, PixelSize size);

// The indexed image as RGB through its palette.
RgbImage ToRgb(const IndexedImage& image);

// Nearest-neighbour resampling of an RGB image, the same pick of pixels as ScaleIndexed: no
// colour appears that the source does not hold, so a 16-colour picture stays 16 colours.
RgbImage ScaleRgb(const RgbImage& image, PixelSize size);

}  // namespace term
