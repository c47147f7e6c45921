// Bytes from the terminal -> PC keyboard events.
//
// Keystrokes are what the PC BIOS keyboard service (INT 16h, AH=00h) hands out: a
// character code and a scan code. Extended keys (cursor block, function keys and the
// Alt combinations) always carry character code 0, as that service gives them, grey
// cursor keys included; the keys only the enhanced keyboard has (F11, F12, Ctrl/Alt with
// cursor keys) are reported with their enhanced scan codes, also with character 0.
//
// The decoder is a pure function of the bytes fed and the time (milliseconds from any
// monotonic clock, injected by the caller): a lone Esc is only known to be the Esc key
// once no further byte has followed it for kEscTimeoutMs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace term {

struct KeyEvent {
  enum class Kind : uint8_t {
    kKey,    // ch, scan
    kBreak,  // Ctrl-Break (the terminal's Ctrl-\)
    kMouse,  // col, row, buttons
  };
  Kind kind = Kind::kKey;
  uint8_t ch = 0;
  uint8_t scan = 0;
  // Mouse: 1-based cell, buttons held after this report (bit 0 left, 1 right, 2 middle,
  // as the mouse driver numbers them).
  uint16_t col = 0;
  uint16_t row = 0;
  uint8_t buttons = 0;

  static KeyEvent Key(uint8_t ch, uint8_t scan) { return {Kind::kKey, ch, scan, 0, 0, 0}; }
  static KeyEvent Break() { return {Kind::kBreak, 0, 0, 0, 0, 0}; }
  static KeyEvent Mouse(uint16_t col, uint16_t row, uint8_t buttons) {
    return {Kind::kMouse, 0, 0, col, row, buttons};
  }
  friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
};

class KeyDecoder {
 public:
  static constexpr uint64_t kEscTimeoutMs = 30;
  // A sequence longer than this is not one the decoder knows; it is dropped.
  static constexpr size_t kMaxSequence = 48;

  // Decodes `bytes`, received at `now_ms`, appending the complete events to `out`.
  // An incomplete sequence at the end is held for the next call.
  void Feed(std::string_view bytes, uint64_t now_ms, std::vector<KeyEvent>& out);
  // Called when the time has come (see Deadline): settles a held Esc or partial sequence.
  void Tick(uint64_t now_ms, std::vector<KeyEvent>& out);
  // When Tick must be called if no more bytes arrive; empty when nothing is held.
  std::optional<uint64_t> Deadline() const;

 private:
  void Parse(bool settle, std::vector<KeyEvent>& out);
  // Tries to decode one event at pending_[pos]. Returns the bytes used, or 0 when the
  // bytes there are an incomplete prefix (only when !settle).
  size_t DecodeOne(size_t pos, bool settle, std::vector<KeyEvent>& out);
  size_t DecodeEscape(size_t pos, bool settle, std::vector<KeyEvent>& out);
  size_t DecodeCsi(size_t pos, size_t body, bool settle, std::vector<KeyEvent>& out);
  size_t DecodeUtf8(size_t pos, bool settle, std::vector<KeyEvent>& out);

  std::string pending_;
  uint64_t last_byte_ms_ = 0;
  uint8_t mouse_buttons_ = 0;
};

// The keystroke the BIOS gives for a printable or control character typed without Alt
// (ASCII 00h-7Fh; 7Fh and 08h are Backspace). Empty for Ctrl-\ (a break, not a key).
std::optional<KeyEvent> CharKey(uint8_t c);

}  // namespace term
