/*
 * Draws the logo through the ANSI driver into an emulated text screen and compares the resulting
 * cells with a description of the picture kept here as tables of letter boxes and words. The
 * description fixes positions, colours and outlines, while the inside of a letter is held only to
 * a set of permitted glyphs and attributes. Each test sets up a ScreenPc before it writes the
 * logo, since the write names no target. The tests cover a fresh console, one holding other
 * content, and drivers with different options.
 */
#include <gtest/gtest.h>

#include <string>

#include "appform/screens/ansi_screen.h"
#include "screens_fixture.h"

namespace appform {
namespace {

using testing::ScreenPc;

// The high four bits of an attribute are the background and the low four the foreground: 0x5F is
// white (15) on magenta (5).
constexpr uint8_t kWhiteOnBlack = 0x0F, kWhiteOnMagenta = 0x5F, kMagenta = 0x05,
                  kLightMagenta = 0x0D, kRed = 0x04;
constexpr uint8_t kLight = 0xB0, kMedium = 0xB1, kDark = 0xB2, kFull = 0xDB, kLower = 0xDC,
                  kUpper = 0xDF;

struct Box {
  int top, left, width;
};
// Rows and columns count from 1. Neighbouring boxes share four columns: the first covers columns 8
// to 24 and the second starts at 21.
constexpr Box kLetters[] = {{11, 8, 17}, {8, 21, 17}, {5, 34, 17}, {2, 47, 23}};

struct Word {
  const char* text;
  int row, col;
};
constexpr Word kWords[] = {
    {"Guild", 3, 12}, {"of", 4, 17}, {"Silent", 5, 19}, {"Night", 18, 48}, {"Weavers", 19, 53}};

bool InWord(int col, int row) {
  for (const Word& w : kWords) {
    if (row == w.row && col >= w.col &&
        col < w.col + static_cast<int>(std::string(w.text).size())) {
      return true;
    }
  }
  return false;
}

bool InLetter(int col, int row) {
  for (const Box& b : kLetters) {
    if (row >= b.top && row < b.top + 11 && col >= b.left && col < b.left + b.width) return true;
  }
  return false;
}

void ExpectDescribedLogo(const TextPc& pc, const std::string& variant) {
  for (int row = 1; row <= kRows; ++row) {
    for (int col = 1; col <= kColumns; ++col) {
      const Cell c = pc.At(col, row);
      const std::string at = variant + " cell " + std::to_string(col) + "," + std::to_string(row);
      if (InWord(col, row)) continue;
      // A box is a rectangle around a letter, so spaces inside it are allowed, but they must have
      // a black background like the rest of the screen.
      if (!InLetter(col, row) || c.ch == ' ') {
        EXPECT_EQ(c.ch, ' ') << at;
        EXPECT_EQ(c.attr >> 4, 0) << at;
        continue;
      }
      // Inside the letters: only the scheme's glyphs and colours.
      const bool shade = c.ch == kLight || c.ch == kMedium || c.ch == kDark;
      const bool block =
          c.ch == kFull || c.ch == kLower || c.ch == kUpper || c.ch == 0xDD || c.ch == 0xDE;
      EXPECT_TRUE(shade || block) << at;
      if (shade) {
        EXPECT_EQ(c.attr, kWhiteOnMagenta) << at;
      }
      if (block) {
        EXPECT_TRUE(c.attr == kWhiteOnBlack || c.attr == kMagenta || c.attr == kLightMagenta) << at;
      }
    }
  }
  for (const Word& w : kWords) {
    const std::string text = w.text;
    EXPECT_EQ(testing::RowText(pc, w.row, w.col, w.col + static_cast<int>(text.size()) - 1), text);
    for (int i = -1; i <= static_cast<int>(text.size()); ++i) {
      const int col = w.col + i;
      if (i >= 0 && i < static_cast<int>(text.size())) {
        EXPECT_EQ(pc.At(col, w.row).attr, kRed) << text;  // red, never light red
      }
      // The ring around a word includes diagonals, where the next word may start: column 17 of row
      // 4, diagonal to the end of "Guild", holds the "o" of "of". InWord exempts such cells.
      for (int dr = -1; dr <= 1; ++dr) {  // no word touches a letter
        if (!InWord(col, w.row + dr)) {
          EXPECT_EQ(pc.At(col, w.row + dr).ch, ' ') << text;
        }
      }
    }
  }
  for (const Box& b : kLetters) {
    const std::string at = variant + " letter at column " + std::to_string(b.left);
    // From the top down, white thins out over magenta until the edge is solid magenta. Where boxes
    // overlap, this edge must lie over the letter to its left.
    const Cell left_edge[11] = {
        {kLower, kWhiteOnBlack},    {kDark, kWhiteOnMagenta},   {kDark, kWhiteOnMagenta},
        {kMedium, kWhiteOnMagenta}, {kMedium, kWhiteOnMagenta}, {kLight, kWhiteOnMagenta},
        {kLight, kWhiteOnMagenta},  {kFull, kMagenta},          {kFull, kMagenta},
        {kFull, kMagenta},          {kUpper, kMagenta}};
    for (int i = 0; i < 11; ++i)
      EXPECT_EQ(pc.At(b.left, b.top + i), left_edge[i]) << at << " row " << i + 1;
    // Top outline from the left edge on: white, rounded (lower half) at its two outer
    // corners, upper half blocks between. Closing row: magenta, upper half blocks at its
    // ends and lower half blocks between.
    const struct {
      int row;
      uint8_t attr, end, between;
    } outlines[] = {{b.top, kWhiteOnBlack, kLower, kUpper}, {b.top + 10, kMagenta, kUpper, kLower}};
    for (const auto& o : outlines) {
      int col = b.left;
      // Stops on the last between glyph, so the closing corner is one column further. With left 8
      // and between glyphs in columns 9 to 22, last is 23.
      while (pc.At(col, o.row).attr == o.attr && pc.At(col + 1, o.row).attr == o.attr &&
             pc.At(col + 1, o.row).ch == o.between) {
        ++col;
      }
      const int last = col + 1;
      EXPECT_GE(last - b.left + 1, 3) << at << " row " << o.row;
      EXPECT_EQ(pc.At(b.left, o.row), (Cell{o.end, o.attr})) << at << " row " << o.row;
      EXPECT_EQ(pc.At(last, o.row), (Cell{o.end, o.attr})) << at << " row " << o.row;
    }
  }
}

TEST(LogoScreen, DrawsTheDescribedPicture) {
  ScreenPc s;
  WriteAnsiScreen(LogoScreen);
  ExpectDescribedLogo(s.pc, "plain");
  // The console afterwards: magenta on black, the cursor at column 1 of row 22.
  EXPECT_EQ(s.driver.attribute(), kMagenta);
  EXPECT_EQ(s.pc.cursor_col, 1);
  EXPECT_EQ(s.pc.cursor_row, 22);
}

TEST(LogoScreen, ClearsWhateverTheConsoleHeldBefore) {
  ScreenPc s;
  // The text goes on row 23, below the lowest letter row (21), so drawing the letters alone would
  // not remove it.
  s.Send("\x1b[1;37;47m\x1b[2J\x1b[23;70Hleft over");
  WriteAnsiScreen(LogoScreen);
  ExpectDescribedLogo(s.pc, "after a grey screen");
}

TEST(LogoScreen, LooksTheSameOnOtherAnsiDrivers) {
  ScreenPc plain;
  WriteAnsiScreen(LogoScreen);
  for (AnsiDriverOptions options :
       {AnsiDriverOptions{.deferred_wrap = true}, AnsiDriverOptions{.save_attribute = true}}) {
    ScreenPc other(options);
    WriteAnsiScreen(LogoScreen);
    EXPECT_EQ(other.pc.cells, plain.pc.cells)
        << (options.deferred_wrap ? "deferred wrap" : "ESC[s with the attribute");
  }
}

}  // namespace
}  // namespace appform
