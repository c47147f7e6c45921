#include "vga/cp437.h"

#include <gtest/gtest.h>

#include <set>

namespace vga {
namespace {

// Every byte has a glyph that is printable: no C0/C1 control, no DEL, no escape byte can
// ever be formed from a cell.
TEST(Cp437, EveryByteHasAPrintableGlyph) {
  for (int b = 0; b < 256; ++b) {
    const char32_t cp = kCp437[static_cast<size_t>(b)];
    EXPECT_GE(cp, 0x20u) << b;
    EXPECT_FALSE(cp >= 0x7F && cp < 0xA0) << b;
    const std::string_view u = Cp437Utf8(static_cast<uint8_t>(b));
    ASSERT_FALSE(u.empty());
    for (char c : u) {
      const auto byte = static_cast<uint8_t>(c);
      EXPECT_TRUE(byte >= 0x20 && byte != 0x7F) << "byte " << b;
    }
  }
}

TEST(Cp437, KnownGlyphs) {
  const struct {
    uint8_t byte;
    const char* utf8;
  } cases[] = {
      {0x00, " "}, {0x01, "☺"}, {0x02, "☻"}, {0x03, "♥"}, {0x07, "•"},
      {0x0D, "♪"}, {0x1B, "←"}, {0x1F, "▼"}, {0x41, "A"}, {0x7F, "⌂"},
      {0x80, "Ç"}, {0x82, "é"}, {0x9E, "₧"}, {0xB0, "░"}, {0xB3, "│"},
      {0xBF, "┐"}, {0xC4, "─"}, {0xDB, "█"}, {0xDC, "▄"}, {0xDD, "▌"},
      {0xDE, "▐"}, {0xDF, "▀"}, {0xE1, "ß"}, {0xFE, "■"}, {0xFF, "\u00A0"},
  };
  for (const auto& c : cases) EXPECT_EQ(Cp437Utf8(c.byte), c.utf8) << int{c.byte};
}

// Glyphs are distinct (but for the two blanks), so the reverse lookup gives every byte
// back.
TEST(Cp437, ReverseLookupRoundTrips) {
  std::set<char32_t> seen;
  for (int b = 1; b < 256; ++b) {
    const char32_t cp = kCp437[static_cast<size_t>(b)];
    EXPECT_TRUE(seen.insert(cp).second) << b;
    EXPECT_EQ(UnicodeToCp437(cp), static_cast<uint8_t>(b)) << b;
  }
  EXPECT_EQ(UnicodeToCp437(U'€'), std::nullopt);
  EXPECT_EQ(UnicodeToCp437(U'\u0001'), std::nullopt);
  EXPECT_EQ(UnicodeToCp437(0x110000), std::nullopt);
}

}  // namespace
}  // namespace vga
