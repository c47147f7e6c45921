/*
 * Stores a raster of colour numbers and turns it into a PCX file in memory. EncodePcx16 fills the
 * header, then splits each row into four one-bit planes and passes them one by one to
 * EncodeRleLine, which appends to the same output.
 */
#include "picshow/picture/pcx_writer.h"

#include <algorithm>
#include <stdexcept>

namespace picshow {

Raster::Raster(int width, int height, uint8_t fill) : width_(width), height_(height) {
  // At least 1 and at most FFFFh, so that width - 1 and height - 1 fit the header's 16-bit words.
  if (width <= 0 || height <= 0 || width > 0xFFFF || height > 0xFFFF) {
    throw std::invalid_argument("raster size out of range");
  }
  pixels_.assign(static_cast<size_t>(width) * static_cast<size_t>(height), fill & 0x0F);
}

void EncodeRleLine(std::span<const uint8_t> line, std::vector<uint8_t>& out) {
  constexpr size_t kMaxRun = 63;
  size_t i = 0;
  while (i < line.size()) {
    const uint8_t v = line[i];
    size_t n = 1;
    while (i + n < line.size() && line[i + n] == v && n < kMaxRun) ++n;
    // A lone 41h goes out bare, a lone C5h as C1h C5h, and 70 bytes of FFh as FFh FFh C7h FFh,
    // that is 63 + 7.
    if (n == 1 && v < 0xC0) {
      out.push_back(v);
    } else {
      out.push_back(static_cast<uint8_t>(0xC0 + n));
      out.push_back(v);
    }
    i += n;
  }
}

namespace {

void PutWord(std::vector<uint8_t>& out, size_t at, unsigned value) {
  out[at] = static_cast<uint8_t>(value & 0xFF);
  out[at + 1] = static_cast<uint8_t>((value >> 8) & 0xFF);
}

}  // namespace

std::vector<uint8_t> EncodePcx16(const Raster& raster, const Palette16& palette) {
  constexpr int kPlanes = 4;
  const int width = raster.width();
  const int height = raster.height();
  // Line lengths are even in every PCX file.
  const size_t bytes_per_line = ((static_cast<size_t>(width) + 15) / 16) * 2;

  std::vector<uint8_t> out(128, 0);
  out[0] = 10;  // manufacturer
  out[1] = 5;   // version: palette in the header, 16 colours
  out[2] = 1;   // encoding: run-length
  out[3] = 1;   // bits per pixel in each plane
  PutWord(out, 4, 0);
  PutWord(out, 6, 0);
  PutWord(out, 8, static_cast<unsigned>(width - 1));
  PutWord(out, 10, static_cast<unsigned>(height - 1));
  PutWord(out, 12, 640);
  PutWord(out, 14, 480);
  for (size_t c = 0; c < palette.size(); ++c) {
    out[16 + 3 * c] = palette[c].r;
    out[17 + 3 * c] = palette[c].g;
    out[18 + 3 * c] = palette[c].b;
  }
  out[65] = kPlanes;
  // Width 17 needs 3 bytes but gives 4 here; width 800 gives 100.
  PutWord(out, 66, static_cast<unsigned>(bytes_per_line));
  PutWord(out, 68, 1);  // palette type: colour

  std::vector<uint8_t> line(bytes_per_line);
  for (int y = 0; y < height; ++y) {
    for (int plane = 0; plane < kPlanes; ++plane) {
      // The buffer is reused and bits are only ORed in, so old pixels would otherwise remain;
      // padding bits stay 0.
      std::fill(line.begin(), line.end(), 0);
      for (int x = 0; x < width; ++x) {
        // Colour 5 sets its bit in planes 0 and 2; at x = 10 that is 20h in byte 1.
        if ((raster.At(x, y) >> plane) & 1) {
          line[static_cast<size_t>(x) / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
        }
      }
      EncodeRleLine(line, out);
    }
  }
  return out;
}

}  // namespace picshow
