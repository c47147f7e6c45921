#include "terminal/kitty_encoder.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <set>

namespace {

struct Chunk {
  std::string control;  // keys before ';'
  std::string payload;
};

// Splits the output into its APC sequences; fails the test on anything between them.
std::vector<Chunk> Chunks(const std::string& s) {
  std::vector<Chunk> out;
  std::size_t at = 0;
  while (at < s.size()) {
    EXPECT_EQ(s.compare(at, 3, "\x1b_G"), 0) << "at " << at;
    const std::size_t end = s.find("\x1b\\", at);
    EXPECT_NE(end, std::string::npos);
    if (end == std::string::npos) break;
    const std::string body = s.substr(at + 3, end - at - 3);
    const std::size_t semi = body.find(';');
    out.push_back({body.substr(0, semi), body.substr(semi + 1)});
    at = end + 2;
  }
  return out;
}

// The pixels the chunks carry: base64 joined, then inflated as the terminal does.
std::vector<uint8_t> Inflate(const std::vector<Chunk>& parts, std::size_t expected) {
  std::string all;
  for (const Chunk& c : parts) all += c.payload;
  gsize n = 0;
  guchar* raw = g_base64_decode(all.c_str(), &n);
  std::vector<uint8_t> out(expected + 1);
  uLongf out_size = static_cast<uLongf>(out.size());
  const int r = uncompress(out.data(), &out_size, raw, n);
  g_free(raw);
  EXPECT_EQ(r, Z_OK);
  out.resize(r == Z_OK ? out_size : 0);
  return out;
}

// Pixels that deflate poorly, so that even a small picture needs several chunks.
term::RgbImage Noise(int w, int h) {
  std::mt19937 rng(7);
  term::RgbImage img{w, h, {}};
  for (int i = 0; i < w * h * 3; ++i) img.pixels.push_back(static_cast<uint8_t>(rng()));
  return img;
}

TEST(KittyEncoder, ChunksCarryTheDeflatedPixels) {
  struct Case {
    int w, h;
    bool several;
  };
  const Case cases[] = {{1, 1, false}, {16, 16, false}, {64, 64, true}, {300, 200, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
    const term::RgbImage img = Noise(c.w, c.h);
    std::string out;
    term::EncodeKitty(img, {7, true}, out);
    const auto parts = Chunks(out);
    ASSERT_FALSE(parts.empty());
    EXPECT_EQ(parts.size() > 1, c.several);
    EXPECT_EQ(parts[0].control, "a=T,q=2,f=24,o=z,s=" + std::to_string(c.w) +
                                    ",v=" + std::to_string(c.h) + ",i=7,C=1," +
                                    (parts.size() > 1 ? "m=1" : "m=0"));
    for (std::size_t i = 0; i < parts.size(); ++i) {
      // The protocol's own limits, not the encoder's constant: at most 4096 payload bytes a
      // chunk, and every chunk but the last a whole number of base64 quads.
      EXPECT_LE(parts[i].payload.size(), 4096u);
      if (i + 1 < parts.size()) {
        EXPECT_EQ(parts[i].payload.size() % 4, 0u);
        EXPECT_EQ(parts[i].payload.size(), term::kKittyChunk);
      }
      if (i > 0) {
        EXPECT_EQ(parts[i].control, i + 1 < parts.size() ? "m=1" : "m=0");
      }
    }
    EXPECT_EQ(Inflate(parts, img.pixels.size()), img.pixels);
  }
}

// A 16-colour picture shown smaller: every pixel sent is one of the picture's pixels (picked,
// never mixed), and long runs of one colour deflate to a small part of the raw size.
TEST(KittyEncoder, ScaledIndexedPictureKeepsItsColoursAndShrinks) {
  term::IndexedImage img{800, 600, {}, {}};
  for (int c = 0; c < 16; ++c)
    img.palette.push_back({static_cast<uint8_t>(c * 17), static_cast<uint8_t>(255 - c * 13),
                           static_cast<uint8_t>(c * 5 + 40)});
  // One-pixel stripes of alternating colours (where mixing would show) over bands.
  for (int y = 0; y < 600; ++y)
    for (int x = 0; x < 800; ++x)
      img.pixels.push_back(static_cast<uint8_t>(x < 400 ? (x + y) % 2 * 15 : (y / 40) % 16));
  std::set<std::array<uint8_t, 3>> palette;
  for (const term::Rgb& c : img.palette) palette.insert({c.r, c.g, c.b});

  const term::PixelSize sizes[] = {{0, 0}, {800, 600}, {533, 400}, {123, 91}};
  for (const term::PixelSize size : sizes) {
    SCOPED_TRACE(testing::Message() << size.width << "x" << size.height);
    std::string out;
    term::EncodeKitty(img, size, {}, out);
    const auto parts = Chunks(out);
    ASSERT_FALSE(parts.empty());
    const term::RgbImage expected =
        term::ToRgb(size.width == 0 ? img : term::ScaleIndexed(img, size));
    const std::vector<uint8_t> pixels = Inflate(parts, expected.pixels.size());
    ASSERT_EQ(pixels, expected.pixels);
    for (std::size_t i = 0; i < pixels.size(); i += 3)
      ASSERT_TRUE(palette.count({pixels[i], pixels[i + 1], pixels[i + 2]})) << "pixel " << i / 3;
    // Base64 of the raw pixels would be 4/3 of them.
    EXPECT_LT(out.size() * 5, pixels.size() * 4 / 3);
  }
  // The same pick of pixels for RGB.
  EXPECT_EQ(term::ScaleRgb(term::ToRgb(img), {123, 91}).pixels,
            term::ToRgb(term::ScaleIndexed(img, {123, 91})).pixels);
}

TEST(KittyEncoder, RgbaAndCursorOptionAndBadInput) {
  const uint8_t px[8] = {1, 2, 3, 255, 4, 5, 6, 0};
  std::string out;
  term::EncodeKittyRgba(2, 1, px, sizeof px, {3, false}, out);
  const auto parts = Chunks(out);
  ASSERT_EQ(parts.size(), 1u);
  EXPECT_EQ(parts[0].control, "a=T,q=2,f=32,o=z,s=2,v=1,i=3,m=0");
  EXPECT_EQ(Inflate(parts, 8), std::vector<uint8_t>(px, px + 8));
  out.clear();
  term::EncodeKittyRgba(2, 2, px, sizeof px, {}, out);  // too few bytes
  term::EncodeKitty(term::RgbImage{2, 2, std::vector<uint8_t>(5)}, {}, out);
  term::EncodeKitty(term::IndexedImage{2, 2, std::vector<uint8_t>(3), {}}, {1, 1}, {}, out);
  EXPECT_EQ(out, "");
  EXPECT_EQ(term::KittyDelete(3), "\x1b_Ga=d,d=I,q=2,i=3\x1b\\");
}

}  // namespace
