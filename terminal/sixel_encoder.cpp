#include "terminal/sixel_encoder.h"

#include <cstring>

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

}  // namespace

int SixelPercent(std::uint8_t value) { return (value * 100 + 127) / 255; }

void EncodeSixel(const IndexedImage& image, std::string& out) {
  if (!image.valid()) return;
  const int width = image.width;
  const unsigned colours = image.palette.empty() ? 1u : static_cast<unsigned>(image.palette.size());

  // Header: P2 = 1 leaves unpainted pixels alone (we paint all of them, so the terminal need
  // not clear the area first); raster attributes 1;1 ask for square pixels.
  std::string head = "\x1bP0;1;0q\"1;1;";
  head += std::to_string(image.width) + ';' + std::to_string(image.height);
  for (unsigned c = 0; c < colours; ++c) {
    const Rgb rgb = c < image.palette.size() ? image.palette[c] : Rgb{};
    head += '#' + std::to_string(c) + ";2;" + std::to_string(SixelPercent(rgb.r)) + ';' +
            std::to_string(SixelPercent(rgb.g)) + ';' + std::to_string(SixelPercent(rgb.b));
  }

  // Per band: one row of six-bit column masks for every register, and which registers occur.
  std::vector<std::uint8_t> masks(static_cast<std::size_t>(colours) * width, 0);
  std::vector<std::uint8_t> used(colours, 0);
  std::vector<unsigned> used_list;
  used_list.reserve(colours);

  // The worst case of a band: every used register writes "#nnn", at most one byte per column
  // and "$"; plus "-". Grow the output once per band to that bound, then trim.
  out.append(head);
  std::size_t pos = out.size();

  for (int top = 0; top < image.height; top += 6) {
    const int rows = image.height - top < 6 ? image.height - top : 6;
    used_list.clear();
    for (int r = 0; r < rows; ++r) {
      const std::uint8_t* src = image.pixels.data() + static_cast<std::size_t>(top + r) * width;
      const std::uint8_t bit = static_cast<std::uint8_t>(1u << r);
      for (int x = 0; x < width; ++x) {
        unsigned c = src[x];
        if (c >= colours) c = 0;
        masks[static_cast<std::size_t>(c) * width + x] |= bit;
        if (!used[c]) {
          used[c] = 1;
          used_list.push_back(c);
        }
      }
    }
    out.resize(pos + used_list.size() * (static_cast<std::size_t>(width) + 6) + 1);
    char* p = out.data() + pos;
    for (std::size_t i = 0; i < used_list.size(); ++i) {
      const unsigned c = used_list[i];
      std::uint8_t* row = masks.data() + static_cast<std::size_t>(c) * width;
      *p++ = '#';
      p = put_number(p, c);
      // Trailing empty columns need not be sent.
      int end = width;
      while (end > 0 && row[end - 1] == 0) --end;
      int x = 0;
      while (x < end) {
        const std::uint8_t m = row[x];
        int run = 1;
        while (x + run < end && row[x + run] == m) ++run;
        p = put_run(p, static_cast<char>(0x3F + m), static_cast<unsigned>(run));
        x += run;
      }
      if (i + 1 < used_list.size()) *p++ = '$';
      std::memset(row, 0, static_cast<std::size_t>(width));
      used[c] = 0;
    }
    if (top + 6 < image.height) *p++ = '-';
    pos = static_cast<std::size_t>(p - out.data());
  }
  out.resize(pos);
  out += "\x1b\\";
}

}  // namespace term
