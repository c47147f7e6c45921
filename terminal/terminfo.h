#pragma once
// The facts the capability decision takes from the system's terminfo database.
//
// Outside namespace term: the terminfo library's header declares a struct of that name, so
// the one file that includes it cannot see the namespace.

namespace terminfo {

struct Facts {
  bool found = false;              // TERM has an entry
  int colours = -1;                // `colors`; -1 when the entry has none
  bool sync = false;               // the extended `Sync` capability (synchronized output)
  bool cursor_addressing = false;  // `cup`: the terminal can put the cursor anywhere
  // `bce`: an erase fills with the background colour last set, not the default one.
  bool back_colour_erase = false;
};

// Looks TERM up through the terminfo library; `fd` is the terminal the entry is for.
Facts LookUp(const char* term, int fd);

}  // namespace terminfo
