// The direct console: writes straight into text memory at the hardware cursor in the
// console attribute, reads keys from the BIOS keyboard buffer, and acts on a Ctrl-Break
// request at its next write or key read. It interprets no escape sequences.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "appform/console/text_pc.h"

namespace appform {

// What the console keeps from one call to the next during a run of a program.
struct ConsoleState {
  uint8_t attribute = 0x07;             // bits 0-3 foreground, 4-6 background, 7 blink
  std::optional<uint8_t> pending_scan;  // second half of an extended key
  // The line input's buffer: one for the whole run. Enter leaves the line and its CR LF in
  // it, and the next line is typed over those bytes, which is what lets Ctrl-D and Ctrl-F
  // retype the previous answer. A line holds at most 126 characters, leaving room for the
  // line end.
  std::array<uint8_t, 128> line_buffer{};
  size_t previous_line_end = 0;  // the previous line's length with its two line-end bytes
};

// One run of a program on pc. While it lives, pc is the PC the program's procedures reach
// (CurrentPc), as a DOS program reaches its hardware directly, and the console has a state
// of its own, fresh at the start; the run that was current before it is current again
// after it. Runs nest; each ends before the one it was started in.
class PcRun {
 public:
  explicit PcRun(TextPc& pc);
  ~PcRun();
  PcRun(const PcRun&) = delete;
  PcRun& operator=(const PcRun&) = delete;

  TextPc& pc;
  ConsoleState console;

 private:
  PcRun* previous_;
};

// The current run's PC; outside a run, a std::logic_error.
TextPc& CurrentPc();

// Start-up of the console on the current PC: switches a graphics mode to text mode 3,
// takes the console attribute from the cell under the cursor with blink cleared, and
// clears the break request.
void ConStartUp();

// The console attribute: bits 0-3 foreground, 4-6 background, 7 blink.
uint8_t& ConsoleAttribute();

// Writes each byte at the cursor. 07h rings the bell, 08h moves one column left (not past
// column 1), 0Ah one row down, 0Dh to column 1; every other byte is shown. A character
// in column 80 moves the cursor to column 1 of the next row; moving down from row 25
// scrolls the screen up with a blank bottom row in the console attribute. Then the break
// request is tested.
void ConWrite(std::string_view text);
// ConWrite of the text, then ConWrite of 0Dh 0Ah: a pending break acts after the text.
void ConWriteLine(std::string_view text);
void ConClearScreen();                // blanks in the console attribute, cursor home
void ConSetCursor(int col, int row);  // off the 80 x 25 screen: ignored

// One key: its character code, or 0 for an extended key whose scan code the next call
// gives; Ctrl-Break gives 3. Then the break request is tested.
uint8_t ConReadKey();

// One line with echo, without its line end: 0 to 126 characters.
std::string ConReadLine();

// Acts on a pending Ctrl-Break request: empties the keyboard buffer, writes "^C" and a
// line end at the cursor and ends the program with exit code 255.
void ConCheckBreak();

}  // namespace appform
