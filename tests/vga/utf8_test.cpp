/*
 * Checks the UTF-8 codec in both directions. Code points at the edges of each sequence length are
 * encoded and decoded back, then hand-written bytes pin the kind and length reported for whole,
 * malformed and cut-off input.
 */
#include "vga/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace vga {
namespace {

using Kind = Utf8Sequence::Kind;

TEST(Utf8, EncodesEachLengthAtItsEdges) {
  // NUL is built by count because the literal "\0" would convert to an empty string, and
  // DecodeUtf8 needs at least one byte.
  const std::pair<char32_t, std::string> cases[] = {
      {0x00, std::string(1, '\0')},
      {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},
      {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},
      {0xFFFD, "\xEF\xBF\xBD"},
      {0x10000, "\xF0\x90\x80\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
  };
  for (const auto& [cp, bytes] : cases) {
    // The existing "x" must survive: AppendUtf8 adds to the string.
    std::string out = "x";
    AppendUtf8(out, cp);
    EXPECT_EQ(out, "x" + bytes) << std::hex << static_cast<uint32_t>(cp);
    const Utf8Sequence back = DecodeUtf8(bytes);
    EXPECT_EQ(back.kind, Kind::kChar) << std::hex << static_cast<uint32_t>(cp);
    EXPECT_EQ(static_cast<uint32_t>(back.cp), static_cast<uint32_t>(cp));
    EXPECT_EQ(back.length, bytes.size());
  }
}

TEST(Utf8, DecodesTheFirstSequenceOrSaysWhyNot) {
  struct Case {
    const char* name;
    std::string bytes;
    Kind kind;
    char32_t cp;
    size_t length;
  };
  // E0 80 80 has a valid lead and continuations but decodes to 0, below the three-byte minimum
  // 800h, so it is invalid with length 1. The "a" after \x98 is a separate literal, since \x98a
  // would be one hex escape.
  const Case cases[] = {
      {"ASCII, the rest left", "ab", Kind::kChar, 'a', 1},
      {"two bytes, the rest left", "\xC3\xA9z", Kind::kChar, 0xE9, 2},
      {"stray continuation byte", "\x80", Kind::kInvalid, 0, 1},
      {"C0 and C1 can only be overlong", "\xC0\x80", Kind::kInvalid, 0, 1},
      {"overlong three bytes", "\xE0\x80\x80", Kind::kInvalid, 0, 1},
      {"overlong four bytes", "\xF0\x80\x80\x80", Kind::kInvalid, 0, 1},
      {"surrogate", "\xED\xA0\x80", Kind::kInvalid, 0, 1},
      {"above 10FFFFh", "\xF4\x90\x80\x80", Kind::kInvalid, 0, 1},
      {"F5h starts nothing", "\xF5\x80\x80\x80", Kind::kInvalid, 0, 1},
      {"FFh starts nothing", "\xFF", Kind::kInvalid, 0, 1},
      {"lead cut off by ASCII",
       "\xE2\x98"
       "a",
       Kind::kInvalid, 0, 1},
      {"cut by the end", "\xE2\x98", Kind::kIncomplete, 0, 1},
      {"lead alone", "\xF0", Kind::kIncomplete, 0, 1},
  };
  for (const Case& c : cases) {
    const Utf8Sequence seq = DecodeUtf8(c.bytes);
    EXPECT_EQ(seq.kind, c.kind) << c.name;
    EXPECT_EQ(seq.length, c.length) << c.name;
    // Only a whole sequence carries a meaningful code point.
    if (c.kind == Kind::kChar) {
      EXPECT_EQ(static_cast<uint32_t>(seq.cp), static_cast<uint32_t>(c.cp)) << c.name;
    }
  }
}

}  // namespace
}  // namespace vga
