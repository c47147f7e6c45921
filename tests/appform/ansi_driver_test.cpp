/*
 * Sends text and escape sequences to a simulated 80 by 25 screen and checks the cursor, attribute
 * and cells that result. Send feeds the driver of a ScreenPc, and the outcome is read from its pc
 * and driver. Parser state, attribute and cursor last as long as the ScreenPc, so the table tests
 * build a new one per case, while others rely on that state carrying over between sends.
 */
#include "appform/console/ansi_driver.h"

#include <gtest/gtest.h>

#include <string>

#include "appform/screens/screen_encoder.h"
#include "screens_fixture.h"

namespace appform {
namespace {

using testing::ScreenPc;

struct MoveCase {
  const char* name;
  std::string input;
  // Column first, the reverse of a position sequence: ESC[12;34H means row 12, column 34, and is
  // listed as 34, 12.
  int col, row;
};

// Cursor effects, from a cleared screen with the cursor at column 1, row 1.
TEST(AnsiDriver, MovesTheCursorAsTheSequencesSay) {
  const MoveCase cases[] = {
      {"text advances", "abc", 4, 1},
      {"absolute position", "\x1b[12;34H", 34, 12},
      {"f is a position too", "\x1b[3;4f", 4, 3},
      {"missing parameters mean 1", "x\x1b[H", 1, 1},
      {"position clamped to the screen", "\x1b[99;200H", 80, 25},
      {"forward", "\x1b[5;10H\x1b[46C", 56, 5},
      {"forward stops at column 80", "\x1b[5;70H\x1b[46C", 80, 5},
      {"carriage return", "\x1b[5;10HCR\r", 1, 5},
      {"line feed keeps the column", "\x1b[5;10H\n", 10, 6},
      {"save then restore", "\x1b[7;9H\x1b[s\x1b[20;1Hxx\x1b[u", 9, 7},
      {"clear homes", "\x1b[9;9H\x1b[2J", 1, 1},
      {"wrap after column 80", "\x1b[4;80Hx", 1, 5},
      {"wrap off keeps column 80", "\x1b[?7l\x1b[4;80Hxy", 80, 4},
      {"backspace stops at column 1", "\x1b[4;2H\b\b\b", 1, 4},
      {"unknown sequences are dropped", "\x1b[5;5H\x1b[2K\x1b[1A\x1b[?25l", 5, 5},
      {"lone escape drops itself",
       "\x1b"
       "Ab",
       3, 1},
      {"huge parameters are clamped", "\x1b[99999999999999999999;3H", 3, 25},
  };
  for (const MoveCase& c : cases) {
    ScreenPc s;
    s.Send("\x1b[2J");
    s.Send(c.input);
    EXPECT_EQ(s.pc.cursor_col, c.col) << c.name;
    EXPECT_EQ(s.pc.cursor_row, c.row) << c.name;
  }
}

struct AttributeCase {
  std::string sgr;
  uint8_t attribute;
};

// The background is in the high half of the byte and the foreground in the low half, with 8 added
// for intensity. Red and blue swap numbers: 31 gives 4 and 34 gives 1. ESC[1;37;45m gives 7 + 8 =
// 0Fh over background 5, so 5Fh.
TEST(AnsiDriver, AttributeParametersMapToPcColours) {
  const AttributeCase cases[] = {
      {"\x1b[0m", 0x07},
      {"\x1b[m", 0x07},
      {"\x1b[0;31m", 0x04},
      {"\x1b[0;34m", 0x01},
      {"\x1b[0;36m", 0x03},
      {"\x1b[1;36m", 0x0B},
      {"\x1b[1;36m\x1b[34m", 0x09},  // 30-37 keep the intensity
      {"\x1b[1;30m", 0x08},
      {"\x1b[1;37;45m", 0x5F},
      {"\x1b[0;35;47m", 0x75},
      {"\x1b[1;35m\x1b[0;35m", 0x05},
      {"\x1b[1;33;44m", 0x1E},
      {"\x1b[45m\x1b[40m", 0x07},
      {"\x1b[5;7;38;49m", 0x07},  // outside the table: no effect
  };
  for (const AttributeCase& c : cases) {
    ScreenPc s;
    s.Send(c.sgr + "Z");
    // The message leaves out the ESC, so a failure prints as plain text instead of driving the
    // terminal.
    EXPECT_EQ(s.driver.attribute(), c.attribute) << c.sgr.substr(1);
    EXPECT_EQ(s.pc.At(1, 1), (Cell{'Z', c.attribute})) << c.sgr.substr(1);
  }
}

TEST(AnsiDriver, ClearUsesTheCurrentAttribute) {
  ScreenPc s;
  // 1;33;44 sets 1Eh and 40 then takes the background back to 0, so the clear must fill with 0Eh,
  // the attribute in force when it runs.
  s.Send("\x1b[1;33;44mabc\x1b[40m\x1b[2J");
  for (const Cell& c : s.pc.cells) ASSERT_EQ(c, (Cell{0x20, 0x0E}));
}

TEST(AnsiDriver, LineFeedOnRow25ScrollsTheScreen) {
  ScreenPc s;
  // The text ends with the cursor at column 7 of row 25. The scroll lifts "top" from row 2 to row
  // 1, and the line feed leaves the column at 7.
  s.Send("\x1b[2J\x1b[2;1Htop\x1b[25;1Hbottom\n");
  EXPECT_EQ(testing::RowText(s.pc, 1, 1, 3), "top");
  EXPECT_EQ(testing::RowText(s.pc, 24, 1, 6), "bottom");
  EXPECT_EQ(testing::RowText(s.pc, 25), std::string(80, ' '));
  EXPECT_EQ(s.pc.cursor_row, 25);
  EXPECT_EQ(s.pc.cursor_col, 7);
}

TEST(AnsiDriver, WrapOnRow25ScrollsFirst) {
  ScreenPc s;
  // Without deferred wrap the X in the last cell wraps at once: the screen scrolls, X ends on row
  // 24 and "first" is lost off the top.
  s.Send("\x1b[2J\x1b[1;1Hfirst\x1b[25;80HX");
  EXPECT_EQ(testing::RowText(s.pc, 1, 1, 5), std::string(5, ' '));
  EXPECT_EQ(s.pc.At(80, 24).ch, 'X');
  EXPECT_EQ(s.pc.cursor_row, 25);
  EXPECT_EQ(s.pc.cursor_col, 1);
}

// The row a scroll brings in is blank in the attribute the text is being written in, as
// the driver passes it to the BIOS scroll, whether a line feed or a wrap scrolls.
TEST(AnsiDriver, ScrollFillsTheNewRowWithTheCurrentAttribute) {
  // The line feed carries x up to row 24 and leaves row 25 blank from column 1. In the wrap case x
  // fills column 80 and y lands in column 1 of the new row, so the blanks start at column 2.
  const struct {
    const char* name;
    std::string input;
    int first_blank;  // the first column of row 25 not written after the scroll
  } cases[] = {
      {"line feed", "\x1b[2J\x1b[1;33;44m\x1b[25;1Hx\n", 1},
      {"wrap", "\x1b[2J\x1b[1;33;44m\x1b[25;80Hxy", 2},
  };
  for (const auto& c : cases) {
    ScreenPc s;
    s.Send(c.input);
    for (int col = c.first_blank; col <= 80; ++col)
      ASSERT_EQ(s.pc.At(col, 25), (Cell{0x20, 0x1E})) << c.name << ", column " << col;
  }
}

TEST(AnsiDriver, DeferredWrapWaitsForTheNextCharacter) {
  ScreenPc s({.deferred_wrap = true});
  s.Send("\x1b[4;80HX");
  EXPECT_EQ(s.pc.cursor_col, 80);
  EXPECT_EQ(s.pc.cursor_row, 4);
  s.Send("Y");
  EXPECT_EQ(s.pc.At(80, 4).ch, 'X');
  EXPECT_EQ(s.pc.At(1, 5).ch, 'Y');
  s.Send("\x1b[6;80HX\r\n");  // a line end takes the waiting wrap's place
  EXPECT_EQ(s.pc.cursor_col, 1);
  // Row 7 and not 8: had the waiting wrap been carried out too, the line feed would have gone one
  // row further.
  EXPECT_EQ(s.pc.cursor_row, 7);
}

TEST(AnsiDriver, SaveKeepsThePositionOnlyUnlessAskedToKeepTheAttribute) {
  for (bool with_attribute : {false, true}) {
    ScreenPc s({.save_attribute = with_attribute});
    // 0Ch is in force at the save and 01h at the restore, so the result tells which of the two
    // survived.
    s.Send("\x1b[1;31m\x1b[s\x1b[0;34m\x1b[u");
    EXPECT_EQ(s.driver.attribute(), with_attribute ? 0x0C : 0x01);
  }
}

TEST(AnsiDriver, HighBytesAndOtherControlsShowAsGlyphs) {
  ScreenPc s;
  s.Send("\x1b[2J\xDB\xB0\x01\x1f\x7f");
  EXPECT_EQ(testing::RowText(s.pc, 1, 1, 5), "\xDB\xB0\x01\x1f\x7f");
  s.Send("\a");
  EXPECT_EQ(s.pc.bells, 1u);
  EXPECT_EQ(s.pc.cursor_col, 6);
}

TEST(AnsiDriver, ASequenceMayArriveInSeveralWrites) {
  ScreenPc s;
  for (char c : std::string("\x1b[12;3") + "4H") s.Send(std::string(1, c));
  EXPECT_EQ(s.pc.cursor_row, 12);
  EXPECT_EQ(s.pc.cursor_col, 34);
}

TEST(AnsiDriver, KeepsACursorThatOthersPutOffTheScreenInBounds) {
  ScreenPc s;
  // The driver has to bring 200 and -3 back to column 80 and row 1 before it writes; the x then
  // fills the last column and wraps to row 2.
  s.pc.cursor_col = 200;
  s.pc.cursor_row = -3;
  s.Send("x");
  EXPECT_EQ(s.pc.At(80, 1).ch, 'x');
  EXPECT_EQ(s.pc.cursor_row, 2);
}

TEST(AnsiDriver, InstalledAsTheConsoleDevice) {
  ScreenPc s;
  uint16_t handle = 0;
  ASSERT_EQ(s.pc.DosOpen("con", 2, handle), 0);
  size_t written = 0;
  ASSERT_EQ(s.pc.DosWrite(handle, reinterpret_cast<const uint8_t*>("\x1b[3;4Hok"), 8, written), 0);
  EXPECT_EQ(testing::RowText(s.pc, 3, 4, 5), "ok");
  EXPECT_EQ(s.pc.DosClose(handle), 0);
}

// The stored screens' encoder and this driver number the colours the same way: from any
// attribute the encoder has set, the SGR it writes for any other brings the driver there.
TEST(AnsiDriver, EncoderSgrReachesEveryAttributeFromEveryOther) {
  // One screen serves all the pairs, so the driver still has the attribute of the pair before; the
  // reset in a pair's first SGR is what makes the pairs independent.
  ScreenPc s;
  for (int from = 0; from < 128; ++from) {
    for (int to = 0; to < 128; ++to) {
      screens::detail::Rendition r;  // unknown: the first SGR starts with a reset
      for (int attr : {from, to}) {
        const screens::detail::Atom a = screens::detail::Sgr(r, static_cast<uint8_t>(attr));
        s.Send({a.bytes, a.size});
        ASSERT_EQ(s.driver.attribute(), attr) << std::hex << from << " -> " << to;
      }
    }
  }
}

}  // namespace
}  // namespace appform
