#include "picshow/pcx_planar.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "pc_recording.h"
#include "pcx_maker.h"
#include "picshow/find_picture.h"
#include "picshow/picture/data_image.h"
#include "picshow/platform/pc_bus.h"

namespace picshow {
namespace {

using picshow_test::MakePcx;
using picshow_test::PcxHeader;

// A plane's bytes at given offsets: (plane, offset, value).
struct Byte {
  int plane;
  uint32_t offset;
  uint8_t value;
};

struct Case {
  std::string name;
  std::vector<uint8_t> file;
  uint16_t page;
  std::vector<Byte> expect;  // everything else stays 0
};

PcxHeader Header(uint8_t planes, uint16_t line, uint16_t ymax, uint16_t ymin = 0) {
  PcxHeader h;
  h.planes = planes;
  h.line = line;
  h.ymax = ymax;
  h.ymin = ymin;
  return h;
}

std::vector<Byte> Run(int plane, uint32_t from, uint32_t n, uint8_t v) {
  std::vector<Byte> out;
  for (uint32_t i = 0; i < n; ++i) out.push_back({plane, from + i, v});
  return out;
}

std::vector<Byte> Cat(std::initializer_list<std::vector<Byte>> parts) {
  std::vector<Byte> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

std::vector<Case> Cases() {
  return {
      {"C0h is a literal",
       MakePcx(Header(1, 3, 0), {0xC0, 0x01, 0xBF}),
       0,
       {{0, 0, 0xC0}, {0, 1, 0x01}, {0, 2, 0xBF}}},
      {"C1h is a run of one, FFh of 63", MakePcx(Header(1, 65, 0), {0xC1, 0xAA, 0xFF, 0x55, 0x07}),
       0, Cat({{{0, 0, 0xAA}}, Run(0, 1, 63, 0x55), {{0, 64, 0x07}}})},
      // 2 bytes per plane line: the run of 6 fills plane 0, 1 and 2's lines of row 0.
      {"a run crosses plane lines", MakePcx(Header(4, 2, 0), {0xC6, 0x11, 0x22, 0x33}), 0,
       Cat({Run(0, 0, 2, 0x11),
            Run(1, 0, 2, 0x11),
            Run(2, 0, 2, 0x11),
            {{3, 0, 0x22}, {3, 1, 0x33}}})},
      // One plane of 2 bytes: the run of 3 ends row 0 and goes on in row 1; the end test
      // waits until row 1's line is complete.
      {"a run crosses a row",
       MakePcx(Header(1, 2, 1), {0xC3, 0x44, 0x45, 0x99}),
       0,
       {{0, 0, 0x44}, {0, 1, 0x44}, {0, 100, 0x44}, {0, 101, 0x45}}},
      // The last row's run goes on past the end: the end test comes after the run.
      {"a run past the last row",
       MakePcx(Header(1, 2, 0), {0xC3, 0x44, 0x99}),
       0,
       {{0, 0, 0x44}, {0, 1, 0x44}, {0, 100, 0x44}, {0, 101, 0x99}}},
      {"one plane writes plane 0 only",
       MakePcx(Header(1, 1, 2), {0x01, 0x02, 0x03, 0x04}),
       0,
       {{0, 0, 0x01}, {0, 100, 0x02}, {0, 200, 0x03}}},
      {"fewer than 100 bytes a line",
       MakePcx(Header(2, 3, 1), {0xC3, 1, 0xC3, 2, 0xC3, 3, 0xC3, 4}), 0,
       Cat({Run(0, 0, 3, 1), Run(1, 0, 3, 2), Run(0, 100, 3, 3), Run(1, 100, 3, 4)})},
      // 102 bytes a line: row 0's excess falls on row 1's start and is overwritten there.
      {"more than 100 bytes a line",
       MakePcx(Header(1, 102, 1), {0xFF, 7, 0xE7, 7, 0xFF, 8, 0xE7, 8}), 0,
       Cat({Run(0, 0, 100, 7), Run(0, 100, 102, 8)})},
      {"Ymin above Ymax draws one row",
       MakePcx(Header(1, 1, 2, 5), {0x01, 0x02}),
       0,
       {{0, 0, 0x01}}},
      {"Ymin equal to Ymax draws one row",
       MakePcx(Header(1, 1, 9, 9), {0x01, 0x02}),
       0,
       {{0, 0, 0x01}}},
      {"page 1", MakePcx(Header(1, 1, 1), {0x01, 0x02}), 1, {{0, 32768, 0x01}, {0, 32868, 0x02}}},
      {"Xmin is a byte offset",
       [] {
         PcxHeader h = Header(1, 2, 0);
         h.xmin = 8;
         return MakePcx(h, {0x01, 0x02});
       }(),
       0,
       {{0, 8, 0x01}, {0, 9, 0x02}}},
      {"encoding other than 1 draws nothing",
       [] {
         PcxHeader h = Header(1, 1, 0);
         h.encoding = 0;
         return MakePcx(h, {0x01});
       }(),
       0,
       {}},
      {"data ending inside a run", MakePcx(Header(1, 4, 0), {0x01, 0xC5}), 0, {{0, 0, 0x01}}},
      {"header only", MakePcx(Header(4, 100, 561), {}), 0, {}},
      {"shorter than a header", std::vector<uint8_t>{10, 5, 1, 1}, 0, {}},
      // Eight or more planes: the end mask (1 << P, kept to 8 bits) is 0, met after the
      // eighth line; lines 4 to 7 go to planes the Map Mask cannot name.
      {"eight planes",
       MakePcx(Header(8, 1, 0), {1, 2, 3, 4, 5, 6, 7, 8, 9}),
       0,
       {{0, 0, 1}, {1, 0, 2}, {2, 0, 3}, {3, 0, 4}}},
  };
}

class PcxPlanarTest : public testing::TestWithParam<Case> {};

TEST_P(PcxPlanarTest, DecodesIntoPlanes) {
  const Case& c = GetParam();
  SvgaPc pc(SvgaModel(Chip::kTrident));
  BindPc bind(pc);
  DrawPcxPlanar(c.file, c.page);
  std::array<std::vector<uint8_t>, 4> want;
  for (auto& p : want) p.assign(SvgaPc::kPlaneSize, 0);
  for (const Byte& b : c.expect) want[b.plane][b.offset] = b.value;
  for (int p = 0; p < 4; ++p) {
    for (uint32_t i = 0; i < SvgaPc::kPlaneSize; ++i)
      ASSERT_EQ(pc.planes[p][i], want[p][i]) << "plane " << p << " offset " << i;
  }
  // End state: all planes enabled, no set/reset, no function, all bits.
  EXPECT_EQ(pc.sequencer[2], 0x0F);
  EXPECT_EQ(pc.graphics[1], 0x00);
  EXPECT_EQ(pc.graphics[3], 0x00);
  EXPECT_EQ(pc.graphics[8], 0xFF);
}

INSTANTIATE_TEST_SUITE_P(Cases, PcxPlanarTest, testing::ValuesIn(Cases()), [](const auto& info) {
  std::string n;
  for (char ch : info.param.name) n += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
  return n;
});

TEST(PcxPlanar, SetUpOverridesAnEarlierWriteModeAndSkippedSetUpKeepsIt) {
  for (uint8_t encoding : {1, 2}) {
    SvgaPc pc(SvgaModel(Chip::kTrident));
    BindPc bind(pc);
    WriteRegister(0x3CE, 0x05, 0x02);  // write mode 2
    WriteRegister(0x3CE, 0x01, 0x0F);  // set/reset everywhere
    WriteRegister(0x3CE, 0x08, 0x0F);  // half the bits
    PcxHeader h = Header(1, 1, 0);
    h.encoding = encoding;
    DrawPcxPlanar(MakePcx(h, {0x81}), 0);
    EXPECT_EQ(pc.graphics[5], encoding == 1 ? 0x00 : 0x02);
    EXPECT_EQ(pc.graphics[1], 0x00);
    EXPECT_EQ(pc.graphics[8], 0xFF);
    EXPECT_EQ(pc.planes[0][0], encoding == 1 ? 0x81 : 0x00);
  }
}

// Rows beyond the window's end wrap to its start: offsets are 16 bits.
TEST(PcxPlanar, OffsetsWrapWithinTheWindow) {
  SvgaPc pc(SvgaModel(Chip::kTrident));
  BindPc bind(pc);
  std::vector<uint8_t> data;
  for (int row = 0; row < 657; ++row) {
    data.push_back(0xC1);
    data.push_back(static_cast<uint8_t>(row));
  }
  DrawPcxPlanar(MakePcx(Header(1, 1, 656), data), 0);
  EXPECT_EQ(pc.planes[0][65500], 655 % 256);
  EXPECT_EQ(pc.planes[0][64], 656 % 256);  // 65600 - 65536
  EXPECT_EQ(pc.planes[0][0], 0);
}

TEST(PcxPlanar, EncodedPicturesComeBackPixelForPixel) {
  std::mt19937 rng(7);
  for (uint16_t rows : {1, 3, 600}) {
    std::vector<uint8_t> pixels(800u * rows);
    // Stretches of one colour, so that runs of every length occur, and noise.
    for (size_t i = 0; i < pixels.size();) {
      const size_t n = std::min<size_t>(rng() % 700 + 1, pixels.size() - i);
      const uint8_t colour = static_cast<uint8_t>(rng() % 16);
      const bool noise = rng() % 3 == 0;
      for (size_t j = 0; j < n; ++j)
        pixels[i + j] = noise ? static_cast<uint8_t>(rng() % 16) : colour;
      i += n;
    }
    SvgaPc pc(SvgaModel(Chip::kTrident));
    BindPc bind(pc);
    DrawPcxPlanar(picshow_test::EncodePicture(pixels, rows), 0);
    for (int y = 0; y < rows; ++y)
      for (int x = 0; x < 800; ++x)
        ASSERT_EQ(pc.Pixel(x, y), pixels[static_cast<size_t>(y) * 800 + x]) << x << "," << y;
  }
}

// One Map Mask write per plane line, plus the row's return to plane 0 and the set-up and
// end state.
TEST(PcxPlanar, OneMapMaskWritePerPlaneLine) {
  SvgaPc pc(SvgaModel(Chip::kTrident));
  BindPc bind(pc);
  const auto start = FindPicture();
  ASSERT_TRUE(start);
  PcRecording rec(pc);
  DrawPcxPlanar({DataImage + *start, kDataImageSize - *start}, 0);
  size_t map_mask_writes = 0;
  for (size_t i = 0; i + 1 < rec.port_writes.size(); ++i)
    if (rec.port_writes[i] == PortWrite{0x3C4, 0x02}) ++map_mask_writes;
  EXPECT_EQ(map_mask_writes, 1 + 1 + 562 * (4 + 1) + 1);
  for (int y = 562; y < 600; ++y)
    for (int x = 0; x < 800; ++x) ASSERT_EQ(pc.Pixel(x, y), 0);
}

}  // namespace
}  // namespace picshow
