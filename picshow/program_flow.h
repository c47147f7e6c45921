// picshow's main sequence: set the 800 x 600 16-colour mode, draw the embedded picture
// with its own colours while the display is blanked, show it, wait for a key or a mouse
// button, return to text mode. The exit code is 0 on every path.
#pragma once

#include <cstdint>
#include <span>

namespace picshow {

// Runs the program, as one run (ProgramRun) with state of its own, on the PC bound with
// BindPc, over the given program data.
int RunPicshow(std::span<const uint8_t> data_image);

// The same over the program's own DataImage.
int RunPicshow();

// The same showing pcx, a PCX file of the user's own, in place of the embedded picture:
// its colours and pixels go to the display exactly as the embedded picture's do.
int RunPicshowPicture(std::span<const uint8_t> pcx);

}  // namespace picshow
