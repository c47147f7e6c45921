// The PC the user's terminal can be. Where the terminal can show the picture, a VGA with a
// VESA BIOS and a mouse: the program sets mode 6Ah through the VESA call. Where it cannot
// (standard output is no terminal, a terminal without colour), a VGA of no Super VGA family:
// the program finds no mode and ends at once, having written nothing.
#pragma once

#include "picshow/platform/svga_pc.h"
#include "terminal/capabilities.h"

namespace picshow {

PcModel TerminalPcModel(const term::TerminalAbilities& abilities);

}  // namespace picshow
