// The terminal device a program takes where it is given no other: the tty on its descriptors;
// in the web build (ZZQM_BROWSER_TERMINAL) the page's terminal, taken with the same options.
#pragma once

#include "terminal/tty.h"
#ifdef ZZQM_BROWSER_TERMINAL
#include "terminal/browser_terminal.h"
#endif

namespace term {

#ifdef ZZQM_BROWSER_TERMINAL
using ProgramTerminal = BrowserTerminal;
#else
using ProgramTerminal = Tty;
#endif

}  // namespace term
