// Developer's viewer: draws a screen on a fresh emulated PC through the console device
// and its ANSI driver, then prints the PC's 80 x 25 cells with their colours.
//
//   appform_showscreen logo|form|review [--ppm]
//
// Without --ppm the output is an ANSI stream for a UTF-8 terminal (cat it, or page it
// with less -R); with --ppm it is a 640 x 400 picture (8 x 16 cells) for an image viewer.
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "appform/application_record.h"
#include "appform/console/ansi_driver.h"
#include "appform/console/direct_console.h"
#include "appform/console/text_pc.h"
#include "appform/program_run.h"
#include "appform/review_display.h"
#include "appform/screens/ansi_screen.h"
#include "terminal/renderer.h"
#include "terminal/sequences.h"
#include "vga/cp437.h"

namespace {

using namespace appform;

class NullHost final : public Host {
 public:
  void Wait(TextPc&, std::optional<uint64_t>) override {}
};

// The colour a text colour shows in: attribute palette, then the DAC (6 bits to 8).
void Rgb(const TextPc& pc, int colour, int rgb[3]) {
  const vga::Rgb c = pc.ScreenColours()[static_cast<size_t>(colour)];
  rgb[0] = c.r;
  rgb[1] = c.g;
  rgb[2] = c.b;
}

void PrintAnsi(const TextPc& pc) {
  for (int row = 1; row <= kRows; ++row) {
    for (int col = 1; col <= kColumns; ++col) {
      const Cell& c = pc.At(col, row);
      int fg[3], bg[3];
      Rgb(pc, c.attr & 0x0F, fg);
      Rgb(pc, (c.attr >> 4) & 0x07, bg);
      const std::string_view glyph = vga::Cp437Utf8(c.ch);
      std::printf("%.*s38;2;%d;%d;%d;48;2;%d;%d;%d%c%.*s", static_cast<int>(term::seq::kCsi.size()),
                  term::seq::kCsi.data(), fg[0], fg[1], fg[2], bg[0], bg[1], bg[2],
                  term::seq::kSgrFinal, static_cast<int>(glyph.size()), glyph.data());
    }
    std::printf("%.*s\n", static_cast<int>(term::seq::kSgrReset.size()),
                term::seq::kSgrReset.data());
  }
}

// Block graphics drawn as shapes; text drawn as a small block of its colour.
bool Lit(uint8_t ch, int x, int y) {
  switch (ch) {
    case 0x20:
      return false;
    case 0xDB:
      return true;
    case 0xDF:
      return y < 8;
    case 0xDC:
      return y >= 8;
    case 0xDD:
      return x < 4;
    case 0xDE:
      return x >= 4;
    case 0xB0:
      return (x + 2 * y) % 4 == 0;
    case 0xB1:
      return (x + y) % 2 == 0;
    case 0xB2:
      return (x + 2 * y) % 4 != 0;
    case 0xB3:
      return x == 3 || x == 4;
    case 0xC4:
      return y == 7 || y == 8;
    case 0xBF:
      return ((x == 3 || x == 4) && y >= 7) || ((y == 7 || y == 8) && x <= 4);
    default:
      return y >= 4 && y < 13 && x >= 1 && x < 7;
  }
}

void PrintPpm(const TextPc& pc) {
  std::printf("P6\n%d %d\n255\n", kColumns * 8, kRows * 16);
  for (int py = 0; py < kRows * 16; ++py) {
    for (int px = 0; px < kColumns * 8; ++px) {
      const Cell& c = pc.At(px / 8 + 1, py / 16 + 1);
      int rgb[3];
      Rgb(pc, Lit(c.ch, px % 8, py % 16) ? (c.attr & 0x0F) : ((c.attr >> 4) & 0x07), rgb);
      for (int v : rgb) std::putchar(v);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::string what = argc > 1 ? argv[1] : "";
  const bool ppm = argc > 2 && std::strcmp(argv[2], "--ppm") == 0;
  if (what != "logo" && what != "form" && what != "review") {
    std::fprintf(stderr, "usage: appform_showscreen logo|form|review [--ppm]\n");
    return 2;
  }
  VirtualClock clock;
  NullHost host;
  TextPc pc(clock, host);
  AnsiDriver driver(pc);
  driver.Install();
  ProgramRun run(pc);
  try {
    ConStartUp();
    WriteAnsiScreen(what == "logo" ? LogoScreen : FormScreen);
    if (what == "review") {
      ApplicationRecord& r = TheApplicationRecord();
      r.Name = "Dana Kowalczyk";
      r.Handle = "Quill";
      r.Phone = "(503) 555-0142";
      r.CityState = "Portland, OR";
      r.Music = "tracker modules, S3M";
      r.Graphix = "ANSi, some VGA pixel";
      r.HqMember = "Yes";
      r.CpuSpeed = "486DX2/66";
      r.ModemBps = "USR Sportster 14400";
      r.Employment = "student";
      r.OwnBbs = "no";
      r.WorkPerMonth = "two or three screens";
      r.WhyAccepted1 = "I have been drawing in ANSi for two";
      r.WhyAccepted2 = "years; I want a crew to release with.";
      ShowApplication();
    }
  } catch (const ProgramExit& e) {
    std::fprintf(stderr, "the screen ended the program with code %d\n", e.code);
    return 1;
  }
  if (ppm) {
    PrintPpm(pc);
  } else {
    PrintAnsi(pc);
  }
  return 0;
}
