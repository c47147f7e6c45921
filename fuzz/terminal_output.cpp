/*
 * Checks a finished stream of terminal output, one question per function. BadByte walks it as a
 * small parser, while TurnedOff and EchoesTyped search it through Find. Nothing is kept between
 * calls, so the checks can run in any order.
 */
#include "fuzz/terminal_output.h"

#include <cstdint>
#include <cstring>

namespace fuzz {
namespace {

bool SameAt(std::string_view text, size_t at, std::string_view needle) {
  // The subtraction needs at to be no larger than text.size(), which holds for Find's hits;
  // testing the length first keeps at + k inside the text.
  if (text.size() - at < needle.size()) return false;
  for (size_t k = 0; k < needle.size(); ++k) {
    if (text[at + k] != needle[k]) return false;
  }
  return true;
}

}  // namespace

size_t Find(std::string_view text, std::string_view needle, size_t from) {
  while (from < text.size()) {
    const void* hit = memchr(text.data() + from, needle[0], text.size() - from);
    if (hit == nullptr) break;
    const auto at = static_cast<size_t>(static_cast<const char*>(hit) - text.data());
    if (SameAt(text, at, needle)) return at;
    // Moving on by a single byte keeps overlapping candidates: "aab" in "aaab" fails at 0 and is
    // found at 1.
    from = at + 1;
  }
  return std::string_view::npos;
}

size_t BadByte(std::string_view out, bool bells) {
  size_t i = 0;
  // Reads past the end give 0, which no range below accepts, so a sequence cut short by the end of
  // the output is reported at its start.
  auto at = [&](size_t k) -> uint8_t { return k < out.size() ? static_cast<uint8_t>(out[k]) : 0; };
  while (i < out.size()) {
    const size_t start = i;
    const uint8_t b = at(i);
    if (b == 0x1B) {
      const uint8_t k = at(i + 1);
      if (k == '[') {
        i += 2;
        while (at(i) >= 0x30 && at(i) <= 0x3F) ++i;
        while (at(i) >= 0x20 && at(i) <= 0x2F) ++i;
        if (at(i) < 0x40 || at(i) > 0x7E) return start;
        ++i;
      } else if (k == 'P' || k == '_' || k == ']') {
        i += 2;
        while (true) {
          if (i >= out.size()) return start;
          if (at(i) == 0x1B) {
            if (at(i + 1) != '\\') return start;
            i += 2;
            break;
          }
          // BEL ends an OSC string even when bells is false; inside DCS or APC it falls to the
          // range test below and makes the string bad.
          if (k == ']' && at(i) == 0x07) {
            ++i;
            break;
          }
          if (at(i) < 0x20 || at(i) > 0x7E) return start;
          ++i;
        }
      } else {
        i += 1;
        while (at(i) >= 0x20 && at(i) <= 0x2F) ++i;
        if (at(i) < 0x30 || at(i) > 0x7E) return start;
        ++i;
      }
    } else if (b == '\r' || b == '\n' || b == '\b' || (b >= 0x20 && b <= 0x7E) ||
               (bells && b == 0x07)) {
      ++i;
    } else if (b >= 0xC2 && b <= 0xF4) {
      // The lead byte sets how many continuation bytes must follow: 0xE2 needs two, so i then
      // moves on by 3.
      const int n = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : 1;
      for (int k = 1; k <= n; ++k) {
        if ((at(i + k) & 0xC0) != 0x80) return start;
      }
      i += 1 + n;
    } else {
      return start;
    }
  }
  return std::string_view::npos;
}

bool TurnedOff(std::string_view out, std::string_view on, std::string_view off) {
  size_t set = std::string_view::npos, reset = std::string_view::npos;
  for (size_t at = 0; (at = Find(out, on, at)) != std::string_view::npos; ++at) set = at;
  if (set == std::string_view::npos) return true;
  // Starting at the last `on` leaves out earlier resets: on, off, on gives false, and one more off
  // makes it true.
  for (size_t at = set; (at = Find(out, off, at)) != std::string_view::npos; ++at) reset = at;
  return reset != std::string_view::npos;
}

bool EchoesTyped(std::string_view out, std::string_view typed, bool text_shown) {
  // Pieces start at multiples of six and a shorter tail is not compared: 14 typed bytes give two
  // pieces, and the last 2 are left out.
  for (size_t i = 0; i + 6 <= typed.size(); i += 6) {
    const std::string_view piece = typed.substr(i, 6);
    bool special = false;
    for (char c : piece) {
      const auto b = static_cast<uint8_t>(c);
      const bool written = b == 0x1B || b == '\r' || b == '\n' || b == '\b' || b == 0x07;
      special |= (b < 0x20 && !written) || (b >= 0x7F && !text_shown);
    }
    if (special && Find(out, piece) != std::string_view::npos) return true;
  }
  return false;
}

}  // namespace fuzz
