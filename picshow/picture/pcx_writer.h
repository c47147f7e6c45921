// A 16-colour raster and its encoding as a 4-plane, run-length-encoded PCX file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace picshow {

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
};

using Palette16 = std::array<Rgb, 16>;

// One colour number (0-15) per pixel, rows top to bottom, pixels left to right.
class Raster {
 public:
  Raster(int width, int height, uint8_t fill = 0);

  int width() const { return width_; }
  int height() const { return height_; }
  bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }
  uint8_t At(int x, int y) const { return pixels_[Index(x, y)]; }
  // Writes outside the raster are dropped, so shapes may run over its edges.
  void Set(int x, int y, uint8_t colour) {
    if (Inside(x, y)) pixels_[Index(x, y)] = colour & 0x0F;
  }

 private:
  size_t Index(int x, int y) const {
    return static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x);
  }
  int width_, height_;
  std::vector<uint8_t> pixels_;
};

// Run-length encodes one plane line. A run is a count byte C1h-FFh (count + C0h,
// 1 to 63) followed by its value; any value C0h or above is always sent as a run
// (C1h v at least), because readers take a bare byte in that range as a count.
// Runs never reach past the end of the line handed in.
void EncodeRleLine(std::span<const uint8_t> line, std::vector<uint8_t>& out);

// The whole file: a version 5 header (manufacturer 10, encoding 1, 1 bit per pixel,
// 4 planes, Xmin = Ymin = 0, resolution 640 x 480, the 16 colours in the header
// palette) and, for each row, plane 0 to 3 each encoded as its own line of
// ceil(width / 8) bytes rounded up to an even count, leftmost pixel in bit 7.
std::vector<uint8_t> EncodePcx16(const Raster& raster, const Palette16& palette);

}  // namespace picshow
