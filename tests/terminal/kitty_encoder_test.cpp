#include "terminal/kitty_encoder.h"

#include <glib.h>
#include <gtest/gtest.h>

namespace {

struct Chunk {
  std::string control;  // keys before ';'
  std::string payload;
};

// Splits the output into its APC sequences; fails the test on anything between them.
std::vector<Chunk> chunks(const std::string& s) {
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

term::RgbImage image(int w, int h) {
  term::RgbImage img{w, h, {}};
  for (int i = 0; i < w * h * 3; ++i) img.pixels.push_back(static_cast<std::uint8_t>(i * 7));
  return img;
}

TEST(KittyEncoder, ChunksCarryThePixelsInPieces) {
  // 1 px: one chunk; 1024 px = 3072 bytes = exactly 4096 base64 characters, one chunk;
  // 1025 px: two; 800 × 600: many.
  struct Case {
    int w, h;
    std::size_t chunks;
  };
  const Case cases[] = {{1, 1, 1}, {32, 32, 1}, {1025, 1, 2}, {800, 600, 469}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
    const term::RgbImage img = image(c.w, c.h);
    std::string out;
    term::EncodeKitty(img, {7, true}, out);
    const auto parts = chunks(out);
    ASSERT_EQ(parts.size(), c.chunks);
    EXPECT_EQ(parts[0].control, "a=T,q=2,f=24,s=" + std::to_string(c.w) +
                                    ",v=" + std::to_string(c.h) + ",i=7,C=1," +
                                    (c.chunks > 1 ? "m=1" : "m=0"));
    std::string all;
    for (std::size_t i = 0; i < parts.size(); ++i) {
      EXPECT_LE(parts[i].payload.size(), term::kKittyChunk);
      if (i + 1 < parts.size()) {
        EXPECT_EQ(parts[i].payload.size() % 4, 0u);
      }
      if (i > 0) {
        EXPECT_EQ(parts[i].control, i + 1 < parts.size() ? "m=1" : "m=0");
      }
      all += parts[i].payload;
    }
    gsize n = 0;
    guchar* raw = g_base64_decode(all.c_str(), &n);
    ASSERT_EQ(n, img.pixels.size());
    EXPECT_TRUE(std::equal(img.pixels.begin(), img.pixels.end(), raw));
    g_free(raw);
  }
}

TEST(KittyEncoder, RgbaAndCursorOptionAndBadInput) {
  const std::uint8_t px[8] = {1, 2, 3, 255, 4, 5, 6, 0};
  std::string out;
  term::EncodeKittyRgba(2, 1, px, sizeof px, {3, false}, out);
  EXPECT_EQ(out, "\x1b_Ga=T,q=2,f=32,s=2,v=1,i=3,m=0;AQID/wQFBgA=\x1b\\");
  out.clear();
  term::EncodeKittyRgba(2, 2, px, sizeof px, {}, out);  // too few bytes
  term::EncodeKitty(term::RgbImage{2, 2, std::vector<std::uint8_t>(5)}, {}, out);
  EXPECT_EQ(out, "");
  EXPECT_EQ(term::KittyDelete(3), "\x1b_Ga=d,d=I,q=2,i=3\x1b\\");
}

}  // namespace
