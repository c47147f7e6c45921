/*
 * Emulates a DOS text console on the PC of the innermost PcRun, whose ConsoleState holds the
 * attribute, a waiting scan code and the line buffer. Output passes byte by byte through Put,
 * which draws into the cells and moves the cursor; ConReadLine echoes the same way. A break
 * request stays a flag until ConCheckBreak ends the program. Echo and screen clearing do not test
 * it, but ConWrite and each fresh key read do.
 */
#include "appform/console/direct_console.h"

#include <algorithm>
#include <array>
#include <optional>
#include <stdexcept>
#include <tuple>

namespace appform {

namespace {

PcRun* current_run = nullptr;

PcRun& CurrentRun() {
  if (current_run == nullptr) throw std::logic_error("appform: no PC is running the program");
  return *current_run;
}

ConsoleState& Console() { return CurrentRun().console; }

constexpr size_t kMaxLine = std::tuple_size_v<decltype(ConsoleState::line_buffer)> - 2;

void LineDown(TextPc& pc) {
  if (pc.cursor_row < kRows) {
    ++pc.cursor_row;
    return;
  }
  pc.BiosScrollUp(Console().attribute);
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
      pc.At(pc.cursor_col, pc.cursor_row) = Cell{b, Console().attribute};
      // The wrap is immediate: a character at column 80 of row 25 scrolls the screen before
      // anything else is written.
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

// previous_ takes the outer run before the body replaces the pointer, which lets the destructor
// restore it.
PcRun::PcRun(TextPc& pc) : pc(pc), previous_(current_run) { current_run = this; }

PcRun::~PcRun() { current_run = previous_; }

TextPc& CurrentPc() { return CurrentRun().pc; }

void ConStartUp() {
  TextPc& pc = CurrentPc();
  if (!IsTextMode(pc.BiosGetMode())) pc.BiosSetMode(3);
  Console().attribute = pc.BiosReadCell().attr & 0x7F;
  pc.break_request = false;
}

uint8_t& ConsoleAttribute() { return Console().attribute; }

void ConCheckBreak() {
  TextPc& pc = CurrentPc();
  if (!pc.break_request) return;
  // The request is cleared before the output, and PutAll does not test for a break, so acting on
  // one request cannot re-enter this function.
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
  pc.ClearScreen(Console().attribute);
  pc.cursor_col = 1;
  pc.cursor_row = 1;
}

void ConSetCursor(int col, int row) { CurrentPc().BiosSetCursorPos(col, row); }

uint8_t ConReadKey() {
  std::optional<uint8_t>& pending_scan = Console().pending_scan;
  if (pending_scan) {
    const uint8_t scan = *pending_scan;
    pending_scan.reset();
    return scan;
  }
  const Keystroke k = CurrentPc().ReadKey();
  uint8_t result = k.ch;
  // Tested before the extended-key case, which would otherwise leave a scan code of 0 waiting for
  // the next call.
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
  ConsoleState& console = Console();
  auto& line_buffer = console.line_buffer;
  size_t len = 0;
  // Ctrl-D may retype what the buffer holds up to the furthest point reached: the
  // previous line with its line end, or further when this line was longer and erased.
  size_t furthest = console.previous_line_end;
  auto append = [&](uint8_t c) {
    line_buffer[len++] = c;
    furthest = std::max(furthest, len);
    Put(pc, c);
  };
  auto erase_one = [&] {
    // Only the length shrinks; the byte stays in line_buffer, so Ctrl-D can bring an erased
    // character back.
    --len;
    PutAll(pc, "\b \b");
  };
  auto retype_one = [&] {
    // The test for control bytes stops at the old line end. After "abc", previous_line_end is 5
    // with CR at index 3, so Ctrl-F on an empty line retypes three characters and stops.
    if (len >= furthest || len >= kMaxLine || line_buffer[len] < 0x20) return false;
    append(line_buffer[len]);
    return true;
  };
  while (true) {
    // Drops the scan half of an extended key, which would otherwise be taken as typed text: F1
    // gives 0, ignored below, then 3Bh, which is a semicolon.
    console.pending_scan.reset();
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
        console.previous_line_end = len + 2;
        PutAll(pc, "\r\n");
        return std::string(line_buffer.begin(), line_buffer.begin() + static_cast<ptrdiff_t>(len));
      default:
        if (key >= 0x20 && len < kMaxLine) append(key);
        break;
    }
  }
}

}  // namespace appform
