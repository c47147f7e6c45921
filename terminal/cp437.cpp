/*
 * Converts between code page 437 bytes and Unicode through two tables built from kCp437 at compile
 * time, one of UTF-8 forms indexed by byte, the other sorted for binary search.
 */
#include "terminal/cp437.h"

#include <algorithm>
#include <utility>

namespace term {
namespace {

struct Utf8Glyph {
  char bytes[4];
  uint8_t size;
};

// Code points must not exceed FFFFh, as the longest form written is three bytes: 2588h gives E2 96
// 88.
constexpr Utf8Glyph Encode(char32_t cp) {
  Utf8Glyph g{{0, 0, 0, 0}, 0};
  if (cp < 0x80) {
    g.bytes[0] = static_cast<char>(cp);
    g.size = 1;
  } else if (cp < 0x800) {
    g.bytes[0] = static_cast<char>(0xC0 | (cp >> 6));
    g.bytes[1] = static_cast<char>(0x80 | (cp & 0x3F));
    g.size = 2;
  } else {
    g.bytes[0] = static_cast<char>(0xE0 | (cp >> 12));
    g.bytes[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    g.bytes[2] = static_cast<char>(0x80 | (cp & 0x3F));
    g.size = 3;
  }
  return g;
}

constexpr std::array<Utf8Glyph, 256> kUtf8 = [] {
  std::array<Utf8Glyph, 256> t{};
  for (size_t i = 0; i < 256; ++i) t[i] = Encode(kCp437[i]);
  return t;
}();

// (code point, byte) sorted by code point, for the reverse lookup.
constexpr std::array<std::pair<char32_t, uint8_t>, 256> kReverse = [] {
  std::array<std::pair<char32_t, uint8_t>, 256> t{};
  for (size_t i = 0; i < 256; ++i) t[i] = {kCp437[i], static_cast<uint8_t>(i)};
  std::sort(t.begin(), t.end());
  return t;
}();

}  // namespace

// The view points into a static table, so it stays valid throughout the run.
std::string_view Cp437Utf8(uint8_t byte) {
  const Utf8Glyph& g = kUtf8[byte];
  return {g.bytes, g.size};
}

std::optional<uint8_t> UnicodeToCp437(char32_t cp) {
  if (cp >= 0x20 && cp < 0x7F) return static_cast<uint8_t>(cp);
  // 00h and 20h share the space; the space is 20h (handled above).
  auto it = std::lower_bound(kReverse.begin(), kReverse.end(), std::pair<char32_t, uint8_t>{cp, 0});
  // The key's byte 0 makes the search land on the lowest byte of a repeated code point; the end
  // check must precede the dereference.
  if (it == kReverse.end() || it->first != cp) return std::nullopt;
  return it->second;
}

}  // namespace term
