#include "appform/console/direct_console.h"

#include <algorithm>
#include <array>
#include <optional>

namespace appform {

namespace {

// Program-wide console state, set by ConStartUp.
uint8_t console_attribute = 0x07;
std::optional<uint8_t> pending_scan;  // second half of an extended key

// The line input's buffer: one for the whole run. Enter leaves the line and its CR LF in
// it, and the next line is typed over those bytes, which is what lets Ctrl-D and Ctrl-F
// retype the previous answer. A line holds at most 126 characters, leaving room for the
// line end.
constexpr size_t kLineBufferSize = 128;
constexpr size_t kMaxLine = kLineBufferSize - 2;
std::array<uint8_t, kLineBufferSize> line_buffer{};
size_t previous_line_end = 0;  // the previous line's length with its two line-end bytes

bool IsTextMode(uint8_t mode) { return mode <= 3 || mode == 7; }

void LineDown(TextPc& pc) {
  if (pc.cursor_row < kRows) {
    ++pc.cursor_row;
    return;
  }
  pc.BiosScrollUp(console_attribute);
}

// One byte through the console, without the break test.
void Put(TextPc& pc, uint8_t b) {
  pc.cursor_col = std::clamp(pc.cursor_col, 1, kColumns);
  pc.cursor_row = std::clamp(pc.cursor_row, 1, kRows);
  switch (b) {
    case 0x07:
      pc.BiosBell();
      break;
    case 0x08:
      if (pc.cursor_col > 1) --pc.cursor_col;
      break;
    case 0x0A:
      LineDown(pc);
      break;
    case 0x0D:
      pc.cursor_col = 1;
      break;
    default:
      pc.At(pc.cursor_col, pc.cursor_row) = Cell{b, console_attribute};
      if (++pc.cursor_col > kColumns) {
        pc.cursor_col = 1;
        LineDown(pc);
      }
      break;
  }
}

void PutAll(TextPc& pc, std::string_view text) {
  for (char c : text) Put(pc, static_cast<uint8_t>(c));
}

}  // namespace

void ConStartUp(TextPc& pc) {
  SetCurrentPc(&pc);
  if (!IsTextMode(pc.BiosGetMode())) pc.BiosSetMode(3);
  console_attribute = pc.BiosReadCell().attr & 0x7F;
  pc.break_request = false;
  pending_scan.reset();
  line_buffer.fill(0);
  previous_line_end = 0;
}

uint8_t& ConsoleAttribute() { return console_attribute; }

void ConCheckBreak() {
  TextPc& pc = CurrentPc();
  if (!pc.break_request) return;
  pc.break_request = false;
  pc.key_buffer.clear();
  PutAll(pc, "^C\r\n");
  pc.Exit(255);
}

void ConWrite(std::string_view text) {
  PutAll(CurrentPc(), text);
  ConCheckBreak();
}

void ConWriteLine(std::string_view text) {
  // Two writes, as the runtime makes them: a pending break shows "^C" right after the text.
  ConWrite(text);
  ConWrite("\r\n");
}

void ConClearScreen() {
  TextPc& pc = CurrentPc();
  pc.ClearScreen(console_attribute);
  pc.cursor_col = 1;
  pc.cursor_row = 1;
}

void ConSetCursor(int col, int row) { CurrentPc().BiosSetCursorPos(col, row); }

uint8_t ConReadKey() {
  if (pending_scan) {
    const uint8_t scan = *pending_scan;
    pending_scan.reset();
    return scan;
  }
  const Keystroke k = CurrentPc().ReadKey();
  uint8_t result = k.ch;
  if (k.ch == 0 && k.scan == 0) {
    result = 3;  // the 0000h that Ctrl-Break leaves in the buffer
  } else if (k.ch == 0) {
    pending_scan = k.scan;
  }
  ConCheckBreak();
  return result;
}

std::string ConReadLine() {
  TextPc& pc = CurrentPc();
  size_t len = 0;
  // Ctrl-D may retype what the buffer holds up to the furthest point reached: the
  // previous line with its line end, or further when this line was longer and erased.
  size_t furthest = previous_line_end;
  auto append = [&](uint8_t c) {
    line_buffer[len++] = c;
    furthest = std::max(furthest, len);
    Put(pc, c);
  };
  auto erase_one = [&] {
    --len;
    PutAll(pc, "\b \b");
  };
  auto retype_one = [&] {
    if (len >= furthest || len >= kMaxLine || line_buffer[len] < 0x20) return false;
    append(line_buffer[len]);
    return true;
  };
  while (true) {
    pending_scan.reset();
    const uint8_t key = ConReadKey();
    switch (key) {
      case 0x08:  // Backspace
      case 0x13:  // Ctrl-S
        if (len > 0) erase_one();
        break;
      case 0x1B:  // Esc
      case 0x01:  // Ctrl-A
        while (len > 0) erase_one();
        break;
      case 0x04:  // Ctrl-D
        retype_one();
        break;
      case 0x06:  // Ctrl-F
        while (retype_one()) {
        }
        break;
      case 0x0D:  // Enter
        line_buffer[len] = 0x0D;
        line_buffer[len + 1] = 0x0A;
        previous_line_end = len + 2;
        PutAll(pc, "\r\n");
        return std::string(line_buffer.begin(), line_buffer.begin() + static_cast<ptrdiff_t>(len));
      default:
        if (key >= 0x20 && len < kMaxLine) append(key);
        break;
    }
  }
}

}  // namespace appform
