#pragma once
// Sixel output for an indexed picture: one colour register per palette entry, set straight
// from the palette (no quantising), pixel data run-length compressed.
#include <string>

#include "terminal/picture_image.h"

namespace term {

// The colour register definition's percentage for an 8-bit channel value: round(v × 100 / 255),
// halves rounded up. A terminal turns it back into its own scale, so a channel shown can differ
// from the palette's by at most half a percent plus the terminal's own rounding (at most 2 of 255).
int SixelPercent(uint8_t value);

// Appends a complete sixel sequence (DCS ... ST) that draws `image` at the cursor: raster
// attributes with square pixels and the image's size, register n = palette entry n, then the
// rows in bands of six. Pixels left of no colour do not occur: every pixel is painted. An
// invalid image (see IndexedImage::valid) appends nothing.
void EncodeSixel(const IndexedImage& image, std::string& out);

inline std::string EncodeSixel(const IndexedImage& image) {
  std::string out;
  EncodeSixel(image, out);
  return out;
}

}  // namespace term
