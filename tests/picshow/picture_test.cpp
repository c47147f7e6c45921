// The picture's way into picshow: the PCX writer, the container builder, the checks
// on a user's own picture, and the DataImage the build made.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "picshow/picture/art.h"
#include "picshow/picture/container.h"
#include "picshow/picture/data_image.h"
#include "picshow/picture/pcx_writer.h"

namespace picshow {
namespace {

using Bytes = std::vector<uint8_t>;

unsigned Word(std::span<const uint8_t> b, size_t at) { return b[at] | (b[at + 1] << 8); }

// A reference reader with the usual PCX semantics (any byte C0h-FFh is a count of
// c & 3Fh), stricter than most in that a run may not cross the end of a plane line
// and the data must end exactly with the last line. nullopt on any breach.
std::optional<Raster> ReadPcx16(std::span<const uint8_t> f) {
  if (f.size() < 128 || f[2] != 1 || f[3] != 1 || f[65] != 4) return std::nullopt;
  const int width = static_cast<int>(Word(f, 8) - Word(f, 4) + 1);
  const int height = static_cast<int>(Word(f, 10) - Word(f, 6) + 1);
  const size_t bpl = Word(f, 66);
  if (bpl * 8 < static_cast<size_t>(width)) return std::nullopt;
  Raster r(width, height);
  size_t s = 128;
  Bytes line;
  for (int y = 0; y < height; ++y) {
    for (int plane = 0; plane < 4; ++plane) {
      line.clear();
      while (line.size() < bpl) {
        if (s >= f.size()) return std::nullopt;
        const uint8_t c = f[s++];
        if (c < 0xC0) {
          line.push_back(c);
          continue;
        }
        if (s >= f.size()) return std::nullopt;
        line.insert(line.end(), c & 0x3F, f[s++]);
      }
      if (line.size() != bpl) return std::nullopt;
      for (int x = 0; x < width; ++x) {
        if ((line[static_cast<size_t>(x) / 8] >> (7 - x % 8)) & 1)
          r.Set(x, y, static_cast<uint8_t>(r.At(x, y) | (1 << plane)));
      }
    }
  }
  if (s != f.size()) return std::nullopt;
  return r;
}

// Walks run-length data and reports whether a byte C0h or above ever stands bare
// (as a literal, or as the count 0 that C0h would be to other readers).
bool HasBareHighByte(std::span<const uint8_t> data) {
  for (size_t s = 0; s < data.size(); ++s) {
    if (data[s] == 0xC0) return true;
    if (data[s] > 0xC0) ++s;  // a run: its value may be anything
  }
  return false;
}

Raster Pattern(int width, int height, uint32_t seed) {
  Raster r(width, height);
  uint32_t v = seed;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      v = v * 1103515245u + 12345u;
      // Long runs, short runs and noise, so that every branch of the encoder runs.
      const int band = (y / 3) % 3;
      const uint8_t c = band == 0   ? static_cast<uint8_t>((x / 50) % 16)
                        : band == 1 ? static_cast<uint8_t>(v >> 28)
                                    : 15;
      r.Set(x, y, c);
    }
  }
  return r;
}

bool SamePixels(const Raster& a, const Raster& b) {
  if (a.width() != b.width() || a.height() != b.height()) return false;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      if (a.At(x, y) != b.At(x, y)) return false;
  return true;
}

TEST(PcxWriter, EncodesLinesWithRunsForHighBytesAndLongRepeats) {
  struct Case {
    const char* name;
    Bytes line;
    Bytes code;
  };
  const Case cases[] = {
      {"empty", {}, {}},
      {"literals", {0x00, 0x12, 0xBF}, {0x00, 0x12, 0xBF}},
      {"C0h alone is a run of 1", {0xC0}, {0xC1, 0xC0}},
      {"FFh alone is a run of 1", {0xFF}, {0xC1, 0xFF}},
      {"a pair is a run", {0x55, 0x55}, {0xC2, 0x55}},
      {"63 is the longest run", Bytes(63, 0x07), {0xFF, 0x07}},
      {"64 splits", Bytes(64, 0x07), {0xFF, 0x07, 0x07}},
      {"64 high bytes split", Bytes(64, 0xE0), {0xFF, 0xE0, 0xC1, 0xE0}},
      {"mixed", {0x01, 0xC5, 0xC5, 0x02}, {0x01, 0xC2, 0xC5, 0x02}},
  };
  for (const Case& c : cases) {
    Bytes out;
    EncodeRleLine(c.line, out);
    EXPECT_EQ(out, c.code) << c.name;
  }
}

TEST(PcxWriter, FileDecodesBackToTheSamePixels) {
  // Widths on and off a multiple of 8 and of 16 (the line is padded to even bytes).
  for (const int width : {1, 8, 13, 16, 17, 800}) {
    const Raster r = Pattern(width, 9, static_cast<uint32_t>(width));
    Palette16 pal{};
    for (size_t c = 0; c < pal.size(); ++c)
      pal[c] = {static_cast<uint8_t>(c * 16), static_cast<uint8_t>(252 - c * 4), 4};
    const Bytes f = EncodePcx16(r, pal);
    ASSERT_GE(f.size(), 128u);
    EXPECT_EQ(Word(f, 66), (static_cast<unsigned>(width) + 15) / 16 * 2) << width;
    EXPECT_EQ(Bytes(f.begin() + 16, f.begin() + 19), (Bytes{pal[0].r, pal[0].g, pal[0].b}));
    EXPECT_EQ(Bytes(f.begin() + 61, f.begin() + 64), (Bytes{pal[15].r, pal[15].g, pal[15].b}));
    EXPECT_FALSE(HasBareHighByte(std::span(f).subspan(128))) << width;
    const std::optional<Raster> back = ReadPcx16(f);
    ASSERT_TRUE(back.has_value()) << width;
    EXPECT_TRUE(SamePixels(*back, r)) << width;
  }
}

// ---------------------------------------------------------------------------

Bytes Text(std::string_view s) { return Bytes(s.begin(), s.end()); }

TEST(Container, LaysOutMarkerLengthFillerAndPictureByTheRules) {
  const Bytes pcx = Text("PCX!body with KVZ inside, which is harmless after the marker");
  // Own data sizes around each alignment case, the known 2238, and the largest
  // that keeps the marker at or below 10000; own data ending in parts of the marker.
  struct Case {
    Bytes own;
    size_t marker;
  };
  const Case cases[] = {
      {{}, 9},
      {Bytes(8, 'a'), 9},
      {Bytes(9, 'a'), 25},
      {Bytes(23, 'a'), 25},
      {Bytes(24, 'a'), 25},
      {Bytes(25, 'a'), 41},
      {Bytes(2238, 'a'), 2249},
      {Bytes(9992, 'a'), 9993},
      {Text("xxKV"), 9},
      {Text("K"), 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.own.size());
    const Container k = BuildContainer(c.own, pcx);
    const size_t m = k.marker;
    EXPECT_EQ(m, c.marker);
    EXPECT_EQ((m + 7) % 16, 0u);
    EXPECT_LE(m, 10000u);
    ASSERT_EQ(k.bytes.size(), m + 4103 + pcx.size());
    EXPECT_TRUE(std::equal(c.own.begin(), c.own.end(), k.bytes.begin()));
    EXPECT_GT(m, c.own.size());
    EXPECT_TRUE(std::all_of(k.bytes.begin() + static_cast<long>(c.own.size()),
                            k.bytes.begin() + static_cast<long>(m),
                            [](uint8_t b) { return b == '='; }));
    const Bytes marker = Text("KVZ");
    EXPECT_EQ(
        std::search(k.bytes.begin(), k.bytes.end(), marker.begin(), marker.end()) - k.bytes.begin(),
        static_cast<long>(m));
    EXPECT_EQ(k.bytes[m + 3] | k.bytes[m + 4] << 8 | k.bytes[m + 5] << 16 | k.bytes[m + 6] << 24,
              static_cast<int>(pcx.size()));
    EXPECT_TRUE(std::all_of(k.bytes.begin() + static_cast<long>(m + 7),
                            k.bytes.begin() + static_cast<long>(m + 4103),
                            [](uint8_t b) { return b == ' '; }));
    // Where the program looks for the picture.
    const size_t start = 16 * ((m + 7) / 16) + 4096;
    EXPECT_EQ(start, m + 4103);
    EXPECT_EQ(k.picture_start, start);
    EXPECT_TRUE(std::equal(pcx.begin(), pcx.end(), k.bytes.begin() + static_cast<long>(start)));
  }
}

TEST(Container, RefusesOwnDataThatBreakTheRules) {
  const Bytes pcx(200, 0);
  const Bytes refused[] = {Bytes(9993, 'a'), Bytes(20000, 'a'), Text("id KVZ here"), Text("KVZ")};
  for (const Bytes& own : refused)
    EXPECT_THROW(BuildContainer(own, pcx), std::invalid_argument) << own.size();
}

TEST(Container, WarnsAboutPicturesThatWillNotShowAsIntended) {
  auto header = [](auto edit) {
    Bytes h = EncodePcx16(Raster(800, 562), Palette16{});
    edit(h);
    return h;
  };
  auto put = [](Bytes& h, size_t at, unsigned v) {
    h[at] = static_cast<uint8_t>(v);
    h[at + 1] = static_cast<uint8_t>(v >> 8);
  };
  struct Case {
    const char* name;
    Bytes pcx;
    size_t warnings;
  };
  const Case cases[] = {
      {"800 x 562, 4 planes, run-length", header([](Bytes&) {}), 0},
      {"just a header", Bytes(128, 0), 1},  // encoding 0
      {"800 x 600", header([&](Bytes& h) { put(h, 10, 599); }), 0},
      {"encoding 0", header([](Bytes& h) { h[2] = 0; }), 1},
      {"8 planes", header([](Bytes& h) { h[65] = 8; }), 1},
      {"801 wide", header([&](Bytes& h) { put(h, 8, 800); }), 1},
      {"801 wide from Xmin 10", header([&](Bytes& h) {
         put(h, 4, 10);
         put(h, 8, 810);
       }),
       1},
      {"601 high", header([&](Bytes& h) { put(h, 10, 600); }), 1},
      {"all four", header([&](Bytes& h) {
         h[2] = 2;
         h[65] = 5;
         put(h, 8, 1023);
         put(h, 10, 767);
       }),
       4},
      {"Xmax below Xmin", header([&](Bytes& h) {
         put(h, 4, 700);
         put(h, 8, 3);
       }),
       0},
  };
  for (const Case& c : cases) EXPECT_EQ(PictureWarnings(c.pcx).size(), c.warnings) << c.name;
  EXPECT_THROW(PictureWarnings(Bytes(127, 0)), std::invalid_argument);
  EXPECT_THROW(PictureWarnings(Bytes{}), std::invalid_argument);
}

TEST(Container, SourceDefinesTheBytesInOrder) {
  const Bytes bytes = {0, 1, 61, 75, 86, 90, 255};
  const std::string src = DataImageSource(bytes);
  EXPECT_NE(src.find("alignas(16) const uint8_t DataImage[]"), std::string::npos);
  EXPECT_NE(src.find("kDataImageSize = sizeof(DataImage)"), std::string::npos);
  const size_t open = src.find('{', src.find("DataImage[]")), close = src.find('}', open);
  Bytes parsed;
  std::string number;
  for (size_t i = open + 1; i < close; ++i) {
    if (src[i] >= '0' && src[i] <= '9') {
      number += src[i];
    } else if (!number.empty()) {
      parsed.push_back(static_cast<uint8_t>(std::stoi(number)));
      number.clear();
    }
  }
  EXPECT_EQ(parsed, bytes);
}

// ---------------------------------------------------------------------------

TEST(EmbeddedPicture, DataImageHoldsTheContainer) {
  const std::span<const uint8_t> image(DataImage, kDataImageSize);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(DataImage) % 16, 0u);
  const Bytes marker = Text("KVZ");
  const auto limit = image.begin() + static_cast<long>(std::min<size_t>(image.size(), 10003));
  const auto hit = std::search(image.begin(), limit, marker.begin(), marker.end());
  ASSERT_NE(hit, limit);
  const size_t m = static_cast<size_t>(hit - image.begin());
  EXPECT_EQ((m + 7) % 16, 0u);
  const size_t start = 16 * ((m + 7) / 16) + 4096;
  ASSERT_GE(image.size(), start + 128);
  const uint32_t length = image[m + 3] | image[m + 4] << 8 | image[m + 5] << 16 |
                          static_cast<uint32_t>(image[m + 6]) << 24;
  EXPECT_EQ(length, image.size() - start);
}

// FNV-1a, 64 bits.
class Fnv1a {
 public:
  void Add(uint8_t b) { h_ = (h_ ^ b) * 0x100000001B3u; }
  uint64_t value() const { return h_; }

 private:
  uint64_t h_ = 0xCBF29CE484222325u;
};

// The drawing is meant to give the same pixels with every compiler, optimisation level and
// machine; the stored sums hold it to the picture drawn when they were taken. A change to
// the drawing code that is meant to change the picture takes new sums.
TEST(GuildPicture, DrawsTheStoredPixelsAndColours) {
  const Raster picture = DrawGuildPicture();
  ASSERT_EQ(picture.width(), kPictureWidth);
  ASSERT_EQ(picture.height(), kPictureHeight);
  Fnv1a pixels;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) pixels.Add(picture.At(x, y));
  EXPECT_EQ(pixels.value(), 0x43833EDD3B09D4B1u);
  Fnv1a colours;
  for (const Rgb& c : GuildPalette()) {
    colours.Add(c.r);
    colours.Add(c.g);
    colours.Add(c.b);
  }
  EXPECT_EQ(colours.value(), 0x68ECFC43B5DE87E5u);
}

#ifdef PICSHOW_EMBEDS_GUILD_PICTURE
TEST(EmbeddedPicture, IsTheGuildPictureAsDrawnHere) {
  const Bytes pcx = EncodePcx16(DrawGuildPicture(), GuildPalette());
  ASSERT_GE(kDataImageSize, pcx.size());
  // The build tool drew it in another process: the same bytes prove the drawing
  // deterministic.
  EXPECT_TRUE(std::equal(pcx.begin(), pcx.end(), DataImage + (kDataImageSize - pcx.size())));

  struct Field {
    size_t offset;
    unsigned size;
    unsigned value;
  };
  const Field fields[] = {
      {0, 1, 10},   {1, 1, 5},    {2, 1, 1},    {3, 1, 1},  {4, 2, 0},  {6, 2, 0},    {8, 2, 799},
      {10, 2, 561}, {12, 2, 640}, {14, 2, 480}, {64, 1, 0}, {65, 1, 4}, {66, 2, 100},
  };
  for (const Field& f : fields)
    EXPECT_EQ(f.size == 1 ? pcx[f.offset] : Word(pcx, f.offset), f.value) << f.offset;
  // Sixteen distinct colours, each exact after division by 4.
  std::vector<unsigned> colours;
  for (size_t c = 0; c < 16; ++c) {
    for (size_t k = 0; k < 3; ++k) EXPECT_EQ(pcx[16 + 3 * c + k] % 4, 0) << c;
    colours.push_back(pcx[16 + 3 * c] << 16 | pcx[17 + 3 * c] << 8 | pcx[18 + 3 * c]);
  }
  std::sort(colours.begin(), colours.end());
  EXPECT_EQ(std::unique(colours.begin(), colours.end()), colours.end());

  EXPECT_FALSE(HasBareHighByte(std::span(pcx).subspan(128)));
  const std::optional<Raster> back = ReadPcx16(pcx);
  ASSERT_TRUE(back.has_value());
  EXPECT_TRUE(SamePixels(*back, DrawGuildPicture()));
}
#endif

}  // namespace
}  // namespace picshow
