#include "terminal/terminfo.h"

// term.h defines macros named after every capability (columns, lines, ...): it is included
// here alone, where no other code can meet them.
#include <curses.h>
#include <term.h>

namespace terminfo {

Facts LookUp(const char* name, int fd) {
  Facts facts;
  if (name == nullptr || *name == '\0') return facts;
  // With an error slot, setupterm reports a missing entry there instead of printing.
  int error = 0;
  TERMINAL* previous = set_curterm(nullptr);
  if (setupterm(name, fd, &error) == OK) {
    facts.found = true;
    const int colours = tigetnum(const_cast<char*>("colors"));
    facts.colours = colours >= 0 ? colours : -1;
    const char* sync = tigetstr(const_cast<char*>("Sync"));
    facts.sync = sync != nullptr && sync != reinterpret_cast<char*>(-1);
    const char* cup = tigetstr(const_cast<char*>("cup"));
    facts.cursor_addressing = cup != nullptr && cup != reinterpret_cast<char*>(-1);
    facts.back_colour_erase = tigetflag(const_cast<char*>("bce")) > 0;
    del_curterm(cur_term);
  }
  set_curterm(previous);
  return facts;
}

}  // namespace terminfo
