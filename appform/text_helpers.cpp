#include "appform/text_helpers.h"

#include <string_view>

#include "appform/console/direct_console.h"
#include "appform/console/text_pc.h"
#include "appform/fades.h"
#include "appform/program_flow.h"

namespace appform {
namespace {

constexpr CodeLocation kAtCredits{0x0000, 0x05A4};

struct CreditsPiece {
  uint8_t background, foreground;
  std::string_view text;
  bool line_end;
};

constexpr CreditsPiece kCredits[] = {
    {0, 1, "ANS", false}, {0, 9, "i", false}, {0, 1, "/Code by ", false}, {0, 8, "[", false},
    {0, 7, "XK", false},  {0, 8, "/", false}, {0, 7, "zzQM", false},      {0, 8, "]", true},
};

}  // namespace

void CursorOff() { CurrentPc().BiosSetCursorShape(0x20, 0x00); }

void CursorOn() { CurrentPc().BiosSetCursorShape(0x06, 0x07); }

void SetColors(uint8_t background, uint8_t foreground) {
  uint8_t& attr = ConsoleAttribute();
  attr = static_cast<uint8_t>((attr & 0x8F) | ((background & 0x07) << 4));
  if ((foreground & 0xF0) != 0) foreground = static_cast<uint8_t>((foreground & 0x0F) | 0x80);
  attr = static_cast<uint8_t>((attr & 0x70) | foreground);
}

void ShowCredits() {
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
  SetColors(0, 7);
  FadeIn();
  RestorePalette();
}

}  // namespace appform
