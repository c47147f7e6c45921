// The VGA colour facts over their whole small domains.
#include "vga/colour.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <tuple>

namespace vga {
namespace {

TEST(Dac6To8, EveryValueIsTheNearestEightBitLevel) {
  EXPECT_EQ(Dac6To8(0), 0);
  EXPECT_EQ(Dac6To8(63), 255);
  for (int v = 0; v < 64; ++v) {
    // |out - v * 255 / 63| <= 1/2, in integers: |63 out - 255 v| * 2 <= 63.
    const int out = Dac6To8(static_cast<uint8_t>(v));
    EXPECT_LE(std::abs(63 * out - 255 * v) * 2, 63) << v;
    if (v > 0) {
      EXPECT_GT(out, Dac6To8(static_cast<uint8_t>(v - 1))) << v;
    }
  }
  // The two bits above a DAC value are not part of it.
  for (int v = 0; v < 256; ++v)
    EXPECT_EQ(Dac6To8(static_cast<uint8_t>(v)), Dac6To8(static_cast<uint8_t>(v & 0x3F))) << v;
}

TEST(EcmaPcColours, ExchangeIsABijectionAndItsOwnInverse) {
  std::set<uint8_t> pc_numbers;
  for (uint8_t ecma = 0; ecma < 8; ++ecma) {
    const uint8_t pc = PcColourFromEcma(ecma);
    ASSERT_LT(pc, 8);
    pc_numbers.insert(pc);
    EXPECT_EQ(EcmaColourFromPc(pc), ecma);
    EXPECT_EQ(PcColourFromEcma(EcmaColourFromPc(ecma)), ecma);
  }
  EXPECT_EQ(pc_numbers.size(), 8u);
  // The intensity bit of a PC colour does not change which ECMA-48 colour it is.
  for (uint8_t pc = 8; pc < 16; ++pc) EXPECT_EQ(EcmaColourFromPc(pc), EcmaColourFromPc(pc & 7));
}

TEST(EcmaPcColours, EachEcmaColourHasTheComponentsItsNumberNames) {
  // ECMA-48: bit 0 red, bit 1 green, bit 2 blue. The PC colour it maps to must show
  // exactly those components with the default palette and DAC.
  for (uint8_t ecma = 0; ecma < 8; ++ecma) {
    const Rgb c = kDefaultColours[PcColourFromEcma(ecma)];
    EXPECT_EQ(c.r != 0, (ecma & 1) != 0) << int{ecma};
    EXPECT_EQ(c.g != 0, (ecma & 2) != 0) << int{ecma};
    EXPECT_EQ(c.b != 0, (ecma & 4) != 0) << int{ecma};
  }
}

TEST(DefaultColours, TheSixteenTextColours) {
  const Rgb want[16] = {
      {0, 0, 0},     {0, 0, 170},    {0, 170, 0},    {0, 170, 170},
      {170, 0, 0},   {170, 0, 170},  {170, 85, 0},   {170, 170, 170},
      {85, 85, 85},  {85, 85, 255},  {85, 255, 85},  {85, 255, 255},
      {255, 85, 85}, {255, 85, 255}, {255, 255, 85}, {255, 255, 255},
  };
  for (size_t i = 0; i < 16; ++i) {
    const Rgb c = kDefaultColours[i];
    EXPECT_EQ(std::tie(c.r, c.g, c.b), std::tie(want[i].r, want[i].g, want[i].b)) << i;
  }
}

TEST(DefaultDac, SixtyFourDistinctEgaColours) {
  std::set<std::tuple<int, int, int>> seen;
  for (unsigned i = 0; i < kDefaultDacEntries; ++i) {
    const auto e = DefaultDacEntry(i);
    EXPECT_EQ(kDefaultDac[i * 3], e[0]);
    EXPECT_EQ(kDefaultDac[i * 3 + 1], e[1]);
    EXPECT_EQ(kDefaultDac[i * 3 + 2], e[2]);
    // Red from bits 2 and 5, green from 1 and 4, blue from 0 and 3: 2Ah and 15h.
    for (unsigned k = 0; k < 3; ++k) {
      const unsigned primary = 2 - k;
      EXPECT_EQ(e[k], ((i >> primary) & 1) * 0x2A + ((i >> (primary + 3)) & 1) * 0x15)
          << i << " " << k;
    }
    seen.insert({e[0], e[1], e[2]});
  }
  EXPECT_EQ(seen.size(), 64u);
}

TEST(ColoursShown, PaletteRegistersNameSixBitsOfDacIndex) {
  std::array<uint8_t, 256 * 3> dac{};
  for (size_t i = 0; i < dac.size(); ++i) dac[i] = static_cast<uint8_t>(i / 3 & 0x3F);
  dac[5 * 3] = 63;  // entry 5: red at full
  std::array<uint8_t, 16> palette{};
  for (uint8_t i = 0; i < 16; ++i) palette[i] = static_cast<uint8_t>(i * 4);
  palette[3] = 0xC5;  // the upper two bits are not part of the register
  const std::array<Rgb, 16> shown = ColoursShown(palette, dac);
  for (size_t i = 0; i < 16; ++i) {
    if (i == 3) continue;
    const uint8_t v = Dac6To8(static_cast<uint8_t>(i * 4));
    EXPECT_EQ(shown[i], (Rgb{v, v, v})) << i;
  }
  EXPECT_EQ(shown[3], (Rgb{255, Dac6To8(5), Dac6To8(5)}));
}

}  // namespace
}  // namespace vga
