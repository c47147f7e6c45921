/*
 * Draws an application record over the form on an emulated screen and reads the cells back.
 * ReviewPc starts the console and draws the blank form, a test fills TheApplicationRecord if it
 * needs values, and ShowApplication writes them into the slots. FormFieldTable supplies both
 * positions and record members to the checks that loop over the fields.
 */
#include "appform/review_display.h"

#include <gtest/gtest.h>

#include "appform/application_record.h"
#include "appform/console/direct_console.h"
#include "appform/program_run.h"
#include "appform/screens/ansi_screen.h"
#include "screens_fixture.h"

namespace appform {
namespace {

using testing::RowText;
using testing::ScreenPc;

struct ReviewPc : ScreenPc {
  ReviewPc() {
    ConStartUp();
    WriteAnsiScreen(FormScreen);
  }
  ProgramRun program_run{pc};
};

// Takes one column more on each side than the field has, so both brackets are compared and an
// overlong write would show.
std::string Slot(const TextPc& pc, const FormField& f) {
  return RowText(pc, f.row, f.column - 1, f.column + static_cast<int>(f.max_length));
}

TEST(ShowApplication, WritesEachFieldIntoItsSlotInTheConsoleAttribute) {
  ReviewPc s;
  ApplicationRecord& r = TheApplicationRecord();
  r.Name = "Ann";
  r.HqMember = "Yes";
  r.CpuSpeed = std::string(23, 'C');  // a full field reaches the bracket, not over it
  r.WhyAccepted3 = "because";
  ShowApplication();
  for (const FormField& f : FormFieldTable) {
    const std::string value = r.*f.member;
    // The count is unsigned, so the values above must fit: CpuSpeed with 23 characters leaves 0
    // dots, and a longer one would wrap.
    const std::string dots(f.max_length - value.size(), '.');
    EXPECT_EQ(Slot(s.pc, f), "[" + value + dots + "]") << f.name;
    for (size_t i = 0; i < value.size(); ++i) {
      EXPECT_EQ(s.pc.At(f.column + static_cast<int>(i), f.row).attr, 0x07) << f.name;
    }
  }
  EXPECT_EQ(s.pc.cursor_col, 1);
  EXPECT_EQ(s.pc.cursor_row, 24);
  EXPECT_EQ(RowText(s.pc, 24), std::string(80, ' '));
}

TEST(ShowApplication, AnEmptyRecordLeavesEveryDot) {
  ReviewPc s;
  ShowApplication();
  for (const FormField& f : FormFieldTable) {
    // "[....]": the slot's dots between its brackets.
    std::string slot(f.max_length + 2, '.');
    slot.front() = '[';
    slot.back() = ']';
    EXPECT_EQ(Slot(s.pc, f), slot) << f.name;
  }
  EXPECT_EQ(s.pc.cursor_row, 24);
}

TEST(ShowApplication, ControlBytesInAFieldFromAForeignFile) {
  ReviewPc s;
  ApplicationRecord& r = TheApplicationRecord();
  r.Other = "ab\ncd";     // a line feed continues one row lower in the same column
  r.Handle = "\x1b[2Jx";  // escape is shown, never interpreted
  ShowApplication();
  EXPECT_EQ(RowText(s.pc, 19, 11, 12), "ab");
  EXPECT_EQ(RowText(s.pc, 20, 13, 14), "cd");
  EXPECT_EQ(RowText(s.pc, 9, 11, 15), "\x1b[2Jx");
  // At takes the column first, RowText the row. This cell is the N of the Name label, which a
  // clear would blank.
  EXPECT_EQ(s.pc.At(2, 8).ch, 'N') << "the screen was not cleared";
}

}  // namespace
}  // namespace appform
