/*
 * Drives the console functions against a scripted text-mode PC and then inspects its screen cells,
 * cursor, key buffer and palette ports. The Con functions take no PC argument: they act on the one
 * bound by the PcRun in force, so a test that needs another machine creates a fresh ScriptedPc
 * with its own PcRun and calls ConStartUp again. Start-up settles the attribute that later writes,
 * scrolls and clears use. A break request ends the program, which the tests observe as an exit
 * code through ExitCodeOf. The last two tests use the PC directly, without a console.
 */
#include "appform/console/direct_console.h"

#include <gtest/gtest.h>

#include "script_host.h"

namespace appform {
namespace {

using testing::ExitCodeOf;
using testing::RowText;
using testing::ScriptedPc;

class DirectConsoleTest : public ::testing::Test {
 protected:
  // The cell is coloured before ConStartUp because start-up takes the console attribute from the
  // cell under the cursor. The 1Eh expected by the tests below comes from here.
  void SetUp() override {
    s.pc.At(1, 1).attr = 0x1E;  // the cell under the cursor: yellow on blue
    ConStartUp();
  }
  TextPc& pc() { return s.pc; }
  ScriptedPc s;
  PcRun run{s.pc};
};

TEST_F(DirectConsoleTest, StartUpTakesAttributeWithoutBlinkAndKeepsTextModes) {
  EXPECT_EQ(ConsoleAttribute(), 0x1E);
  struct Case {
    uint8_t mode;
    uint8_t attr_under_cursor;
    uint8_t expected_mode;
    uint8_t expected_attribute;
  };
  // Bit 7 is dropped from the sampled attribute, so 9Fh gives 1Fh. For the two graphics modes the
  // 4Eh under the cursor has no effect on the result.
  const Case cases[] = {
      {0x03, 0x9F, 0x03, 0x1F},  // blink cleared
      {0x07, 0x70, 0x07, 0x70},  // monochrome text stays
      {0x02, 0x07, 0x02, 0x07},
      {0x12, 0x4E, 0x03, 0x07},  // a graphics mode: mode 3 set, screen cleared in 07h
      {0x13, 0x4E, 0x03, 0x07},
  };
  for (const Case& c : cases) {
    ScriptedPc fresh;
    fresh.pc.At(5, 7).attr = c.attr_under_cursor;
    fresh.pc.BiosSetCursorPos(5, 7);
    fresh.pc.video_mode = c.mode;
    PcRun fresh_run(fresh.pc);
    ConStartUp();
    EXPECT_EQ(fresh.pc.video_mode, c.expected_mode) << int(c.mode);
    EXPECT_EQ(ConsoleAttribute(), c.expected_attribute) << int(c.mode);
  }
}

TEST_F(DirectConsoleTest, WriteActsOnFourControlBytesAndShowsTheRest) {
  // Backspace moves left without erasing, so C replaces B; the carriage return lets D replace A,
  // giving "DC". The line feed keeps the column, which puts E in column 2 of row 2. The bell takes
  // no cell, and 1Bh and 01h are drawn in columns 3 and 4, leaving the cursor in column 5.
  ConWrite("AB\bC\rD\nE\a\x1B\x01");
  EXPECT_EQ(RowText(pc(), 1, 1, 3), "DC ");
  EXPECT_EQ(RowText(pc(), 2, 1, 4), " E\x1B\x01");
  EXPECT_EQ(pc().At(2, 2).attr, 0x1E);
  EXPECT_EQ(pc().bells, 1u);
  EXPECT_EQ(pc().cursor_col, 5);
  EXPECT_EQ(pc().cursor_row, 2);
  // Backspace stops at column 1.
  ConSetCursor(1, 3);
  ConWrite("\b\bX");
  EXPECT_EQ(pc().At(1, 3).ch, 'X');
}

TEST_F(DirectConsoleTest, WrapsAtColumnEightyAndScrollsBelowRowTwentyFive) {
  ConSetCursor(80, 3);
  // The wrap happens as soon as column 80 is filled, so y lands in column 1 of row 4 and the
  // cursor ends in column 2.
  ConWrite("xy");
  EXPECT_EQ(pc().At(80, 3).ch, 'x');
  EXPECT_EQ(pc().At(1, 4).ch, 'y');
  EXPECT_EQ(pc().cursor_col, 2);
  EXPECT_EQ(pc().cursor_row, 4);

  pc().At(1, 1) = Cell{'t', 0x07};
  pc().At(1, 2) = Cell{'u', 0x07};
  ConSetCursor(1, 25);
  // Filling column 80 of row 25 wraps at once and scrolls: the 80 marks end up on row 24, and the
  // new row 25 is blank in the console attribute 1Eh, not in the 07h of power-on.
  ConWrite(std::string(80, '#'));
  EXPECT_EQ(pc().At(1, 1).ch, 'u');  // everything moved up one row
  EXPECT_EQ(RowText(pc(), 24), std::string(80, '#'));
  for (int c = 1; c <= kColumns; ++c) EXPECT_EQ(pc().At(c, 25), (Cell{0x20, 0x1E}));
  EXPECT_EQ(pc().cursor_col, 1);
  EXPECT_EQ(pc().cursor_row, 25);

  ConWriteLine("z");  // a line end on row 25 scrolls too
  EXPECT_EQ(RowText(pc(), 24, 1, 2), "z ");
  EXPECT_EQ(pc().cursor_row, 25);
}

TEST_F(DirectConsoleTest, SetCursorIgnoresPositionsOffTheScreen) {
  ConSetCursor(7, 9);
  // The first four pairs have one coordinate out of range and the last has both. The whole request
  // is dropped, not clamped, so the valid coordinate is not applied either.
  for (auto [col, row] : {std::pair{81, 5}, {10, 26}, {0, 1}, {1, 0}, {-3, -3}}) {
    ConSetCursor(col, row);
    EXPECT_EQ(pc().cursor_col, 7);
    EXPECT_EQ(pc().cursor_row, 9);
  }
  ConSetCursor(80, 25);
  EXPECT_EQ(pc().cursor_col, 80);
  EXPECT_EQ(pc().cursor_row, 25);
}

TEST_F(DirectConsoleTest, ClearScreenUsesTheConsoleAttribute) {
  ConWrite("abc");
  ConClearScreen();
  for (const Cell& c : pc().cells) ASSERT_EQ(c, (Cell{0x20, 0x1E}));
  EXPECT_EQ(pc().cursor_col, 1);
  EXPECT_EQ(pc().cursor_row, 1);
}

TEST_F(DirectConsoleTest, ReadKeyGivesExtendedKeysInTwoCalls) {
  // Four keys give six reads. An extended key returns 0 and then its scan code, and the second
  // half comes without another wait, hence key_waits is 4. E0h counts as an extended prefix with a
  // scan code behind it, but as a character when the scan code is 0.
  s.host.Key(testing::kUp).Keys("a").Key(testing::kGreyRight).Key({0xE0, 0x00});
  EXPECT_EQ(ConReadKey(), 0);
  EXPECT_EQ(ConReadKey(), 0x48);
  EXPECT_EQ(ConReadKey(), 'a');
  EXPECT_EQ(ConReadKey(), 0);  // a grey key reads as an ordinary extended key
  EXPECT_EQ(ConReadKey(), 0x4D);
  EXPECT_EQ(ConReadKey(), 0xE0);  // alpha typed as a character stays a character
  EXPECT_EQ(s.host.key_waits, 4);
}

TEST_F(DirectConsoleTest, BreakIsActedOnAtTheNextWrite) {
  ConSetCursor(5, 10);
  pc().PushKey({'q', 0x10});
  pc().RequestBreak();
  // The text goes out first: "hi" in columns 5 and 6, then ^C in 7 and 8 and a line end. Acting on
  // the break also empties the key buffer, dropping the waiting q, and clears the request.
  EXPECT_EQ(ExitCodeOf([] { ConWrite("hi"); }), 255);
  EXPECT_EQ(RowText(pc(), 10, 5, 8), "hi^C");
  EXPECT_EQ(pc().At(7, 10).attr, 0x1E);
  EXPECT_EQ(pc().cursor_col, 1);
  EXPECT_EQ(pc().cursor_row, 11);
  EXPECT_TRUE(pc().key_buffer.empty());
  EXPECT_FALSE(pc().break_request);
  EXPECT_EQ(s.host.presents, 1);
}

TEST_F(DirectConsoleTest, ALineWithABreakPendingShowsTheBreakAfterItsText) {
  ConSetCursor(11, 8);
  pc().RequestBreak();
  // The break comes between the text and the line's own end, so there is one line end, not two:
  // the cursor stops on row 9.
  EXPECT_EQ(ExitCodeOf([] { ConWriteLine("abc"); }), 255);
  EXPECT_EQ(RowText(pc(), 8, 11, 17), "abc^C  ");
  EXPECT_EQ(pc().cursor_col, 1);
  EXPECT_EQ(pc().cursor_row, 9);
}

TEST_F(DirectConsoleTest, BreakIsActedOnAtTheNextKeyRead) {
  struct Case {
    const char* name;
    void (*script)(testing::ScriptHost&);
  };
  const Case cases[] = {
      {"while waiting", [](testing::ScriptHost& h) { h.Break(); }},
      {"after a typed key", [](testing::ScriptHost& h) { h.Keys("a").Break(); }},
      {"script ran out", [](testing::ScriptHost&) {}},
  };
  for (const Case& c : cases) {
    ScriptedPc fresh;
    PcRun fresh_run(fresh.pc);
    ConStartUp();
    c.script(fresh.host);
    ConSetCursor(3, 25);
    // The loop has no exit of its own; it ends because ConReadKey ends the program. One case needs
    // a second read, as the typed key is delivered before the break, and an exhausted script
    // counts as a break too, so the test cannot hang.
    EXPECT_EQ(ExitCodeOf([] {
                while (true) ConReadKey();
              }),
              255)
        << c.name;
    EXPECT_EQ(RowText(fresh.pc, 24, 3, 4), "^C") << c.name;  // the line end scrolled
    EXPECT_EQ(fresh.pc.cursor_row, 25) << c.name;
    EXPECT_TRUE(fresh.pc.key_buffer.empty()) << c.name;
  }
}

TEST_F(DirectConsoleTest, DacPortsCycleColoursAndKeepSixBits) {
  pc().Out(0x3C8, 0xFF);
  // Three writes fill one entry and then the index moves on. Entry 255 keeps the low six bits of
  // its bytes, so 41h becomes 01h and FFh becomes 3Fh; the next three go to entry 0, leaving the
  // write index at 1.
  for (uint8_t v : {0x3F, 0x41, 0xFF, 0x01, 0x02, 0x03}) pc().Out(0x3C9, v);
  EXPECT_EQ(pc().DacEntry(255), (std::array<uint8_t, 3>{0x3F, 0x01, 0x3F}));
  EXPECT_EQ(pc().DacEntry(0), (std::array<uint8_t, 3>{0x01, 0x02, 0x03}));  // index wrapped
  EXPECT_EQ(pc().In(0x3C8), 1);
  pc().Out(0x3C7, 0xFF);
  // After a read index is set, this port reports 3, the DAC's read state.
  EXPECT_EQ(pc().In(0x3C7), 0x03);
  std::vector<uint8_t> read;
  for (int i = 0; i < 6; ++i) read.push_back(pc().In(0x3C9));
  EXPECT_EQ(read, (std::vector<uint8_t>{0x3F, 0x01, 0x3F, 0x01, 0x02, 0x03}));
}

TEST(TextPcTest, PowerOnStateIsColourTextModeWithTheStandardPalette) {
  ScriptedPc s;
  EXPECT_EQ(s.pc.video_mode, 3);
  EXPECT_EQ(s.pc.At(80, 25), (Cell{0x20, 0x07}));
  EXPECT_TRUE(s.pc.CursorVisible());
  // Light grey, brown and white as the attribute palette selects them.
  EXPECT_EQ(s.pc.DacEntry(s.pc.attribute_palette[7]), (std::array<uint8_t, 3>{42, 42, 42}));
  EXPECT_EQ(s.pc.DacEntry(s.pc.attribute_palette[6]), (std::array<uint8_t, 3>{42, 21, 0}));
  EXPECT_EQ(s.pc.DacEntry(s.pc.attribute_palette[15]), (std::array<uint8_t, 3>{63, 63, 63}));
}

TEST(TextPcTest, WaitMsPassesTheTimeAndKeepsKeys) {
  ScriptedPc s;
  s.host.At(10).Keys("a").At(50).Keys("b");
  s.pc.WaitMs(0);
  EXPECT_EQ(s.host.clock.NowMs(), 0u);
  // A key arriving during a wait is buffered and does not cut the wait short: the key at 10 ms is
  // stored, and the clock still reaches 24.
  s.pc.WaitMs(24);
  EXPECT_EQ(s.host.clock.NowMs(), 24u);
  ASSERT_EQ(s.pc.key_buffer.size(), 1u);
  s.pc.WaitMs(65535);
  EXPECT_EQ(s.host.clock.NowMs(), 24u + 65535u);
  EXPECT_EQ(s.pc.key_buffer.size(), 2u);
}

}  // namespace
}  // namespace appform
