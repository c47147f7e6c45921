// Small PCX files made by the tests themselves: a header with the fields the decoder
// reads, and a run-length encoder of the usual kind (runs end at each plane line).
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace picshow_test {

struct PcxHeader {
  uint8_t encoding = 1;
  uint8_t bits = 1;  // bits per pixel of a plane
  uint16_t xmin = 0, ymin = 0, xmax = 799, ymax = 0;
  uint8_t planes = 4;
  uint16_t line = 100;  // bytes per plane line
  std::array<uint8_t, 48> palette{};
};

inline void PutWord(std::vector<uint8_t>& v, size_t at, uint16_t w) {
  v[at] = static_cast<uint8_t>(w);
  v[at + 1] = static_cast<uint8_t>(w >> 8);
}

// The header followed by the given run-length data, taken as it is.
inline std::vector<uint8_t> MakePcx(const PcxHeader& h, std::span<const uint8_t> data) {
  // The whole file at once, header then data: GCC 12 at -O3 misjudges the bounds of an
  // insert at the end of a 128-byte vector.
  std::vector<uint8_t> f(128 + data.size(), 0);
  f[0] = 10;
  f[1] = 5;
  f[2] = h.encoding;
  f[3] = h.bits;
  PutWord(f, 4, h.xmin);
  PutWord(f, 6, h.ymin);
  PutWord(f, 8, h.xmax);
  PutWord(f, 10, h.ymax);
  PutWord(f, 12, 640);
  PutWord(f, 14, 480);
  std::copy(h.palette.begin(), h.palette.end(), f.begin() + 16);
  f[65] = h.planes;
  PutWord(f, 66, h.line);
  std::copy(data.begin(), data.end(), f.begin() + 128);
  return f;
}
inline std::vector<uint8_t> MakePcx(const PcxHeader& h, std::initializer_list<uint8_t> data) {
  return MakePcx(h, std::span<const uint8_t>(data.begin(), data.size()));
}

// Encodes one plane line: runs of equal bytes (at most 63), and any byte of C0h or more
// as a run of one, as PCX writers do.
inline void EncodeLine(std::vector<uint8_t>& out, std::span<const uint8_t> line) {
  for (size_t i = 0; i < line.size();) {
    size_t n = 1;
    while (i + n < line.size() && line[i + n] == line[i] && n < 63) ++n;
    if (n > 1 || line[i] >= 0xC0) {
      out.push_back(static_cast<uint8_t>(0xC0 + n));
      out.push_back(line[i]);
    } else {
      out.push_back(line[i]);
    }
    i += n;
  }
}

// An 800-pixel-wide, 4-plane picture from colour numbers (800 a row).
inline std::vector<uint8_t> EncodePicture(std::span<const uint8_t> pixels, uint16_t rows,
                                          const std::array<uint8_t, 48>& palette = {}) {
  std::vector<uint8_t> data;
  std::array<uint8_t, 100> line{};
  for (size_t y = 0; y < rows; ++y) {
    for (int p = 0; p < 4; ++p) {
      line.fill(0);
      for (size_t x = 0; x < 800; ++x)
        if (pixels[y * 800 + x] & (1 << p)) line[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
      EncodeLine(data, line);
    }
  }
  PcxHeader h;
  h.ymax = static_cast<uint16_t>(rows - 1);
  h.palette = palette;
  return MakePcx(h, data);
}

}  // namespace picshow_test
