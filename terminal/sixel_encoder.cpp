#include "terminal/sixel_encoder.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "terminal/sequences.h"

namespace term {
namespace {

// Sixel data in brief: after "DCS P1;P2;P3 q", "#n;2;r;g;b" defines register n in percent,
// "#n" selects it, a character 3Fh + bits paints the six pixels of one column of the current
// band (bit 0 the top row) in the selected colour, "!count c" repeats c, "$" returns to the
// band's first column for the next colour, "-" moves to the next band. ST ends the picture.

char* put_number(char* p, unsigned v) {
  char tmp[10];
  int n = 0;
  do {
    tmp[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  while (n > 0) *p++ = tmp[--n];
  return p;
}

char* put_run(char* p, char c, unsigned count) {
  if (count > 3) {
    *p++ = '!';
    p = put_number(p, count);
    *p++ = c;
  } else {
    while (count-- > 0) *p++ = c;
  }
  return p;
}

// One past the last non-zero byte of row[0, width), eight bytes at a time; 0 when all are 0.
int UsedEnd(const uint8_t* row, int width) {
  int end = width;
  while (end >= 8) {
    uint64_t word;
    std::memcpy(&word, row + end - 8, 8);
    if (word != 0) break;
    end -= 8;
  }
  while (end > 0 && row[end - 1] == 0) --end;
  return end;
}

// The end of the run of `m` that starts at row[x]: eight bytes at a time while they can be
// (long runs, mostly of empty columns, are common), then byte by byte. The byte at row[end]
// is 0 and no run of 0 reaches it, so the byte loop needs no bound.
int RunEnd(const uint8_t* row, int x, int end, uint8_t m) {
  const uint64_t eight = 0x0101010101010101ull * m;
  int at = x + 1;
  while (at + 8 <= end) {
    uint64_t word;
    std::memcpy(&word, row + at, 8);
    if (word != eight) break;
    at += 8;
  }
  while (row[at] == m) ++at;
  return at;
}

}  // namespace

int SixelPercent(uint8_t value) { return (value * 100 + 127) / 255; }

void EncodeSixel(const IndexedImage& image, std::string& out) {
  if (!image.valid()) return;
  const int width = image.width;
  const unsigned colours = image.palette.empty() ? 1u : static_cast<unsigned>(image.palette.size());

  // Header: P2 = 1 leaves unpainted pixels alone (we paint all of them, so the terminal need
  // not clear the area first); raster attributes 1;1 ask for square pixels.
  std::string head(seq::kDcs);
  head += "0;1;0q\"1;1;";
  head += std::to_string(image.width) + ';' + std::to_string(image.height);
  for (unsigned c = 0; c < colours; ++c) {
    const Rgb rgb = c < image.palette.size() ? image.palette[c] : Rgb{};
    head += '#' + std::to_string(c) + ";2;" + std::to_string(SixelPercent(rgb.r)) + ';' +
            std::to_string(SixelPercent(rgb.g)) + ';' + std::to_string(SixelPercent(rgb.b));
  }

  // Per band: one row of six-bit column masks for every register, each row followed by a 0
  // that ends any run.
  const std::size_t stride = static_cast<std::size_t>(width) + 1;
  std::vector<uint8_t> masks(static_cast<std::size_t>(colours) * stride, 0);
  // A pixel value beyond the palette is painted in register 0.
  std::array<uint8_t, 256> reg{};
  for (unsigned v = 0; v < colours; ++v) reg[v] = static_cast<uint8_t>(v);

  // The worst case of a band: every register writes "$#nnn" and at most one byte per column;
  // plus "-". Grow the output once per band to that bound, then trim.
  out.append(head);
  std::size_t pos = out.size();

  for (int top = 0; top < image.height; top += 6) {
    const int rows = image.height - top < 6 ? image.height - top : 6;
    uint8_t* const mask_base = masks.data();
    for (int r = 0; r < rows; ++r) {
      const uint8_t* src = image.pixels.data() + static_cast<std::size_t>(top + r) * width;
      const uint8_t bit = static_cast<uint8_t>(1u << r);
      for (int x = 0; x < width; ++x) mask_base[reg[src[x]] * stride + x] |= bit;
    }
    out.resize(pos + colours * (stride + 5) + 1);
    char* p = out.data() + pos;
    bool first = true;
    for (unsigned c = 0; c < colours; ++c) {
      uint8_t* row = mask_base + c * stride;
      // Trailing empty columns need not be sent; a register the band does not use, not at all.
      const int end = UsedEnd(row, width);
      if (end == 0) continue;
      if (!first) *p++ = '$';
      first = false;
      *p++ = '#';
      p = put_number(p, c);
      int x = 0;
      while (x < end) {
        const uint8_t m = row[x];
        const int next = RunEnd(row, x, end, m);
        p = put_run(p, static_cast<char>(0x3F + m), static_cast<unsigned>(next - x));
        x = next;
      }
      std::memset(row, 0, static_cast<std::size_t>(end));
    }
    if (top + 6 < image.height) *p++ = '-';
    pos = static_cast<std::size_t>(p - out.data());
  }
  out.resize(pos);
  out += seq::kSt;
}

}  // namespace term
