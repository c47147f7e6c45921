#include "picshow/program_flow.h"

#include <optional>

#include "picshow/find_picture.h"
#include "picshow/key_mouse_wait.h"
#include "picshow/pcx_planar.h"
#include "picshow/platform/pc_bus.h"
#include "picshow/program_run.h"
#include "picshow/svga_setup.h"
#include "picshow/text_mode_return.h"

namespace picshow {
namespace {

// The picture's 16 colours from its header, then its pixels, while the display is blank.
void DrawPicture(std::span<const uint8_t> picture) {
  for (uint8_t c = 0; c < 16; ++c) SetPaletteRegister(c, c);
  // The header's 16 colours are 8-bit; the DAC takes 6 bits.
  auto colour = [&](size_t i) -> uint8_t { return i < picture.size() ? picture[i] / 4 : 0; };
  for (uint8_t c = 0; c < 16; ++c) {
    const size_t at = 16 + 3u * c;
    SetDacRegister(c, colour(at), colour(at + 1), colour(at + 2));
  }
  DrawPcxPlanar(picture, 0);
}

// data_image is searched for the embedded picture; a picture given itself is drawn as is.
void ShowPicture(std::span<const uint8_t> data_image, bool given) {
  if (SetSvgaMode() == 0) return;  // no way to show the picture: the screen stays as found
  DisplayOff();
  if (given) {
    DrawPicture(data_image);
  } else if (const std::optional<uint16_t> start = FindPicture(data_image)) {
    DrawPicture(*start < data_image.size() ? data_image.subspan(*start)
                                           : std::span<const uint8_t>{});
  }
  DisplayOn();
  WaitKeyOrButton();
  SetTextMode();
}

int Run(std::span<const uint8_t> data, bool given) {
  ProgramRun run;  // the program's state, fresh for this run
  try {
    ShowPicture(data, given);
  } catch (const ProgramExit&) {
    // The PC's input ended while the program waited; picshow ends as always, with 0.
  }
  return 0;
}

}  // namespace

int RunPicshow(std::span<const uint8_t> data_image) { return Run(data_image, false); }

int RunPicshowPicture(std::span<const uint8_t> pcx) { return Run(pcx, true); }

}  // namespace picshow
