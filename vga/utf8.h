// UTF-8, the one codec of the kit: code points to bytes for the terminal and the
// applications for scripts, bytes to code points for text typed on a terminal and for names
// given on the command line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vga {

// cp (at most 10FFFFh) as UTF-8 into out, which has room for four bytes; returns how many
// it took, one to four.
constexpr size_t EncodeUtf8(char32_t cp, char* out) {
  if (cp < 0x80) {
    out[0] = static_cast<char>(cp);
    return 1;
  }
  // The lead byte: as many high bits set as the sequence has bytes, then the top bits.
  const size_t length = cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
  constexpr uint8_t kLeadMarks[5] = {0, 0, 0xC0, 0xE0, 0xF0};
  for (size_t k = length - 1; k > 0; --k, cp >>= 6) out[k] = static_cast<char>(0x80 | (cp & 0x3F));
  out[0] = static_cast<char>(kLeadMarks[length] | cp);
  return length;
}

// Appends cp (at most 10FFFFh) as UTF-8.
inline void AppendUtf8(std::string& out, char32_t cp) {
  char bytes[4] = {};
  out.append(bytes, EncodeUtf8(cp, bytes));
}

// The first sequence of some bytes taken as UTF-8.
struct Utf8Sequence {
  enum class Kind : uint8_t {
    kChar,        // a whole sequence: cp, in `length` bytes
    kInvalid,     // the first byte starts no valid sequence: a stray continuation byte, a
                  // lead byte that cannot start one, a lead cut off by a byte that does
                  // not continue it, an overlong form, a surrogate or a code point above
                  // 10FFFFh. `length` is 1: a reader drops that byte and reads on.
    kIncomplete,  // the bytes end inside a sequence that is valid so far; `length` is 1
  };
  Kind kind;
  char32_t cp;
  size_t length;
};

// The first sequence of bytes (not empty).
constexpr Utf8Sequence DecodeUtf8(std::string_view bytes) {
  using Kind = Utf8Sequence::Kind;
  const auto lead = static_cast<uint8_t>(bytes[0]);
  if (lead < 0x80) return {Kind::kChar, lead, 1};
  size_t length = 0;
  char32_t cp = 0;
  char32_t min = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, cp = lead & 0x1F, min = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, cp = lead & 0x0F, min = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, cp = lead & 0x07, min = 0x10000;
  } else {
    return {Kind::kInvalid, 0, 1};
  }
  for (size_t k = 1; k < length; ++k) {
    if (k >= bytes.size()) return {Kind::kIncomplete, 0, 1};
    const auto c = static_cast<uint8_t>(bytes[k]);
    if ((c & 0xC0) != 0x80) return {Kind::kInvalid, 0, 1};
    cp = (cp << 6) | (c & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {Kind::kInvalid, 0, 1};
  return {Kind::kChar, cp, length};
}

}  // namespace vga
