#include "terminal/renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "terminal/tty.h"
#include "vga/cp437.h"
#include "vga/glyphs.h"

namespace term {

using vga::Cp437Utf8;
using vga::IsBlankGlyph;

namespace {

constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kGrey{170, 170, 170};
constexpr Rgb kRed{170, 0, 0};
constexpr Rgb kWhite{255, 255, 255};

struct Screen {
  static constexpr int kCols = 4, kRows = 2;
  std::vector<RenderCell> cells =
      std::vector<RenderCell>(kCols * kRows, RenderCell{0x20, kGrey, kBlack, false});
  RenderCell& At(int col, int row) {
    return cells[static_cast<size_t>((row - 1) * kCols + col - 1)];
  }
};

std::string Draw(Renderer& r, const Screen& s, CursorState cur = {1, 1, true}) {
  std::string out;
  r.Frame(s.cells, cur, out);
  return out;
}

TEST(Renderer, FirstFrameClearsAndDrawsEverything) {
  Screen s;
  s.At(1, 1) = {'H', kWhite, kRed, false};
  s.At(2, 1) = {'i', kWhite, kRed, false};
  Renderer r(Screen::kCols, Screen::kRows, ColourMode::kTrueColour);
  EXPECT_EQ(Draw(r, s),
            "\x1b[?2026h\x1b[0m\x1b[H\x1b[2J"
            "\x1b[38;2;255;255;255;48;2;170;0;0mHi\x1b[48;2;0;0;0m  "
            "\r\n    "
            "\x1b[H\x1b[?25h\x1b[?2026l");
}

TEST(Renderer, LaterFramesSendOnlyChanges) {
  Screen s;
  Renderer r(Screen::kCols, Screen::kRows, ColourMode::kTrueColour);
  Draw(r, s);
  EXPECT_EQ(Draw(r, s), "") << "nothing changed: nothing written";

  s.At(3, 2) = {'x', kGrey, kBlack, false};
  // The blanks beside a new glyph are sent again after it: their backgrounds cover what
  // an outline font's glyph paints beyond its cell.
  EXPECT_EQ(Draw(r, s),
            "\x1b[?2026h\x1b[2;3H\x1b[38;2;170;170;170mx\x1b[2D \x1b[C \x1b[H\x1b[?2026l");

  // A blank's foreground cannot be seen; changing it sends nothing.
  s.At(1, 2).fg = kRed;
  EXPECT_EQ(Draw(r, s), "");

  // Blink is SGR 5 and off again with 25; cursor hidden and moved.
  s.At(4, 1) = {'b', kGrey, kBlack, true};
  // (Three blanks already black on black are cheaper written again than stepped over.)
  EXPECT_EQ(Draw(r, s, {2, 2, false}),
            "\x1b[?2026h   \x1b[5mb\x1b[1;3H\x1b[25m \x1b[?25l\x1b[?2026l");
  // A glyph that only changes its look spills over as before: its blank neighbours stay.
  s.At(4, 1).blink = false;
  EXPECT_EQ(Draw(r, s, {2, 2, false}), "\x1b[?2026hb\x1b[?2026l");
  EXPECT_EQ(Draw(r, s, {2, 2, true}), "\x1b[?2026h\r\n\x1b[C\x1b[?25h\x1b[?2026l");

  // A repaint on request (resize) draws it all again.
  r.Invalidate();
  EXPECT_NE(Draw(r, s, {2, 2, true}).find("\x1b[2J"), std::string::npos);
}

// No byte of a cell ever reaches the terminal raw: a screen holding every byte, ESC and
// the C1 range included, yields no control byte other than the renderer's own ESC of
// its sequences.
TEST(Renderer, CellBytesNeverFormSequences) {
  std::vector<RenderCell> cells(256);
  for (int b = 0; b < 256; ++b)
    cells[static_cast<size_t>(b)] = {static_cast<uint8_t>(b), kGrey, kBlack, false};
  Renderer r(16, 16, ColourMode::kTrueColour);
  std::string out;
  r.Frame(cells, {1, 1, true}, out);
  std::string stripped;
  for (size_t i = 0; i < out.size(); ++i) {
    if (out[i] == '\r' && out[i + 1] == '\n') {  // the renderer's own move to the next row
      ++i;
      continue;
    }
    if (out[i] == '\x1b') {
      ASSERT_EQ(out[i + 1], '[');
      i += 2;
      while (i < out.size() && !(out[i] >= 0x40 && out[i] <= 0x7E)) ++i;
      continue;
    }
    stripped += out[i];
  }
  std::string want;
  for (int b = 0; b < 256; ++b)
    want +=
        b == 0 || b == 0xFF ? std::string(" ") : std::string(Cp437Utf8(static_cast<uint8_t>(b)));
  EXPECT_EQ(stripped, want);
}

TEST(Renderer, ColourModes) {
  Screen s;
  s.At(1, 1) = {'A', Rgb{255, 85, 85}, Rgb{0, 0, 170}, false};
  const struct {
    ColourMode mode;
    const char* sgr;
  } cases[] = {
      {ColourMode::kTrueColour, "\x1b[38;2;255;85;85;48;2;0;0;170mA"},
      {ColourMode::k256, "\x1b[38;5;203;48;5;19mA"},
      {ColourMode::k16, "\x1b[1;31;44mA"},  // light red = bold red; blue is SGR 4x
      // A terminal without colour gets the 16-colour form, which it ignores.
      {ColourMode::kNone, "\x1b[1;31;44mA"},
  };
  for (const auto& c : cases) {
    Renderer r(Screen::kCols, Screen::kRows, c.mode);
    EXPECT_NE(Draw(r, s).find(c.sgr), std::string::npos) << static_cast<int>(c.mode);
  }
}

// The SGR parameters sent last before the first occurrence of `glyph` in the output.
std::vector<std::string> SgrBefore(const std::string& out, const std::string& glyph) {
  const size_t at = out.find(glyph);
  const size_t m = out.rfind('m', at);
  const size_t csi = out.rfind("\x1b[", m);
  std::vector<std::string> params;
  if (at == std::string::npos || m == std::string::npos || csi == std::string::npos) return params;
  std::string p;
  for (size_t i = csi + 2; i <= m; ++i) {
    if (out[i] == ';' || out[i] == 'm') {
      params.push_back(p);
      p.clear();
    } else {
      p += out[i];
    }
  }
  return params;
}

bool Has(const std::vector<std::string>& params, const std::string& p) {
  return std::find(params.begin(), params.end(), p) != params.end();
}

// A half block shows both colours: its glyph in the foreground, the other half in the
// background. After a cell of another background, the block's own must be sent with it.
TEST(Renderer, HalfBlocksKeepTheirBackground) {
  for (const uint8_t block : {uint8_t{0xDC}, uint8_t{0xDF}, uint8_t{0xDD}, uint8_t{0xDE}}) {
    Screen s;
    s.At(1, 1) = {'A', kWhite, kBlack, false};
    s.At(2, 1) = {block, kRed, kGrey, false};
    Renderer r(Screen::kCols, Screen::kRows, ColourMode::kTrueColour);
    const std::string out = Draw(r, s);
    const auto params = SgrBefore(out, std::string(Cp437Utf8(block)));
    const auto bg = std::find(params.begin(), params.end(), "48");
    ASSERT_NE(bg, params.end()) << std::hex << int{block} << ": " << out;
    EXPECT_EQ(std::vector<std::string>(bg, params.end()),
              (std::vector<std::string>{"48", "2", "170", "170", "170"}))
        << std::hex << int{block} << ": " << out;
  }
}

// In 16 colours, dark grey is black's bright form: bold with SGR 30. Without the bold, the
// Linux console shows it black on black.
TEST(Renderer, DarkGreyIsSentInItsBrightForm) {
  for (const ColourMode mode : {ColourMode::k16, ColourMode::kNone}) {
    Screen s;
    s.At(1, 1) = {'A', kWhite, kBlack, false};
    s.At(2, 1) = {'g', Rgb{85, 85, 85}, kBlack, false};
    s.At(3, 1) = {'k', kGrey, kBlack, false};
    Renderer r(Screen::kCols, Screen::kRows, mode);
    const std::string out = Draw(r, s);
    const auto grey = SgrBefore(out, "g");
    EXPECT_TRUE(Has(grey, "30")) << out;
    // Bold is on from the white before it, or switched on here; never off.
    EXPECT_FALSE(Has(grey, "22")) << out;
    EXPECT_TRUE(Has(SgrBefore(out, "A"), "1")) << out;
    EXPECT_TRUE(Has(SgrBefore(out, "k"), "22")) << out;
  }
  // Alone on the screen, dark grey switches bold on itself.
  Screen s;
  s.At(1, 1) = {'g', Rgb{85, 85, 85}, kBlack, false};
  Renderer r(Screen::kCols, Screen::kRows, ColourMode::k16);
  const auto grey = SgrBefore(Draw(r, s), "g");
  EXPECT_TRUE(Has(grey, "1"));
  EXPECT_TRUE(Has(grey, "30"));
}

TEST(Renderer, NearestPaletteEntries) {
  const struct {
    Rgb rgb;
    uint8_t i256;
    uint8_t i16;
  } cases[] = {
      {{0, 0, 0}, 16, 0},        {{255, 255, 255}, 231, 15}, {{170, 85, 0}, 130, 6},
      {{100, 100, 100}, 241, 8}, {{85, 85, 255}, 63, 9},     {{8, 8, 8}, 232, 0},
      {{0, 170, 170}, 37, 3},    {{170, 170, 170}, 248, 7},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Nearest256(c.rgb), c.i256)
        << int{c.rgb.r} << "," << int{c.rgb.g} << "," << int{c.rgb.b};
    EXPECT_EQ(Nearest16(c.rgb, true), c.i16)
        << int{c.rgb.r} << "," << int{c.rgb.g} << "," << int{c.rgb.b};
  }
  // Never the themed entries 0-15, over the whole RGB cube in steps.
  for (int r = 0; r < 256; r += 17)
    for (int g = 0; g < 256; g += 17)
      for (int b = 0; b < 256; b += 17)
        ASSERT_GE(
            Nearest256({static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b)}),
            16);
}

TEST(Renderer, FramesAreSynchronizedOnlyWhereTheTerminalClaimsIt) {
  Screen s;
  for (const bool sync : {true, false}) {
    Renderer r(Screen::kCols, Screen::kRows, RendererOptions{ColourMode::k256, sync});
    const std::string first = Draw(r, s);
    EXPECT_EQ(first.starts_with("\x1b[?2026h"), sync);
    EXPECT_EQ(first.ends_with("\x1b[?2026l"), sync);
    // Every begin has its end, also in a frame of a single change, and nothing unchanged
    // sends either.
    s.At(2, 2) = {'x', kWhite, kBlack, false};
    const std::string second = Draw(r, s);
    EXPECT_EQ(second.find("\x1b[?2026h") != std::string::npos, sync);
    EXPECT_EQ(second.find("\x1b[?2026l") != std::string::npos, sync);
    EXPECT_EQ(Draw(r, s), "");
    s.At(2, 2) = {0x20, kGrey, kBlack, false};
  }
}

// PC colour number -> the terminal's palette entry: bit 0 and bit 2 exchanged, the bright
// half kept.
TEST(Renderer, PaletteEntryOfEachPcColour) {
  const uint8_t want[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
  for (uint8_t pc = 0; pc < 16; ++pc) EXPECT_EQ(TerminalPaletteEntry(pc), want[pc]) << int{pc};
}

RenderCell Indexed(uint8_t ch, uint8_t fg, uint8_t bg, bool blink = false) {
  RenderCell c{ch, kBlack, kBlack, blink};
  c.fg_index = fg;
  c.bg_index = bg;
  return c;
}

std::array<Rgb, 16> Scaled(int step, int of) {
  std::array<Rgb, 16> p{};
  for (size_t i = 0; i < p.size(); ++i) {
    const Rgb c = vga::kDefaultColours[i];
    p[i] = {static_cast<uint8_t>(c.r * step / of), static_cast<uint8_t>(c.g * step / of),
            static_cast<uint8_t>(c.b * step / of)};
  }
  return p;
}

TEST(Renderer, PaletteModeSendsIndicesAndChangedEntriesOnly) {
  Screen s;
  for (RenderCell& c : s.cells) c = Indexed(0x20, 7, 0);
  s.At(1, 1) = Indexed('A', 12, 1);  // light red on blue
  s.At(2, 1) = Indexed('b', 6, 1);   // brown on blue
  Renderer r(Screen::kCols, Screen::kRows,
             RendererOptions{ColourMode::kTrueColour, false, PaletteKind::kOsc4});
  EXPECT_EQ(r.palette(), PaletteKind::kOsc4);
  r.SetPalette(Scaled(0, 1));
  const std::string first = Draw(r, s);
  // Light red is entry 9 (SGR 91), blue entry 4 (SGR 44), brown entry 3 (SGR 33); no bold.
  EXPECT_NE(first.find("\x1b[91;44mA\x1b[33mb"), std::string::npos) << first;
  EXPECT_EQ(first.find("\x1b[1"), std::string::npos);
  // Every entry set once, black, in 8-bit hex.
  EXPECT_NE(first.find("\x1b]4;0;rgb:00/00/00\x1b\\"), std::string::npos);
  EXPECT_NE(first.find("\x1b]4;15;rgb:00/00/00\x1b\\"), std::string::npos);

  // A fade step: the entries only, at most 16 of them, no cell; 400 bytes at most.
  r.SetPalette(Scaled(1, 2));
  const std::string step = Draw(r, s);
  EXPECT_EQ(step.find("\x1b[?"), std::string::npos);
  EXPECT_LE(step.size(), 400u);
  size_t entries = 0;
  for (size_t at = step.find("\x1b]4;"); at != std::string::npos; at = step.find("\x1b]4;", at + 1))
    ++entries;
  EXPECT_EQ(entries, 15u) << "black stays black";
  // PC colour 6 (brown at half) goes to entry 3.
  EXPECT_NE(step.find("\x1b]4;3;rgb:55/2a/00\x1b\\"), std::string::npos) << step;
  EXPECT_EQ(Draw(r, s), "");
  // One entry changed: one entry sent, then the first cell written again as it stands, for
  // xterm shows new palette colours only once it draws text.
  auto p = Scaled(1, 2);
  p[1] = {1, 2, 3};
  r.SetPalette(p);
  EXPECT_EQ(Draw(r, s), "\x1b]4;4;rgb:01/02/03\x1b\\A\x1b[H");

  // The final screen once more in direct colours, every cell, then the palette given back.
  r.UseDirectColours();
  s.At(1, 1).fg = kWhite;
  s.At(1, 1).bg = kRed;
  const std::string direct = Draw(r, s);
  EXPECT_NE(direct.find("\x1b[38;2;255;255;255;48;2;170;0;0mA"), std::string::npos) << direct;
  EXPECT_EQ(direct.find("\x1b]4;"), std::string::npos);
  EXPECT_EQ(r.palette(), PaletteKind::kNone);
  EXPECT_EQ(PaletteRestore(PaletteKind::kOsc4).substr(0, 18), "\x1b]104;0\x1b\\\x1b]104;1\x1b\\");
  EXPECT_EQ(PaletteRestore(PaletteKind::kOsc4).size(), 10u * 9 + 6u * 10);
  // Resumed: every entry and every cell again.
  r.UsePalette();
  const std::string again = Draw(r, s);
  EXPECT_NE(again.find("\x1b[91;44mA"), std::string::npos);
  EXPECT_NE(again.find("\x1b]4;0;"), std::string::npos);
}

TEST(Renderer, LinuxConsolePaletteAndBrightByBold) {
  Screen s;
  for (RenderCell& c : s.cells) c = Indexed(0x20, 7, 0);
  s.At(1, 1) = Indexed('A', 12, 1);
  s.At(2, 1) = Indexed('b', 4, 1);
  Renderer r(Screen::kCols, Screen::kRows,
             RendererOptions{ColourMode::k16, false, PaletteKind::kLinuxConsole});
  const std::string first = Draw(r, s);
  // The console shows a bold 31 with its entry 9; 90-97 would leave its bold on.
  EXPECT_NE(first.find("\x1b[1;31;44mA\x1b[22;31mb"), std::string::npos) << first;
  // ESC ] P, the entry as one hex digit, the colour as six: light red (PC 12) is entry 9,
  // white (PC 15) entry f.
  EXPECT_NE(first.find("\x1b]P9ff5555"), std::string::npos) << first;
  EXPECT_NE(first.find("\x1b]Pfffffff"), std::string::npos);
  EXPECT_EQ(PaletteRestore(PaletteKind::kLinuxConsole), "\x1b]R");
  EXPECT_EQ(PaletteRestore(PaletteKind::kNone), "");
}

TEST(Renderer, MonochromeBoldAndReverseWithoutColour) {
  Screen s;
  s.At(1, 1) = {'A', kWhite, kBlack, false};                  // bright: bold
  s.At(2, 1) = {'b', kBlack, kGrey, false};                   // on light grey: reverse
  s.At(3, 1) = {0x20, kBlack, kGrey, false};                  // a slot's blank: a reverse bar
  s.At(4, 1) = {'c', kGrey, kBlack, true};                    // blink
  s.At(1, 2) = {0xDB, kGrey, kBlack, false};                  // a light block: a reverse bar
  s.At(2, 2) = {'h', Rgb{0, 0, 170}, Rgb{0, 0, 170}, false};  // same colours: nothing
  Renderer r(Screen::kCols, Screen::kRows, RendererOptions{ColourMode::kMonochrome, false});
  EXPECT_EQ(Draw(r, s),
            "\x1b[0m\x1b[H\x1b[2J"
            "\x1b[0;1mA\x1b[0;7mb \x1b[0;5mc"
            "\r\n\x1b[0;7m \x1b[0m   "
            "\x1b[H\x1b[?25h");
  // Only the attributes that change, still with a reset first, and no colour ever.
  s.At(2, 1) = {'b', kWhite, kGrey, false};
  EXPECT_EQ(Draw(r, s), "\x1b[C\x1b[0;1;7mb\x1b[H");
}

TEST(Renderer, BlankScreenIsOneErase) {
  for (const bool palette : {false, true}) {
    SCOPED_TRACE(palette);
    Screen s;
    s.At(1, 1) = {'H', kWhite, kRed, false};
    Renderer r(Screen::kCols, Screen::kRows,
               RendererOptions{ColourMode::kTrueColour, false,
                               palette ? PaletteKind::kOsc4 : PaletteKind::kNone, true});
    Draw(r, s);
    // Cleared to blue by the program: one erase in blue, however many cells changed.
    for (RenderCell& c : s.cells) c = {0x20, kGrey, Rgb{0, 0, 170}, false, 7, 1};
    // (The first cell a blank, the rest erased from the second: an erase from the top left
    // is pushed into the scrollback by tmux and VTE.)
    EXPECT_EQ(Draw(r, s), palette ? "\x1b[44m \x1b[J\x1b[H" : "\x1b[48;2;0;0;170m \x1b[J\x1b[H");
    EXPECT_EQ(Draw(r, s), "");
    // Cleared and drawn in the same frame: the host says so; the erase, then the glyph.
    s.At(3, 2) = {'x', kWhite, Rgb{0, 0, 170}, false, 15, 1};
    r.Clear(s.cells[0]);
    const std::string drawn = Draw(r, s);
    // (In direct colours white is still the terminal's foreground from the first frame.)
    EXPECT_EQ(drawn, palette ? " \x1b[J\x1b[2;3H\x1b[97mx\x1b[2D \x1b[C \x1b[H"
                             : " \x1b[J\x1b[2;3Hx\x1b[2D \x1b[C \x1b[H");
  }
}

// A small terminal that executes what the renderer sends: cursor moves (CUP, CUF, CUB, CUD,
// CR LF), SGR colours and attributes, the erase; palette and mode sequences are skipped. Its
// screen is compared with the cells the renderer was given, as the eye would see them. The
// terminal's own default colours (after SGR 0) are a colour of their own, kDefault, which no
// cell of a program's screen ever is. With back-colour erase an erase fills with the
// background set last; without it (GNU screen) with kDefault.
class ModelTerminal {
 public:
  static constexpr uint32_t kDefault = 0x2000000;
  struct Cell {
    uint8_t ch = 0x20;
    uint32_t fg = kDefault, bg = kDefault;
    bool blink = false;
  };
  ModelTerminal(int cols, int rows, bool back_colour_erase = true)
      : cols_(cols),
        rows_(rows),
        back_colour_erase_(back_colour_erase),
        cells_(static_cast<size_t>(cols * rows)) {
    for (int b = 0; b < 256; ++b) glyphs_.emplace_back(Cp437Utf8(static_cast<uint8_t>(b)));
  }
  const Cell& At(size_t i) const { return cells_[i]; }
  // Erases sent while a background colour was set: what a terminal without back-colour
  // erase shows in its own default background instead.
  int coloured_erases() const { return coloured_erases_; }

  void Run(const std::string& s) {
    for (size_t i = 0; i < s.size();) {
      if (s[i] == '\r') {
        col_ = 1;
        ++i;
      } else if (s[i] == '\n') {
        ASSERT_LT(row_, rows_) << "a line feed on the last row scrolls";
        ++row_;
        ++i;
      } else if (s[i] == '\x1b' && s[i + 1] == '[') {
        i = Csi(s, i + 2);
      } else if (s[i] == '\x1b' && s[i + 1] == ']') {
        i = s.find("\x1b\\", i);
        ASSERT_NE(i, std::string::npos);
        i += 2;
      } else {
        size_t len = 1;
        while (i + len < s.size() && (static_cast<unsigned char>(s[i + len]) & 0xC0) == 0x80) ++len;
        const std::string g = s.substr(i, len);
        i += len;
        int byte = -1;
        for (int b = 0; b < 256 && byte < 0; ++b)
          if (glyphs_[static_cast<size_t>(b)] == g) byte = b;
        ASSERT_GE(byte, 0) << "not a glyph of the table";
        ASSERT_TRUE(col_ >= 1 && col_ <= cols_ && row_ >= 1 && row_ <= rows_);
        cells_[static_cast<size_t>((row_ - 1) * cols_ + col_ - 1)] = {static_cast<uint8_t>(byte),
                                                                      fg_, bg_, blink_};
        if (col_ < cols_) ++col_;
      }
    }
  }

 private:
  size_t Csi(const std::string& s, size_t i) {
    std::vector<int> p;
    int v = 0;
    bool priv = false;
    for (; i < s.size(); ++i) {
      const char c = s[i];
      if (c == '?')
        priv = true;
      else if (c >= '0' && c <= '9')
        v = v * 10 + (c - '0');
      else if (c == ';') {
        p.push_back(v);
        v = 0;
      } else
        break;
    }
    p.push_back(v);
    const char f = s[i];
    auto n = [&](size_t k) { return k < p.size() && p[k] > 0 ? p[k] : 1; };
    if (priv) return i + 1;
    switch (f) {
      case 'H':
        row_ = n(0);
        col_ = n(1);
        break;
      case 'C':
        col_ = std::min(cols_, col_ + n(0));
        break;
      case 'D':
        col_ = std::max(1, col_ - n(0));
        break;
      case 'B':
        row_ = std::min(rows_, row_ + n(0));
        break;
      case 'J': {
        // 0: from the cursor to the end; 2: all.
        const size_t from = p[0] == 2 ? 0 : static_cast<size_t>((row_ - 1) * cols_ + col_ - 1);
        if (bg_ != kDefault) ++coloured_erases_;
        const uint32_t bg = back_colour_erase_ ? bg_ : kDefault;
        for (size_t k = from; k < cells_.size(); ++k) cells_[k] = {0x20, fg_, bg, false};
        break;
      }
      case 'm':
        Sgr(p);
        break;
      default:
        ADD_FAILURE() << "unexpected CSI final " << f;
    }
    return i + 1;
  }
  void Sgr(const std::vector<int>& p) {
    for (size_t k = 0; k < p.size(); ++k) {
      const int x = p[k];
      if (x == 0) {
        fg_ = kDefault;
        bg_ = kDefault;
        blink_ = false;
        bold_ = false;
      } else if (x == 1)
        bold_ = true;
      else if (x == 22)
        bold_ = false;
      else if (x == 5)
        blink_ = true;
      else if (x == 25)
        blink_ = false;
      else if ((x == 38 || x == 48) && k + 1 < p.size() && p[k + 1] == 2 && k + 4 < p.size()) {
        const uint32_t rgb = (static_cast<uint32_t>(p[k + 2]) << 16) |
                             (static_cast<uint32_t>(p[k + 3]) << 8) |
                             static_cast<uint32_t>(p[k + 4]);
        (x == 38 ? fg_ : bg_) = rgb | 0x1000000;
        k += 4;
      } else if (x >= 30 && x <= 37)
        fg_ = static_cast<uint32_t>(x - 30);
      else if (x >= 90 && x <= 97)
        fg_ = static_cast<uint32_t>(x - 90 + 8);
      else if (x >= 40 && x <= 47)
        bg_ = static_cast<uint32_t>(x - 40);
      else if (x >= 100 && x <= 107)
        bg_ = static_cast<uint32_t>(x - 100 + 8);
      else
        ADD_FAILURE() << "unexpected SGR " << x;
    }
  }
  int cols_, rows_;
  bool back_colour_erase_;
  std::vector<Cell> cells_;
  std::vector<std::string> glyphs_;
  int col_ = 1, row_ = 1;
  uint32_t fg_ = kDefault, bg_ = kDefault;
  bool blink_ = false, bold_ = false;
  int coloured_erases_ = 0;
};

// What a cell shows: a blank only its background, a steady full block only its foreground,
// a glyph in its own background colour is a blank; the glyph itself is kept (what the
// terminal holds is copied, read back and compared as text).
std::tuple<uint8_t, uint32_t, uint32_t, bool> Seen(uint8_t ch, uint32_t fg, uint32_t bg,
                                                   bool blink) {
  if (IsBlankGlyph(ch) || (fg == bg && !blink)) return {0x20, 0, bg, false};
  if (ch == 0xDB && !blink) return {0xDB, fg, 0, false};
  return {ch, fg, bg, blink};
}

// Frames as a program makes them (a screen drawn, faded step by step, cells typed, cleared),
// drawn in reading order or colour by colour as the renderer chooses, show exactly the cells,
// on a terminal that erases in the colour set last and on one that erases in its default.
TEST(Renderer, TerminalShowsEveryFrameExactly) {
  constexpr int kW = 40, kH = 12;
  for (const auto& [palette, bce] :
       {std::pair{PaletteKind::kNone, true}, std::pair{PaletteKind::kOsc4, true},
        std::pair{PaletteKind::kNone, false}, std::pair{PaletteKind::kOsc4, false}}) {
    SCOPED_TRACE(static_cast<int>(palette));
    SCOPED_TRACE(bce ? "back-colour erase" : "no back-colour erase");
    Renderer r(kW, kH, RendererOptions{ColourMode::kTrueColour, true, palette, bce});
    ModelTerminal term(kW, kH, bce);
    uint32_t seed = 12345;
    auto rnd = [&seed](uint32_t n) {
      seed = seed * 1103515245u + 12345u;
      return (seed >> 16) % n;
    };
    std::vector<uint8_t> chars(kW * kH), attrs(kW * kH);
    const uint8_t glyphs[] = {0x20, 0x20, 0xDB, 0xDC, 0xDF, 0xC4, 'a', 'Z', '.', 0xB3, 0x00, 0xFF};
    for (size_t i = 0; i < chars.size(); ++i) {
      chars[i] = glyphs[rnd(sizeof glyphs)];
      attrs[i] = static_cast<uint8_t>(rnd(256));
    }
    for (int frame = 0; frame < 60; ++frame) {
      SCOPED_TRACE(frame);
      const int step = frame < 20 ? frame : frame < 40 ? 40 - frame : 20;
      if (frame >= 40) {  // typing and a clear now and then
        for (int k = 0; k < 5; ++k) {
          const size_t i = rnd(kW * kH);
          chars[i] = glyphs[rnd(sizeof glyphs)];
          attrs[i] = static_cast<uint8_t>(rnd(256));
        }
        if (frame % 7 == 0) {
          std::fill(chars.begin(), chars.end(), 0x20);
          std::fill(attrs.begin(), attrs.end(), 0x17);
        }
      }
      // Now and then the program clears the screen and draws on it before the next frame.
      const bool cleared = frame >= 40 && frame % 5 == 0;
      if (cleared) {
        std::fill(chars.begin(), chars.end(), 0x20);
        std::fill(attrs.begin(), attrs.end(), 0x1F);
        for (int k = 0; k < 12; ++k) {
          const size_t i = rnd(kW * kH);
          chars[i] = glyphs[rnd(sizeof glyphs)];
          attrs[i] = static_cast<uint8_t>(rnd(256));
        }
      }
      const std::array<Rgb, 16> colours = Scaled(step, 20);
      std::vector<RenderCell> cells(chars.size());
      for (size_t i = 0; i < cells.size(); ++i) {
        const uint8_t fg = attrs[i] & 15, bg = (attrs[i] >> 4) & 7;
        cells[i] = {chars[i], colours[fg], colours[bg], (attrs[i] & 0x80) != 0, fg, bg};
      }
      if (cleared) r.Clear({0x20, colours[15], colours[1], false, 15, 1});
      r.SetPalette(colours);
      std::string out;
      r.Frame(cells, {1, kH, true}, out);
      term.Run(out);
      for (size_t i = 0; i < cells.size(); ++i) {
        const RenderCell& c = cells[i];
        auto pack = [](Rgb v) {
          return 0x1000000u | (uint32_t{v.r} << 16) | (uint32_t{v.g} << 8) | v.b;
        };
        const auto want = palette == PaletteKind::kNone
                              ? Seen(c.ch, pack(c.fg), pack(c.bg), c.blink)
                              : Seen(c.ch, TerminalPaletteEntry(c.fg_index),
                                     TerminalPaletteEntry(c.bg_index), c.blink);
        const ModelTerminal::Cell& got = term.At(i);
        ASSERT_EQ(Seen(got.ch, got.fg, got.bg, got.blink), want) << "cell " << i;
      }
    }
    EXPECT_EQ(term.coloured_erases() > 0, bce);
  }
}

// A cell in direct truecolor as the model terminal holds it, as the eye sees it.
std::tuple<uint8_t, uint32_t, uint32_t, bool> SeenDirect(const RenderCell& c) {
  auto pack = [](Rgb v) { return 0x1000000u | (uint32_t{v.r} << 16) | (uint32_t{v.g} << 8) | v.b; };
  return Seen(c.ch, pack(c.fg), pack(c.bg), c.blink);
}

// Every way the terminal's screen is cleared, on a terminal that erases in the colour set last
// (bce) and on one that erases in its own default colours (GNU screen): the program's clear
// with a glyph drawn on the cleared screen, a screen gone blank in one colour, the notice of
// a terminal too small and the screen drawn again after it, the final screen drawn once more
// at an ending. Each shows exactly its cells; an erase in a colour is sent only with bce.
TEST(Renderer, ClearsWithAndWithoutBackColourErase) {
  constexpr int kW = 12, kH = 4;
  const RenderCell black{0x20, kGrey, kBlack, false, 7, 0};
  const RenderCell blue{0x20, kGrey, Rgb{0, 0, 170}, false, 7, 1};
  std::vector<RenderCell> form(kW * kH, black);
  for (int i = 0; i < 4; ++i)
    form[static_cast<size_t>(kW + 1 + i)] = {
        static_cast<uint8_t>("Name"[i]), kWhite, kBlack, false, 15, 0};
  for (int i = 6; i < 11; ++i) form[static_cast<size_t>(kW + i)] = {0x20, kGrey, kRed, false, 7, 4};
  form[3 * kW + 2] = {0xDB, kRed, kBlack, false, 4, 0};
  std::vector<RenderCell> cleared(kW * kH, blue);
  cleared[kW + 4] = {'x', kWhite, Rgb{0, 0, 170}, false, 15, 1};
  const std::vector<RenderCell> all_blue(kW * kH, blue);

  struct Case {
    const char* name;
    // Draws the form, then does what the case names; returns the bytes of that and what the
    // screen then holds (empty: the notice, in the terminal's own colours).
    std::function<std::vector<RenderCell>(Renderer&, bool, std::string&)> run;
    int coloured_erases;  // with bce
  };
  auto frame = [](Renderer& r, const std::vector<RenderCell>& cells, std::string& out) {
    r.Frame(cells, {1, 1, false}, out);
  };
  const Case cases[] = {
      {"the program's clear, drawn on at once",
       [&](Renderer& r, bool, std::string& out) {
         r.Clear(blue);
         frame(r, cleared, out);
         return cleared;
       },
       1},
      {"a screen gone blank in one colour",
       [&](Renderer& r, bool, std::string& out) {
         frame(r, all_blue, out);
         return all_blue;
       },
       1},
      {"the notice of a terminal too small",
       [&](Renderer&, bool, std::string& out) {
         out = SmallTerminalNotice({10, 3}, {80, 25});
         return std::vector<RenderCell>{};
       },
       0},
      {"the screen again after the notice",
       [&](Renderer& r, bool, std::string& out) {
         out = SmallTerminalNotice({10, 3}, {80, 25});
         r.Invalidate();
         frame(r, form, out);
         return form;
       },
       0},
      {"the ending of a blank screen",
       [&](Renderer&, bool bce, std::string& out) {
         Renderer ending(kW, kH,
                         RendererOptions{ColourMode::kTrueColour, true, PaletteKind::kNone, bce});
         ending.Invalidate();
         frame(ending, all_blue, out);
         return all_blue;
       },
       1},
      {"the ending of the form",
       [&](Renderer&, bool bce, std::string& out) {
         Renderer ending(kW, kH,
                         RendererOptions{ColourMode::kTrueColour, true, PaletteKind::kNone, bce});
         ending.Invalidate();
         frame(ending, form, out);
         return form;
       },
       0},
  };
  for (const Case& c : cases) {
    for (const bool bce : {true, false}) {
      SCOPED_TRACE(c.name);
      SCOPED_TRACE(bce ? "back-colour erase" : "no back-colour erase");
      Renderer r(kW, kH, RendererOptions{ColourMode::kTrueColour, true, PaletteKind::kNone, bce});
      ModelTerminal term(kW, kH, bce);
      std::string out;
      frame(r, form, out);
      term.Run(out);
      out.clear();
      const std::vector<RenderCell> want = c.run(r, bce, out);
      term.Run(out);
      EXPECT_EQ(term.coloured_erases(), bce ? c.coloured_erases : 0) << out;
      for (size_t i = 0; i < static_cast<size_t>(kW * kH); ++i) {
        const ModelTerminal::Cell& got = term.At(i);
        if (want.empty()) {
          ASSERT_EQ(got.bg, ModelTerminal::kDefault) << "cell " << i;
        } else {
          ASSERT_EQ(Seen(got.ch, got.fg, got.bg, got.blink), SeenDirect(want[i])) << "cell " << i;
        }
      }
      // Without bce a clear writes each cell once, bar the blanks beside a new glyph: no more
      // than a redraw of every cell would.
      if (!bce && !want.empty()) {
        Renderer redraw(kW, kH, RendererOptions{ColourMode::kTrueColour, true});
        std::string all;
        redraw.Invalidate();
        frame(redraw, want, all);
        const std::string notice = SmallTerminalNotice({10, 3}, {80, 25});
        const size_t drawn = out.size() - (out.starts_with(notice) ? notice.size() : 0);
        EXPECT_LE(drawn, all.size() + 16) << out;
      }
    }
  }
}

TEST(Renderer, DacSixBitToEightBit) {
  EXPECT_EQ(Dac6To8(0), 0);
  EXPECT_EQ(Dac6To8(21), 85);
  EXPECT_EQ(Dac6To8(42), 170);
  EXPECT_EQ(Dac6To8(63), 255);
  for (int v = 0; v < 64; ++v)
    EXPECT_EQ(Dac6To8(static_cast<uint8_t>(v)), (v * 255 * 2 + 63) / 126) << v;
}

}  // namespace
}  // namespace term
