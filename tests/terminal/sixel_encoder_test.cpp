/*
 * Checks the sixel encoder by reading its output back and comparing the result with the source
 * picture. Test pictures are built from an index pattern and a 16-colour palette, encoded, and
 * parsed by a small reader that replays the stream onto a pixel grid. The reader reports trouble
 * as text in its result, so a test looks at that text and the size before it indexes the grid. The
 * remaining tests pin scaling, out-of-range indices, run compression, refusal of bad images and
 * percent rounding.
 */
#include "terminal/sixel_encoder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <random>

namespace {

using term::IndexedImage;
using term::Rgb;

// A small sixel reader: enough of the format to turn our output back into pixels. It checks the
// framing, records register definitions, and counts how often each pixel is painted.
struct Decoded {
  int width = 0, height = 0;
  std::vector<int> reg;      // register per pixel, -1 unpainted
  std::vector<int> painted;  // times each pixel was painted
  // Keyed by register, so defining a register again replaces its entry and the size counts
  // distinct registers.
  std::map<int, std::array<int, 3>> percent;
  // Empty means the stream was readable. Most faults let the reading go on, so a later fault can
  // replace an earlier one.
  std::string error;
};

// Leaves i on the first character that is not a digit; with no digits it gives 0 and i stays put.
int number(const std::string& s, std::size_t& i) {
  int v = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') v = v * 10 + (s[i++] - '0');
  return v;
}

Decoded read_sixel(const std::string& s) {
  Decoded d;
  const std::string head = "\x1bP0;1;0q\"1;1;";
  if (s.compare(0, head.size(), head) != 0) return d.error = "header", d;
  if (s.size() < 2 || s.compare(s.size() - 2, 2, "\x1b\\") != 0) return d.error = "ST", d;
  std::size_t i = head.size();
  d.width = number(s, i);
  if (s[i++] != ';') return d.error = "raster", d;
  d.height = number(s, i);
  d.reg.assign(static_cast<std::size_t>(d.width) * d.height, -1);
  d.painted.assign(d.reg.size(), 0);
  // Colour -1 stands until a '#' selects a register, so data sent before that counts as painted
  // but matches no palette index.
  int x = 0, band = 0, colour = -1;
  // Bit 0 is the top row of the six. x advances even when no bit is set, and only set bits can
  // fall outside: at height 13 the third band may use bit 0 alone.
  auto paint = [&](int bits, int count) {
    for (int k = 0; k < count; ++k, ++x)
      for (int r = 0; r < 6; ++r)
        if (bits & (1 << r)) {
          const int y = band * 6 + r;
          if (x >= d.width || y >= d.height) {
            d.error = "outside";
            continue;
          }
          d.reg[static_cast<std::size_t>(y) * d.width + x] = colour;
          ++d.painted[static_cast<std::size_t>(y) * d.width + x];
        }
  };
  const std::size_t end = s.size() - 2;
  while (i < end) {
    const char c = s[i];
    if (c == '#') {
      ++i;
      colour = number(s, i);
      // "#5" only selects register 5; "#5;2;r;g;b" defines it and selects it as well.
      if (i < end && s[i] == ';') {
        ++i;
        if (number(s, i) != 2) d.error = "not RGB";
        std::array<int, 3> p{};
        for (int& v : p) {
          if (s[i++] != ';') d.error = "colour";
          v = number(s, i);
        }
        d.percent[colour] = p;
      }
    } else if (c == '!') {
      // In "!800~" the count is 800 and '~' (0x7E) less 0x3F is 63, all six rows.
      ++i;
      const int count = number(s, i);
      paint(s[i++] - 0x3F, count);
    } else if (c == '$') {
      // Back to the left edge of the same band, so another colour can fill in the gaps; overlaps
      // show up in the paint counts.
      x = 0;
      ++i;
    } else if (c == '-') {
      x = 0;
      ++band;
      ++i;
    } else if (c >= 0x3F && c <= 0x7E) {
      paint(c - 0x3F, 1);
      ++i;
    } else {
      d.error = "byte " + std::to_string(static_cast<unsigned char>(c));
      return d;
    }
  }
  return d;
}

// Bit 3 adds 0x55 to every channel, bits 2, 1 and 0 add 0xAA to red, green and blue: 9 gives 55 55
// FF.
std::vector<Rgb> vga16() {
  std::vector<Rgb> p;
  for (int i = 0; i < 16; ++i) {
    const auto h = static_cast<uint8_t>(i & 8 ? 0x55 : 0);
    p.push_back({static_cast<uint8_t>(h + (i & 4 ? 0xAA : 0)),
                 static_cast<uint8_t>(h + (i & 2 ? 0xAA : 0)),
                 static_cast<uint8_t>(h + (i & 1 ? 0xAA : 0))});
  }
  p[6].g = 0x55;  // brown
  return p;
}

// Only kind 0 uses the seed, and the same seed gives the same picture, so a failure can be
// repeated.
IndexedImage make(int w, int h, int kind, unsigned seed) {
  IndexedImage img;
  img.width = w;
  img.height = h;
  img.palette = vga16();
  img.pixels.resize(static_cast<std::size_t>(w) * h);
  std::mt19937 rng(seed);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t v = 0;
      switch (kind) {
        case 0:
          v = static_cast<uint8_t>(rng() % 16);
          break;  // noise
        case 1:
          v = static_cast<uint8_t>((x / 7 + y / 5) % 16);
          break;  // runs
        case 2:
          v = 0;
          break;  // one colour
        case 3:
          // The zeros on the right must still be painted: the round trip wants a count of one for
          // every pixel.
          v = static_cast<uint8_t>(x < w / 2 ? 3 : 0);
          break;  // trailing 0s
      }
      img.pixels[static_cast<std::size_t>(y) * w + x] = v;
    }
  return img;
}

TEST(SixelEncoder, DecodesBackToEveryPixelPaintedOnce) {
  struct Case {
    int w, h, kind;
  };
  // Heights 1, 7, 13 and 200 end in a partial band; 6, 12 and 600 fill theirs.
  const Case cases[] = {{1, 1, 0},  {37, 13, 0},  {800, 600, 1}, {64, 6, 1},
                        {10, 7, 2}, {100, 12, 3}, {5, 1, 0},     {3, 200, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " kind " << c.kind);
    const IndexedImage img = make(c.w, c.h, c.kind, static_cast<unsigned>(c.w * 31 + c.h));
    const Decoded d = read_sixel(term::EncodeSixel(img));
    ASSERT_EQ(d.error, "");
    ASSERT_EQ(d.width, c.w);
    ASSERT_EQ(d.height, c.h);
    for (std::size_t i = 0; i < img.pixels.size(); ++i) {
      ASSERT_EQ(d.painted[i], 1) << "pixel " << i;
      ASSERT_EQ(d.reg[i], img.pixels[i]) << "pixel " << i;
    }
    // All 16 registers are defined even where the picture uses a single colour.
    ASSERT_EQ(d.percent.size(), 16u);
    for (int r = 0; r < 16; ++r) {
      const Rgb rgb = img.palette[static_cast<std::size_t>(r)];
      EXPECT_EQ(d.percent.at(r),
                (std::array<int, 3>{term::SixelPercent(rgb.r), term::SixelPercent(rgb.g),
                                    term::SixelPercent(rgb.b)}));
    }
  }
}

// A picture shown smaller is scaled by picking pixels: each pixel of the sixel is the
// source's pixel at the centre of its footprint, in one of the 16 registers set straight from
// the palette; no colour between two of the picture's arises.
TEST(SixelEncoder, ScaledPictureIsPickedPixels) {
  const IndexedImage img = make(800, 600, 0, 5);  // noise: any mixing would show
  const term::PixelSize sizes[] = {{533, 400}, {640, 480}, {79, 61}, {800, 1}};
  for (const term::PixelSize size : sizes) {
    SCOPED_TRACE(testing::Message() << size.width << "x" << size.height);
    const Decoded d = read_sixel(term::EncodeSixel(term::ScaleIndexed(img, size)));
    ASSERT_EQ(d.error, "");
    ASSERT_EQ(d.width, size.width);
    ASSERT_EQ(d.height, size.height);
    ASSERT_EQ(d.percent.size(), 16u);
    for (int y = 0; y < size.height; ++y)
      for (int x = 0; x < size.width; ++x) {
        // Integer form of (x + 0.5) * 800 / width: at width 640, x = 3 gives 5600 / 1280, so
        // column 4. The last x stays below 800.
        const int sx = (2 * x + 1) * 800 / (2 * size.width);
        const int sy = (2 * y + 1) * 600 / (2 * size.height);
        ASSERT_EQ(d.reg[static_cast<std::size_t>(y) * size.width + x],
                  img.pixels[static_cast<std::size_t>(sy) * 800 + sx])
            << x << "," << y;
      }
  }
}

TEST(SixelEncoder, PixelBeyondPaletteShowsRegisterZero) {
  IndexedImage img;
  img.width = 4;
  img.height = 1;
  img.palette = {{0, 0, 0}, {255, 255, 255}};
  // 16 and 255 lie beyond the two palette entries and beyond the 16 registers.
  img.pixels = {1, 16, 255, 1};
  const Decoded d = read_sixel(term::EncodeSixel(img));
  ASSERT_EQ(d.error, "");
  EXPECT_EQ(d.reg, (std::vector<int>{1, 0, 0, 1}));
}

TEST(SixelEncoder, RunsAreCompressed) {
  const IndexedImage img = make(800, 6, 2, 0);
  // One band of one colour: "#0!800~" rather than 800 characters.
  EXPECT_NE(term::EncodeSixel(img).find("#0!800~"), std::string::npos);
}

TEST(SixelEncoder, InvalidImageGivesNothing) {
  IndexedImage img;
  img.width = 3;
  img.height = 3;
  img.pixels.resize(8);  // one short
  EXPECT_EQ(term::EncodeSixel(img), "");
  img.width = 0;
  EXPECT_EQ(term::EncodeSixel(img), "");
}

TEST(SixelEncoder, PercentOfEveryDacLevelComesBackWithinTwo) {
  // A 6-bit DAC level shown as 8 bits (v * 255 / 63, rounded), sent in percent and turned
  // back by the terminal (p * 255 / 100, rounded), stays within 2 of 255.
  for (int v6 = 0; v6 < 64; ++v6) {
    // Adding 31 rounds to nearest: level 42 gives 10741 / 63 = 170, sent as 67 percent, which
    // comes back as 171.
    const int v8 = (v6 * 255 + 31) / 63;
    const int p = term::SixelPercent(static_cast<uint8_t>(v8));
    const int back = (p * 255 + 50) / 100;
    EXPECT_LE(std::abs(back - v8), 2) << v6;
  }
  EXPECT_EQ(term::SixelPercent(0), 0);
  EXPECT_EQ(term::SixelPercent(255), 100);
  // 170 of 255 is 66.67 percent, so this value tells rounding from truncation.
  EXPECT_EQ(term::SixelPercent(0xAA), 67);
}

}  // namespace
