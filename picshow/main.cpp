// picshow: shows its embedded picture and ends with exit code 0.
#include "picshow/program_flow.h"
#include "picshow/terminal_display.h"

// The PC whose display picshow uses is the user's terminal: a VGA with a VESA BIOS and a
// mouse where the terminal can show the picture, a VGA of no Super VGA family (no mode, so
// the program ends at once) where it cannot.
int main() {
  return picshow::RunOnTerminal([] { return picshow::RunPicshow(); });
}
