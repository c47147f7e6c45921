/*
 * Types scripted keys into the line input and the form entry, then compares returned lines, stored
 * fields and the echo on the screen. ConReadLine returns up to 126 characters and keeps the typed
 * text, which Ctrl-D and Ctrl-F can bring back in the next line. EnterForm reads one line per row
 * of FormFieldTable, in order, and stores a cut copy in the shared application record. A script
 * therefore has to supply an Enter for each of the 19 fields.
 */
#include "appform/form_entry.h"

#include <gtest/gtest.h>

#include "appform/application_record.h"
#include "appform/console/direct_console.h"
#include "appform/program_run.h"
#include "script_host.h"

namespace appform {
namespace {

using testing::ExitCodeOf;
using testing::RowText;
using testing::ScriptedPc;

class LineInputTest : public ::testing::Test {
 protected:
  void SetUp() override { ConStartUp(); }
  ScriptedPc s;
  PcRun run{s.pc};
};

TEST_F(LineInputTest, KeysOfTheLineInput) {
  struct Case {
    const char* name;
    std::string keys;
    std::string line;
    std::string echo;  // row 1 from column 1 afterwards
  };
  const std::string x126(126, 'x');
  // Some literals are split because a hex escape swallows following hex digits: "\x13d" would be
  // one escape. The row of extended keys gives its length, 13, as its zero bytes would otherwise
  // end the string. In the echoes, trailing blanks show that erased characters left the screen:
  // after "abc", two backspaces and d, row 1 reads "ad" and then blanks.
  const Case cases[] = {
      {"plain", "abc\r", "abc", "abc "},
      {"backspace", "abc\b\bd\r", "ad", "ad  "},
      {"ctrl-s",
       "abc\x13\x13"
       "d\r",
       "ad", "ad  "},
      {"backspace on empty line",
       "\b\b\x13"
       "a\r",
       "a", "a "},
      {"esc",
       "abc\x1B"
       "d\r",
       "d", "d   "},
      {"ctrl-a",
       "abc\x01"
       "d\r",
       "d", "d   "},
      {"esc on empty line", "\x1B\r", "", " "},
      {"ignored controls",
       std::string("a\x03\x1A\x07\x09\x0A\x7F\x1F"
                   "b\r"),
       "a\x7F"
       "b",
       "a\x7F"
       "b "},
      {"ignored extended keys", std::string("a\0H\0;\0G\0S\0Rb\r", 13), "ab", "ab "},
      {"high bytes", "\x82\xE0\xFF\r", "\x82\xE0\xFF", "\x82\xE0\xFF "},
      {"ctrl-d and ctrl-f on the first line",
       "\x04\x06"
       "ab\x04\r",
       "ab", "ab "},
      {"the 127th character", std::string(130, 'x') + "\r", x126, std::string(80, 'x')},
  };
  for (const Case& c : cases) {
    ScriptedPc fresh;
    PcRun fresh_run(fresh.pc);
    ConStartUp();
    fresh.host.Keys(c.keys);
    EXPECT_EQ(ConReadLine(), c.line) << c.name;
    EXPECT_EQ(RowText(fresh.pc, 1, 1, static_cast<int>(c.echo.size())), c.echo) << c.name;
    EXPECT_TRUE(fresh.host.Empty()) << c.name;
    EXPECT_EQ(fresh.pc.cursor_col, 1) << c.name;  // Enter echoed a line end
  }
}

TEST_F(LineInputTest, OverlongLineWrapsItsEchoAndStopsAt126) {
  s.host.Keys(std::string(130, 'x') + "\r");
  ConSetCursor(11, 8);
  EXPECT_EQ(ConReadLine().size(), 126u);
  // From column 11 the row has room for 70 characters; the other 56 of the 126 go to row 9. The
  // blank behind them shows that the four extra keys were not echoed, and Enter moves on to row
  // 10.
  EXPECT_EQ(RowText(s.pc, 8, 11, 80), std::string(70, 'x'));
  EXPECT_EQ(RowText(s.pc, 9, 1, 57), std::string(56, 'x') + " ");
  EXPECT_EQ(s.pc.cursor_row, 10);
}

TEST_F(LineInputTest, CtrlDAndCtrlFRetypeThePreviousLine) {
  struct Case {
    const char* name;
    std::string first;   // keys of the previous line
    std::string second;  // keys of the line under test
    std::string expected;
  };
  // The retyped text comes from what was typed at the same position, the current line lying over
  // the previous one. After "Hello", a J and two Ctrl-D give "Jel": J covers H, then e and l are
  // taken. Text erased from the current line can be retyped as well, even past the end of the
  // previous line. Retyping stops at the stored CR, so a second Ctrl-F adds nothing.
  const Case cases[] = {
      {"ctrl-f retypes all", "Hello world\r", "\x06\r", "Hello world"},
      {"ctrl-d one at a time", "Hello\r", "J\x04\x04\r", "Jel"},
      {"ctrl-f then more text", "Hello\r", "\x06!\r", "Hello!"},
      {"ctrl-d stops at the line end", "ab\r", "\x04\x04\x04\x04\r", "ab"},
      {"retypes what was typed, not what was kept", std::string(40, 'N') + "\r", "\x06\r",
       std::string(40, 'N')},
      {"up to 126 characters", std::string(130, 'y') + "\r", "\x06\r", std::string(126, 'y')},
      {"an erased stretch of this line", "abc\r", "xyzw\x1B\x06\r", "xyzw"},
      {"erased beyond the previous line's end", "ab\r", "abcdefg\x1B\x06\r", "abcdefg"},
      {"after backspace", "abc\r", "abc\b\x04\r", "abc"},
      {"empty previous line", "\r", "\x06\x04\r", ""},
      {"previous line ends at its CR", "ab\r", "\x06\x06z\r", "abz"},
  };
  for (const Case& c : cases) {
    ScriptedPc fresh;
    PcRun fresh_run(fresh.pc);
    ConStartUp();
    fresh.host.Keys(c.first).Keys(c.second);
    // The result is dropped; this call is needed to leave its typed text behind for the line under
    // test.
    ConReadLine();
    EXPECT_EQ(ConReadLine(), c.expected) << c.name;
  }
}

TEST_F(LineInputTest, CtrlBreakWhileWaitingEndsWithCaret) {
  s.host.Keys("ab").Break();
  ConSetCursor(11, 8);
  EXPECT_EQ(ExitCodeOf([] { ConReadLine(); }), 255);
  EXPECT_EQ(RowText(s.pc, 8, 11, 14), "ab^C");
  EXPECT_EQ(s.pc.cursor_col, 1);
  EXPECT_EQ(s.pc.cursor_row, 9);
}

TEST(FormEntryTest, EachAnswerGoesToItsSlotAndIsCutToItsField) {
  ScriptedPc s;
  ProgramRun run(s.pc);
  ConStartUp();
  const std::string thirty = "abcdefghijklmnopqrstuvwxyz0123";
  s.host.Keys(thirty + "\r");  // Name: 30 typed, 24 kept
  // Ctrl-F brings back the 30 characters typed, not the 24 kept, because the cut is made when the
  // answer is stored and not in the line input. The echo check on row 9 relies on this.
  s.host.Keys("\x06\r");       // Handle: the name retyped
  // The key script adds up to 19 lines: two names, seven empty answers, HqMember and nine more
  // empty ones.
  for (int i = 0; i < 7; ++i) s.host.Keys("\r");
  s.host.Keys("Yes, indeed\r");  // HqMember: 5 kept
  for (int i = 0; i < 9; ++i) s.host.Keys("\r");
  EnterForm();
  const ApplicationRecord& r = TheApplicationRecord();
  EXPECT_EQ(r.Name, thirty.substr(0, 24));
  EXPECT_EQ(r.Handle, thirty.substr(0, 24));
  EXPECT_EQ(r.HqMember, "Yes, ");
  EXPECT_EQ(r.WhyAccepted3, "");
  // The echo is not held to the slot.
  EXPECT_EQ(RowText(s.pc, 8, 11, 40), thirty);
  EXPECT_EQ(RowText(s.pc, 9, 11, 40), thirty);
  EXPECT_EQ(RowText(s.pc, 23, 17, 27), "Yes, indeed");
  // After the last slot on row 23 the line end leaves the cursor on row 24, no scroll.
  EXPECT_EQ(s.pc.cursor_col, 1);
  EXPECT_EQ(s.pc.cursor_row, 24);
  EXPECT_EQ(RowText(s.pc, 8, 11, 12), "ab");
  EXPECT_TRUE(s.host.Empty());
}

TEST(FormEntryTest, CursorVisitsTheSlotsInTableOrder) {
  ScriptedPc s;
  ProgramRun run(s.pc);
  ConStartUp();
  // The answers are A to S, one letter per field, so a letter in the wrong slot or member shows
  // which two were exchanged.
  for (size_t i = 0; i < FormFieldTable.size(); ++i) s.host.Keys(std::string(1, 'A' + i) + "\r");
  EnterForm();
  for (const FormField& f : FormFieldTable) {
    // The table's member pointer picks the stored field, and its first letter must stand in the
    // slot's first cell. The form itself is not drawn here, so the next cell is blank, not a dot.
    EXPECT_EQ(s.pc.At(f.column, f.row).ch, (TheApplicationRecord().*f.member)[0]) << f.name;
    EXPECT_EQ(s.pc.At(f.column + 1, f.row).ch, ' ') << f.name;
  }
  EXPECT_EQ(TheApplicationRecord().Name, "A");
  EXPECT_EQ(TheApplicationRecord().WhyAccepted3, "S");
}

TEST(FormFieldTableTest, SlotsLieOnTheScreenAndInsideTheirBrackets) {
  size_t total = 0;
  for (const FormField& f : FormFieldTable) {
    EXPECT_GE(f.column, 2) << f.name;  // room for the opening bracket
    // Column plus length is where the closing bracket stands, so that sum may reach 80 but not
    // pass it.
    EXPECT_LE(f.column + static_cast<int>(f.max_length), kColumns) << f.name;
    EXPECT_GE(f.row, 1);
    // With row 23 as the limit, the line end after an answer stays on the screen without scrolling
    // the form away.
    EXPECT_LE(f.row, 23);
    total += f.max_length;
  }
  EXPECT_EQ(total, 484u);
}

}  // namespace
}  // namespace appform
