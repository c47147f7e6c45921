#pragma once
// Output in the kitty graphics protocol: the picture's pixels, zlib-compressed and in base64,
// sent in an APC sequence split into chunks, transmitted and placed at once.
#include <cstdint>
#include <string>

#include "terminal/picture_image.h"

namespace term {

struct KittyPlacement {
  uint32_t image_id = 1;    // i=: lets the picture be deleted by its id later
  bool keep_cursor = true;  // C=1: the cursor stays where it was (no scrolling)
};

// Base64 payload bytes per chunk: the protocol allows at most 4096, and every chunk but the
// last must be a multiple of 4.
inline constexpr std::size_t kKittyChunk = 4096;

// Appends the sequences that transmit `image` (24-bit RGB, f=24, deflated with zlib, o=z) and
// place it at the cursor (a=T), quietly (q=2: the terminal sends no answer that could mix with
// the keys). Nothing is appended for an invalid image.
void EncodeKitty(const RgbImage& image, const KittyPlacement& placement, std::string& out);

// An indexed picture shown at `size` pixels: scaled by picking pixels, so that only colours of
// its palette appear, then sent as EncodeKitty sends RGB. A size of 0 × 0 keeps the picture's.
void EncodeKitty(const IndexedImage& image, PixelSize size, const KittyPlacement& placement,
                 std::string& out);

// The same for RGBA pixels (f=32), four bytes a pixel; `pixels` must hold width × height × 4.
void EncodeKittyRgba(int width, int height, const uint8_t* pixels, std::size_t size,
                     const KittyPlacement& placement, std::string& out);

// Removes every placement of the image and frees its data (a=d, d=I).
std::string KittyDelete(uint32_t image_id);

}  // namespace term
