// The console device's ANSI driver: interprets the byte stream that DOS writes to "con"
// and draws it into the text PC's cells at the shared hardware cursor.
//
// Understood: CR, LF (scrolls on row 25), BEL, BS, ESC[?7h / ESC[?7l (wrap on/off),
// ESC[2J, ESC[r;cH and ESC[r;cf, ESC[nC, ESC[s, ESC[u and ESC[p;...;pm with the
// parameters 0, 1, 30-37 and 40-47. Every other sequence is parsed to its end and
// dropped; every other byte shows as its code page 437 glyph. Whatever the stream,
// the cursor stays on the 80 x 25 screen.
#pragma once

#include <cstddef>
#include <cstdint>

#include "appform/console/text_pc.h"

namespace appform {

// Behaviours in which real ANSI drivers differ; both screens must look the same on each.
struct AnsiDriverOptions {
  // The cursor waits in column 80 after a character written there and wraps only when
  // the next printable character comes (a terminal's way) instead of at once.
  bool deferred_wrap = false;
  // ESC[s remembers the current attribute along with the position, ESC[u restores both.
  bool save_attribute = false;
};

class AnsiDriver {
 public:
  explicit AnsiDriver(TextPc& pc, AnsiDriverOptions options = {});
  AnsiDriver(const AnsiDriver&) = delete;
  AnsiDriver& operator=(const AnsiDriver&) = delete;

  // Makes this driver the console device of pc: DOS writes to "con" arrive in Write.
  // The driver must outlive every such write.
  void Install();

  void Write(const uint8_t* bytes, size_t n);
  void Put(uint8_t byte);

  // The current attribute as a text-mode attribute byte (intensity is bit 3).
  uint8_t attribute() const;
  bool wrap() const { return wrap_; }
  int saved_col() const { return saved_col_; }
  int saved_row() const { return saved_row_; }

 private:
  enum class State : uint8_t { kText, kEscape, kCsi };
  static constexpr int kMaxParams = 16;

  void Show(uint8_t ch);
  void LineFeed();
  void Dispatch(uint8_t final_byte);
  void SelectGraphicRendition();
  int Param(int i, int fallback) const;
  void SyncCursor();

  TextPc& pc_;
  AnsiDriverOptions options_;
  State state_ = State::kText;
  bool private_marker_ = false;
  int params_[kMaxParams] = {};
  int param_count_ = 0;
  bool param_started_ = false;

  // Attribute: base foreground 0-7, intensity, background 0-7.
  uint8_t fg_ = 7;
  bool intense_ = false;
  uint8_t bg_ = 0;
  bool wrap_ = true;
  int saved_col_ = 1;
  int saved_row_ = 1;
  uint8_t saved_fg_ = 7;
  bool saved_intense_ = false;
  uint8_t saved_bg_ = 0;
  // Deferred wrap: a character went into column 80 at this position and the wrap waits.
  bool wrap_pending_ = false;
  int pending_col_ = 0;
  int pending_row_ = 0;
};

}  // namespace appform
