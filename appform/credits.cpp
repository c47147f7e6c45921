/*
 * Draws a table of coloured text pieces as one line while the palette is faded down, so the
 * writing itself stays unseen.
 */
#include "appform/credits.h"

#include <cstdint>
#include <string_view>

#include "appform/console/direct_console.h"
#include "appform/fades.h"
#include "appform/program_services.h"
#include "appform/text_helpers.h"

namespace appform {
namespace {

constexpr CodeLocation kAtCredits{0x0000, 0x05A4};

struct CreditsPiece {
  uint8_t background, foreground;
  std::string_view text;
  // Set on the last piece only, so all eight share one row.
  bool line_end;
};

constexpr CreditsPiece kCredits[] = {
    {0, 1, "ANS", false}, {0, 9, "i", false}, {0, 1, "/Code by ", false}, {0, 8, "[", false},
    {0, 7, "XK", false},  {0, 8, "/", false}, {0, 7, "zzQM", false},      {0, 8, "]", true},
};

}  // namespace

void ShowCredits() {
  // Must precede FadeOut, which counts down the WorkPalette filled here; 75 steps bring even a
  // full 63 to 0.
  SavePalette();
  FadeOut();
  ConClearScreen();
  for (const CreditsPiece& p : kCredits) {
    SetColors(p.background, p.foreground);
    if (p.line_end) {
      ConWriteLine(p.text);
    } else {
      ConWrite(p.text);
    }
    CheckIo(0, kAtCredits);
  }
  // The last piece leaves foreground 8 set.
  SetColors(0, 7);
  FadeIn();
  RestorePalette();
}

}  // namespace appform
