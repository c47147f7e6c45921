// appform's PC, the same for every host: the text-mode PC with DOS's console device
// "con" and its ANSI driver, as the screens expect it, and DOS standard output going
// where the host says; and where the shell's prompt goes after the program's final screen.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "appform/console/ansi_driver.h"
#include "appform/console/text_pc.h"
#include "vga/glyphs.h"

namespace appform {

class AppformPc {
 public:
  // stdout_sink receives what the program writes to DOS standard output (the "Runtime
  // error " report). Without one, standard output is the screen: the text goes to the
  // console device at the cursor, as DOS shows it.
  AppformPc(Clock& clock, Host& host, std::function<void(const std::string&)> stdout_sink = {})
      : pc(clock, host), ansi_(pc) {
    ansi_.Install();
    if (stdout_sink) {
      pc.stdout_sink = std::move(stdout_sink);
    } else {
      pc.stdout_sink = [this](const std::string& text) {
        if (pc.con_device)
          pc.con_device(reinterpret_cast<const uint8_t*>(text.data()), text.size());
      };
    }
  }
  AppformPc(const AppformPc&) = delete;
  AppformPc& operator=(const AppformPc&) = delete;

  TextPc pc;

 private:
  AnsiDriver ansi_;
};

// Where the shell's prompt goes once the program has ended, for the final screen to stay
// as it is: the first row below every non-blank row of the screen and not above the
// cursor's row (the cursor's own row when it stands in column 1, else the row after it).
// kRows + 1 means below the screen. A blank cell shows no glyph on a black background.
inline int FinalRow(const TextPc& pc) {
  auto blank = [](Cell c) { return vga::IsBlankGlyph(c.ch) && (c.attr & 0x70) == 0; };
  const int lowest = pc.cursor_col == 1 ? pc.cursor_row : pc.cursor_row + 1;
  for (int r = kRows; r >= lowest; --r) {
    for (int c = 1; c <= kColumns; ++c) {
      if (!blank(pc.At(c, r))) return r + 1;
    }
  }
  return lowest;
}

}  // namespace appform
