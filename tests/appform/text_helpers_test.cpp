/*
 * Checks the colour and cursor helpers and the credits screen on an emulated PC by reading back
 * its cells, cursor, palette and clock. The credits test copies the palette and puts old text on
 * the screen before ShowCredits, so that the restored palette and the clearing can be proved. Time
 * is virtual, which lets the fades be checked to the millisecond.
 */
#include "appform/text_helpers.h"

#include <gtest/gtest.h>

#include "appform/console/direct_console.h"
#include "appform/credits.h"
#include "appform/program_run.h"
#include "screens_fixture.h"

namespace appform {
namespace {

using testing::ScreenPc;

struct ColorsCase {
  uint8_t background, foreground, attribute;
};

TEST(SetColors, TakesTheAttributeFromItsArgumentsAlone) {
  // The background keeps its low 3 bits, moved to bits 4 to 6, and a foreground above 15 sets bit
  // 7. So (9, 4) gives 0x14, and (0, 20) gives 4 plus 0x80, 0x84.
  const ColorsCase cases[] = {
      {0, 7, 0x07},  {0, 9, 0x09},  {1, 15, 0x1F}, {9, 4, 0x14},
      {0, 20, 0x84}, {7, 31, 0xFF}, {15, 0, 0x70}, {0, 0x80, 0x80},
  };
  for (uint8_t before : {0x00, 0xFF, 0x5A}) {
    ScreenPc s;
    ConStartUp();
    for (const ColorsCase& c : cases) {
      ConsoleAttribute() = before;
      SetColors(c.background, c.foreground);
      EXPECT_EQ(ConsoleAttribute(), c.attribute)
          << int(c.background) << "," << int(c.foreground) << " over " << int(before);
    }
  }
}

TEST(Cursor, OffHidesAndOnGivesTheUnderlineWhateverTheShapeWas) {
  ScreenPc s;
  s.pc.BiosSetCursorShape(0x00, 0x0D);
  CursorOff();
  EXPECT_FALSE(s.pc.CursorVisible());
  EXPECT_EQ(s.pc.cursor_start, 0x20);
  EXPECT_EQ(s.pc.cursor_end, 0x00);
  CursorOn();
  EXPECT_TRUE(s.pc.CursorVisible());
  EXPECT_EQ(s.pc.cursor_start, 0x06);
  EXPECT_EQ(s.pc.cursor_end, 0x07);
}

// The credits line as its cells: text and attribute by column.
void ExpectCreditsLine(const TextPc& pc) {
  const std::string text = "ANSi/Code by [XK/zzQM]";
  // Each digit is the whole attribute of one character, on black: the i of ANSi has 9, the
  // brackets 8.
  const std::string colours = "1119111111111877877778";
  for (int i = 0; i < 22; ++i) {
    const uint8_t attr = static_cast<uint8_t>(colours[i] - '0');
    EXPECT_EQ(pc.At(i + 1, 1), (Cell{static_cast<uint8_t>(text[i]), attr})) << "column " << i + 1;
  }
}

TEST(ShowCredits, WritesTheLineOnAClearedScreenBetweenTwoFades) {
  for (uint8_t start_attribute : {0x07, 0x1F}) {
    ScreenPc s;
    s.pc.At(1, 1).attr = start_attribute;  // the console takes it from under the cursor
    ProgramRun run(s.pc);
    ConStartUp();
    const auto palette = s.pc.dac.rgb;
    s.Send("\x1b[2J\x1b[5;5Hthe form was here");
    ShowCredits();
    ExpectCreditsLine(s.pc);
    for (int row = 1; row <= kRows; ++row) {
      for (int col = row == 1 ? 23 : 1; col <= kColumns; ++col) {
        ASSERT_EQ(s.pc.At(col, row), (Cell{0x20, start_attribute})) << col << "," << row;
      }
    }
    // The attribute ends at 0x07 even after a start with 0x1F, while the cleared cells keep the
    // starting one.
    EXPECT_EQ(ConsoleAttribute(), 0x07);
    EXPECT_EQ(s.pc.cursor_col, 1);
    EXPECT_EQ(s.pc.cursor_row, 2);
    EXPECT_EQ(s.pc.dac.rgb, palette);
    EXPECT_EQ(s.clock.NowMs(), 3600u) << "two fades of 75 steps of 24 ms";
  }
}

}  // namespace
}  // namespace appform
