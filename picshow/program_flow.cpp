#include "picshow/program_flow.h"

#include <optional>

#include "picshow/find_picture.h"
#include "picshow/key_mouse_wait.h"
#include "picshow/pcx_planar.h"
#include "picshow/platform/pc_bus.h"
#include "picshow/svga_setup.h"
#include "picshow/text_mode_return.h"

namespace picshow {
namespace {

// All of the program's state starts clean on every run.
void ResetProgramState() {
  SvgaFamily = 0;
  MousePresent = 0;
  PrimaryAdapter = {};
  SecondaryAdapter = {};
}

void ShowPicture(std::span<const uint8_t> data_image) {
  if (SetSvgaMode() == 0) return;  // no way to show the picture: the screen stays as found
  DisplayOff();
  if (const std::optional<uint16_t> start = FindPicture(data_image)) {
    const std::span<const uint8_t> picture =
        *start < data_image.size() ? data_image.subspan(*start) : std::span<const uint8_t>{};
    for (uint8_t c = 0; c < 16; ++c) SetPaletteRegister(c, c);
    // The header's 16 colours are 8-bit; the DAC takes 6 bits.
    auto colour = [&](size_t i) -> uint8_t { return i < picture.size() ? picture[i] / 4 : 0; };
    for (uint8_t c = 0; c < 16; ++c) {
      const size_t at = 16 + 3u * c;
      SetDacRegister(c, colour(at), colour(at + 1), colour(at + 2));
    }
    DrawPcxPlanar(picture, 0);
  }
  DisplayOn();
  WaitKeyOrButton();
  SetTextMode();
}

}  // namespace

int RunPicshow(std::span<const uint8_t> data_image) {
  ResetProgramState();
  try {
    ShowPicture(data_image);
  } catch (const ProgramExit&) {
    // The PC's input ended while the program waited; picshow ends as always, with 0.
  }
  return 0;
}

}  // namespace picshow
