// The web build's terminfo: the page's terminal is xterm.js, known in advance, so no
// terminfo database is needed.
#include <string_view>

#include "terminal/terminfo.h"

namespace terminfo {

// xterm.js is an xterm-256color terminal that places the cursor anywhere and, as xterm does,
// erases in the background colour last set; what else it can do (truecolor from COLORTERM,
// synchronized output) the environment and the probe say.
Facts LookUp(const char* term, int) {
  const std::string_view name(term);
  const bool xterm = name.starts_with("xterm");
  return {.found = xterm,
          .colours = xterm ? 256 : -1,
          .sync = false,
          .cursor_addressing = xterm,
          .back_colour_erase = xterm};
}

}  // namespace terminfo
