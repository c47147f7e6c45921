// picshow: shows its embedded picture and ends with exit code 0.
#include "picshow/platform/pc_bus.h"
#include "picshow/program_flow.h"

namespace {

// The PC whose display picshow uses. Until the terminal's own display is wired in, it is a
// VGA of no Super VGA family: it offers no 800 x 600 16-colour mode, so the program finds
// no way to show the picture and ends at once, leaving the screen as it was.
picshow::PcModel HostDisplay() { return picshow::PlainVga(); }

}  // namespace

int main() {
  picshow::SvgaPc pc(HostDisplay());
  picshow::BindPc bind(pc);
  return picshow::RunPicshow();
}
