#include "appform/console/ansi_driver.h"

#include <algorithm>

#include "vga/colour.h"

namespace appform {
namespace {

constexpr int kParamLimit = 9999;

}  // namespace

AnsiDriver::AnsiDriver(TextPc& pc, AnsiDriverOptions options) : pc_(pc), options_(options) {}

void AnsiDriver::Install() {
  pc_.con_device = [this](const uint8_t* bytes, size_t n) { Write(bytes, n); };
}

uint8_t AnsiDriver::attribute() const {
  return static_cast<uint8_t>((bg_ << 4) | (intense_ ? 0x08 : 0x00) | fg_);
}

void AnsiDriver::Write(const uint8_t* bytes, size_t n) {
  for (size_t i = 0; i < n; ++i) Put(bytes[i]);
}

// The cursor is shared with the direct console, which may have moved it (or, in a
// broken caller, put it anywhere): keep it on the screen and forget a waiting wrap that
// no longer belongs to where the cursor is.
void AnsiDriver::SyncCursor() {
  pc_.cursor_col = std::clamp(pc_.cursor_col, 1, kColumns);
  pc_.cursor_row = std::clamp(pc_.cursor_row, 1, kRows);
  if (wrap_pending_ && (pc_.cursor_col != pending_col_ || pc_.cursor_row != pending_row_)) {
    wrap_pending_ = false;
  }
}

void AnsiDriver::Put(uint8_t byte) {
  SyncCursor();
  switch (state_) {
    case State::kText:
      break;
    case State::kEscape:
      if (byte == '[') {
        state_ = State::kCsi;
        private_marker_ = false;
        param_count_ = 0;
        param_started_ = false;
        std::fill(std::begin(params_), std::end(params_), 0);
        return;
      }
      // ESC followed by anything else is no sequence we know: drop the ESC and take the
      // byte as it comes.
      state_ = State::kText;
      break;
    case State::kCsi:
      if (byte >= '0' && byte <= '9') {
        if (param_count_ == 0) param_count_ = 1;
        if (param_count_ <= kMaxParams) {
          int& p = params_[param_count_ - 1];
          p = std::min(p * 10 + (byte - '0'), kParamLimit);
        }
        param_started_ = true;
        return;
      }
      if (byte == ';') {
        if (param_count_ == 0) param_count_ = 1;  // an empty first parameter
        if (param_count_ <= kMaxParams) ++param_count_;
        return;
      }
      if (byte == '?' && param_count_ == 0 && !param_started_) {
        private_marker_ = true;
        return;
      }
      if (byte >= 0x20 && byte <= 0x3F) return;  // other parameter and intermediate bytes
      if (byte >= 0x40 && byte <= 0x7E) {
        state_ = State::kText;
        Dispatch(byte);
        return;
      }
      // A control byte or a byte above 7Eh breaks the sequence off; the byte itself is
      // then taken as text.
      state_ = State::kText;
      break;
  }

  switch (byte) {
    case 0x1B:
      state_ = State::kEscape;
      return;
    case 0x0D:
      wrap_pending_ = false;
      pc_.cursor_col = 1;
      return;
    case 0x0A:
      wrap_pending_ = false;
      LineFeed();
      return;
    case 0x07:
      pc_.BiosBell();
      return;
    case 0x08:
      wrap_pending_ = false;
      if (pc_.cursor_col > 1) --pc_.cursor_col;
      return;
    default:
      Show(byte);
      return;
  }
}

void AnsiDriver::LineFeed() {
  if (pc_.cursor_row == kRows) {
    pc_.BiosScrollUp(attribute());
  } else {
    ++pc_.cursor_row;
  }
}

void AnsiDriver::Show(uint8_t ch) {
  if (wrap_pending_) {
    // The character that a deferred wrap waited for: wrap first, then write it.
    wrap_pending_ = false;
    pc_.cursor_col = 1;
    LineFeed();
  }
  pc_.At(pc_.cursor_col, pc_.cursor_row) = Cell{ch, attribute()};
  if (pc_.cursor_col < kColumns) {
    ++pc_.cursor_col;
    return;
  }
  if (!wrap_) return;  // wrap off: later characters overwrite column 80
  if (options_.deferred_wrap) {
    wrap_pending_ = true;
    pending_col_ = pc_.cursor_col;
    pending_row_ = pc_.cursor_row;
    return;
  }
  pc_.cursor_col = 1;
  LineFeed();
}

int AnsiDriver::Param(int i, int fallback) const {
  if (i >= param_count_ || i >= kMaxParams) return fallback;
  return params_[i] == 0 ? fallback : params_[i];
}

void AnsiDriver::Dispatch(uint8_t final_byte) {
  if (private_marker_) {
    // ESC[?7h and ESC[?7l switch the wrap at column 80; other modes are not ours.
    if ((final_byte == 'h' || final_byte == 'l') && param_count_ == 1 && params_[0] == 7) {
      wrap_ = final_byte == 'h';
      if (!wrap_) wrap_pending_ = false;
    }
    return;
  }
  switch (final_byte) {
    case 'H':
    case 'f':
      wrap_pending_ = false;
      pc_.cursor_row = std::clamp(Param(0, 1), 1, kRows);
      pc_.cursor_col = std::clamp(Param(1, 1), 1, kColumns);
      return;
    case 'C':
      wrap_pending_ = false;
      pc_.cursor_col = std::min(pc_.cursor_col + Param(0, 1), kColumns);
      return;
    case 'J':
      if (param_count_ == 1 && params_[0] == 2) {
        wrap_pending_ = false;
        pc_.ClearScreen(attribute());
        pc_.cursor_col = 1;
        pc_.cursor_row = 1;
      }
      return;
    case 's':
      saved_col_ = pc_.cursor_col;
      saved_row_ = pc_.cursor_row;
      saved_fg_ = fg_;
      saved_intense_ = intense_;
      saved_bg_ = bg_;
      return;
    case 'u':
      wrap_pending_ = false;
      pc_.cursor_col = saved_col_;
      pc_.cursor_row = saved_row_;
      if (options_.save_attribute) {
        fg_ = saved_fg_;
        intense_ = saved_intense_;
        bg_ = saved_bg_;
      }
      return;
    case 'm':
      SelectGraphicRendition();
      return;
    default:
      return;
  }
}

void AnsiDriver::SelectGraphicRendition() {
  const int count = std::max(1, std::min(param_count_, kMaxParams));  // ESC[m is ESC[0m
  for (int i = 0; i < count; ++i) {
    const int p = params_[i];
    if (p == 0) {
      fg_ = 7;
      bg_ = 0;
      intense_ = false;
    } else if (p == 1) {
      intense_ = true;
    } else if (p >= 30 && p <= 37) {
      fg_ = vga::PcColourFromEcma(static_cast<uint8_t>(p - 30));
    } else if (p >= 40 && p <= 47) {
      bg_ = vga::PcColourFromEcma(static_cast<uint8_t>(p - 40));
    }
  }
}

}  // namespace appform
