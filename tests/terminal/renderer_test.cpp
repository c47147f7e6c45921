#include "terminal/renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "terminal/cp437.h"

namespace term {
namespace {

constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kGrey{170, 170, 170};
constexpr Rgb kRed{170, 0, 0};
constexpr Rgb kWhite{255, 255, 255};

struct Screen {
  static constexpr int kCols = 4, kRows = 2;
  std::vector<RenderCell> cells = std::vector<RenderCell>(kCols * kRows, RenderCell{0x20, kGrey, kBlack, false});
  RenderCell& At(int col, int row) { return cells[static_cast<size_t>((row - 1) * kCols + col - 1)]; }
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
            "\x1b[2H    "
            "\x1b[H\x1b[?25h\x1b[?2026l");
}

TEST(Renderer, LaterFramesSendOnlyChanges) {
  Screen s;
  Renderer r(Screen::kCols, Screen::kRows, ColourMode::kTrueColour);
  Draw(r, s);
  EXPECT_EQ(Draw(r, s), "") << "nothing changed: nothing written";

  s.At(3, 2) = {'x', kGrey, kBlack, false};
  EXPECT_EQ(Draw(r, s), "\x1b[?2026h\x1b[2;3H\x1b[38;2;170;170;170mx\x1b[H\x1b[?2026l");

  // A blank's foreground cannot be seen; changing it sends nothing.
  s.At(1, 2).fg = kRed;
  EXPECT_EQ(Draw(r, s), "");

  // Blink is SGR 5 and off again with 25; cursor hidden and moved.
  s.At(4, 1) = {'b', kGrey, kBlack, true};
  EXPECT_EQ(Draw(r, s, {2, 2, false}), "\x1b[?2026h\x1b[3C\x1b[5mb\x1b[?25l\x1b[?2026l");
  s.At(4, 1).blink = false;
  EXPECT_EQ(Draw(r, s, {2, 2, false}), "\x1b[?2026h\x1b[1;4H\x1b[25mb\x1b[?2026l");
  EXPECT_EQ(Draw(r, s, {2, 2, true}), "\x1b[?2026h\x1b[2;2H\x1b[?25h\x1b[?2026l");

  // A repaint on request (resize) draws it all again.
  r.Invalidate();
  EXPECT_NE(Draw(r, s, {2, 2, true}).find("\x1b[2J"), std::string::npos);
}

// No byte of a cell ever reaches the terminal raw: a screen holding every byte, ESC and
// the C1 range included, yields no control byte other than the renderer's own ESC of
// its sequences.
TEST(Renderer, CellBytesNeverFormSequences) {
  std::vector<RenderCell> cells(256);
  for (int b = 0; b < 256; ++b) cells[static_cast<size_t>(b)] = {static_cast<uint8_t>(b), kGrey, kBlack, false};
  Renderer r(16, 16, ColourMode::kTrueColour);
  std::string out;
  r.Frame(cells, {1, 1, true}, out);
  std::string stripped;
  for (size_t i = 0; i < out.size(); ++i) {
    if (out[i] == '\x1b') {
      ASSERT_EQ(out[i + 1], '[');
      i += 2;
      while (i < out.size() && !(out[i] >= 0x40 && out[i] <= 0x7E)) ++i;
      continue;
    }
    stripped += out[i];
  }
  std::string want;
  for (int b = 0; b < 256; ++b) want += b == 0 || b == 0xFF ? std::string(" ") : std::string(Cp437Utf8(static_cast<uint8_t>(b)));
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
      {{0, 0, 0}, 16, 0},         {{255, 255, 255}, 231, 15}, {{170, 85, 0}, 130, 6},
      {{100, 100, 100}, 241, 8},  {{85, 85, 255}, 63, 9},     {{8, 8, 8}, 232, 0},
      {{0, 170, 170}, 37, 3},     {{170, 170, 170}, 248, 7},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Nearest256(c.rgb), c.i256) << int{c.rgb.r} << "," << int{c.rgb.g} << "," << int{c.rgb.b};
    EXPECT_EQ(Nearest16(c.rgb, true), c.i16) << int{c.rgb.r} << "," << int{c.rgb.g} << "," << int{c.rgb.b};
  }
  // Never the themed entries 0-15, over the whole RGB cube in steps.
  for (int r = 0; r < 256; r += 17)
    for (int g = 0; g < 256; g += 17)
      for (int b = 0; b < 256; b += 17)
        ASSERT_GE(Nearest256({static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b)}), 16);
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

TEST(Renderer, DacSixBitToEightBit) {
  EXPECT_EQ(Dac6To8(0), 0);
  EXPECT_EQ(Dac6To8(21), 85);
  EXPECT_EQ(Dac6To8(42), 170);
  EXPECT_EQ(Dac6To8(63), 255);
  for (int v = 0; v < 64; ++v) EXPECT_EQ(Dac6To8(static_cast<uint8_t>(v)), (v * 255 * 2 + 63) / 126) << v;
}

}  // namespace
}  // namespace term
