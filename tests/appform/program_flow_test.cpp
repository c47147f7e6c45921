#include "appform/program_flow.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "appform/application_file.h"
#include "appform/application_record.h"
#include "appform/console/direct_console.h"
#include "appform/fades.h"
#include "appform/program_run.h"
#include "appform/program_services.h"
#include "script_host.h"

namespace appform {
namespace {

using namespace std::string_literals;
using testing::ReadFileBytes;
using testing::RowText;
using testing::ScopedTempDir;
using testing::ScriptedPc;
using testing::WriteFileBytes;

const std::string kSig(AppSignature);

std::string FileOf(const std::vector<std::string>& fields) {
  std::string bytes = kSig + "\r\n";
  for (const std::string& f : fields) bytes += f + "\r\n";
  return bytes;
}

class ProgramFlowTest : public ::testing::Test {
 protected:
  ScopedTempDir dir;
  ScriptedPc s;
};

TEST_F(ProgramFlowTest, EntryRunUsesEveryKeyAndWritesExactBytes) {
  const std::string alice = "Alice" + std::string(25, 'x');
  const std::string forty = "0123456789012345678901234567890123456789";
  s.host
      .Keys(alice + "\r")        // Name: 30 typed, 24 stored
      .Keys("\x06\r")            // Handle: Ctrl-F retypes all 30
      .Keys("555-12344\b\r")     // Phone: Backspace
      .Keys("Wrong\x1BRight\r")  // CityState: Esc
      .Keys("abc\x01x\r")        // Music: Ctrl-A
      .Keys(
          "ab\x13"
          "c\r")                           // Texts: Ctrl-S
      .Keys("a\x03\x1A\x09\0H\0;b\r"s)     // Graphix: ignored controls and keys
      .Keys("\x04\x04\x04!\r")             // Coding: Ctrl-D up to the line end
      .Keys(std::string(130, 'o') + "\r")  // Other: the 127th key is ignored
      .Keys("Yes, sure\r")                 // HqMember: 5 stored
      .Keys("486DX2/66\r")                 // CpuSpeed
      .Keys("\r")                          // ModemBps: empty
      .Keys("\x82l\x8Ave \x7F\xFF\r")      // Employment: code page 437 bytes
      .Keys("\b\bNo #0\r")                 // OwnBbs: Backspace on an empty line
      .Keys(
          "\x1B"
          "a@b.c\r")        // InternetMail: Esc on an empty line
      .Keys(forty + "\r")   // WorkPerMonth: 37 stored
      .Keys("\x06\r")       // WhyAccepted1: Ctrl-F, 40 retyped
      .Keys("\x04x\x06\r")  // WhyAccepted2
      .Keys("end\r");       // WhyAccepted3
  EXPECT_EQ(RunAppform(s.pc, "").exit_code, 0);
  const std::string expected = FileOf(
      {alice.substr(0, 24), alice.substr(0, 24), "555-1234", "Right", "x", "ac", "ab", "ab!",
       std::string(24, 'o'), "Yes, ", "486DX2/66", "", "\x82l\x8Ave \x7F\xFF", "No #0", "a@b.c",
       forty.substr(0, 37), forty.substr(0, 37), "0x23456789012345678901234567890123456", "end"});
  EXPECT_EQ(ReadFileBytes(AppFileName), expected);
  EXPECT_TRUE(s.host.Empty());
  EXPECT_TRUE(s.stdout_text.empty());
  EXPECT_EQ(s.host.presents, 1);
}

TEST_F(ProgramFlowTest, EmptyEntryWritesSixtySevenBytes) {
  for (int i = 0; i < 19; ++i) s.host.Keys("\r");
  EXPECT_EQ(RunAppform(s.pc, "").exit_code, 0);
  EXPECT_EQ(ReadFileBytes(AppFileName).size(), 67u);
}

TEST_F(ProgramFlowTest, KeysTypedBeforeTheEntryAreTheFirstAnswer) {
  s.pc.PushKey({'E', 0x12});
  s.pc.PushKey({'a', 0x1E});
  s.host.At(500).Keys("rly\r");
  for (int i = 0; i < 18; ++i) s.host.Keys("\r");
  EXPECT_EQ(RunAppform(s.pc, "").exit_code, 0);
  EXPECT_EQ(ReadFileBytes(AppFileName).substr(29, 7), "Early\r\n");
}

TEST_F(ProgramFlowTest, CtrlBreakDuringEntryWritesNoFile) {
  struct Case {
    const char* name;
    void (*script)(testing::ScriptHost&);
    int row;  // where "^C" shows: after "Bo" in the Handle slot, or in the Name slot
    const char* shown;
  };
  const Case cases[] = {
      // Typed once the form is up, after the fades and the intro.
      {"break key",
       [](testing::ScriptHost& h) { h.At(60000).Keys("Alice\rBo").Break().Keys("b\r"); }, 9,
       "Bo^C"},
      {"input runs out", [](testing::ScriptHost& h) { h.At(60000).Keys("Alice\rBo"); }, 9, "Bo^C"},
      {"break during the fades, acted on at the first key read",
       [](testing::ScriptHost& h) { h.At(10).Break().At(60000).Keys("Alice\rBob\r"); }, 8, "^C  "},
  };
  for (const Case& c : cases) {
    ScriptedPc run;
    c.script(run.host);
    EXPECT_EQ(RunAppform(run.pc, "").exit_code, 255) << c.name;
    EXPECT_FALSE(std::filesystem::exists(AppFileName)) << c.name;
    EXPECT_EQ(RowText(run.pc, c.row, 11, 14), c.shown) << c.name;
    EXPECT_EQ(run.pc.cursor_col, 1) << c.name;
    EXPECT_EQ(run.pc.cursor_row, c.row + 1) << c.name;
    EXPECT_TRUE(run.pc.key_buffer.empty()) << c.name;
    EXPECT_TRUE(run.stdout_text.empty()) << c.name;
  }
}

TEST_F(ProgramFlowTest, EchoUsesTheStartUpAttributeAndGraphicsModesGiveWayToText) {
  // Each run ends at its second key wait, with the first answer's echo on the form.
  s.pc.video_mode = 0x12;
  s.pc.At(1, 1).attr = 0x4E;  // cleared by the mode set
  s.host.At(60000).Keys("a");
  EXPECT_EQ(RunAppform(s.pc, "").exit_code, 255);
  EXPECT_EQ(s.pc.video_mode, 3);
  EXPECT_EQ(s.pc.At(11, 8), (Cell{'a', 0x07}));

  ScriptedPc blink;
  blink.pc.At(1, 1).attr = 0x9F;
  blink.host.At(60000).Keys("a");
  EXPECT_EQ(RunAppform(blink.pc, "").exit_code, 255);
  EXPECT_EQ(blink.pc.At(11, 8), (Cell{'a', 0x1F}));
}

TEST_F(ProgramFlowTest, ReviewReadsTheFileAndWaitsForEnter) {
  std::vector<std::string> fields(19);
  fields[0] = "Alice";
  fields[18] = "because";
  WriteFileBytes("alice.app", FileOf(fields));
  s.host.Keys("\x1B \x03q\0H\0;"s).Key(testing::kGreyRight).Keys("\r");
  const RunResult review = RunAppform(s.pc, "alice.app");
  EXPECT_EQ(review.exit_code, 0);
  EXPECT_TRUE(s.host.Empty());
  EXPECT_EQ(review.answers.Name, "Alice");
  EXPECT_EQ(review.answers.WhyAccepted3, "because");
  EXPECT_FALSE(std::filesystem::exists(AppFileName));
  EXPECT_TRUE(s.stdout_text.empty());

  ScriptedPc no_enter;
  no_enter.host.Keys("abc");
  EXPECT_EQ(RunAppform(no_enter.pc, "alice.app").exit_code, 255);
  EXPECT_TRUE(no_enter.host.ran_out);
}

TEST_F(ProgramFlowTest, ReviewNameIsTakenWhole) {
  // A long name with spaces and bytes outside ASCII names exactly that file, never the
  // file its first 12 characters would name.
  std::vector<std::string> fields(19);
  fields[1] = "whole";
  const std::string name =
      "applications received/alice smith \xC3\xA9" + std::string(200, 'x') + ".app";
  std::filesystem::create_directory("applications received");
  WriteFileBytes(name, FileOf(fields));
  fields[1] = "cut";
  WriteFileBytes("applications", FileOf(fields));
  s.host.Keys("\r");
  const RunResult review = RunAppform(s.pc, name);
  EXPECT_EQ(review.exit_code, 0);
  EXPECT_EQ(review.answers.Handle, "whole");
}

TEST_F(ProgramFlowTest, EndingsAndTheirReports) {
  mkdir("folder", 0755);
  WriteFileBytes("bad.app", kSig + " \r\n");
  struct Case {
    const char* tail;
    int code;
    std::string report;
    std::string row24;  // what the last rows show afterwards
  };
  const Case cases[] = {
      {"missing.app", 2, "Runtime error 002 at 0000:03D8.\r\n", ""},
      {"nodir/x.app", 3, "Runtime error 003 at 0000:03D8.\r\n", ""},
      {"folder", 5, "Runtime error 005 at 0000:03D8.\r\n", ""},
      {"bad.app", 1, "", "Error."},
  };
  for (const Case& c : cases) {
    ScriptedPc run;
    // The form screen leaves the cursor at column 1 of row 25.
    run.pc.BiosSetCursorPos(1, 25);
    EXPECT_EQ(RunAppform(run.pc, c.tail).exit_code, c.code) << c.tail;
    EXPECT_EQ(run.stdout_text, c.report) << c.tail;
    EXPECT_EQ(run.host.presents, 1) << c.tail;
    if (!c.row24.empty()) {
      // The line end on row 25 scrolled the line up to row 24.
      EXPECT_EQ(RowText(run.pc, 24, 1, 7), c.row24 + " ");
      EXPECT_EQ(RowText(run.pc, 25), std::string(80, ' '));
      EXPECT_EQ(run.pc.cursor_row, 25);
      EXPECT_EQ(run.pc.cursor_col, 1);
    }
  }
}

TEST_F(ProgramFlowTest, EachRunStartsCleanAndLeavesNothingBehind) {
  // A first run leaves a record, a line buffer and a break request behind.
  s.host.Keys("Remembered\r");
  const RunResult first = RunAppform(s.pc, "");
  EXPECT_EQ(first.exit_code, 255);
  EXPECT_EQ(first.answers.Name, "Remembered");
  ScriptedPc second;
  second.host.Keys("\x06\r");  // Ctrl-F on the run's first line retypes nothing
  for (int i = 0; i < 18; ++i) second.host.Keys("\r");
  const RunResult fresh = RunAppform(second.pc, "");
  EXPECT_EQ(fresh.exit_code, 0);
  EXPECT_EQ(fresh.answers, ApplicationRecord{});
  EXPECT_EQ(ReadFileBytes(AppFileName).size(), 67u);
  // Once a run has ended there is no run and no PC to reach.
  EXPECT_THROW(CurrentRun(), std::logic_error);
  EXPECT_THROW(CurrentPc(), std::logic_error);

  // A run started inside another (a test's) has state of its own: a review name, palettes,
  // a record, a console attribute and a typed line of the outer run reach it not, and the
  // outer run finds them again after it.
  ScriptedPc outer_pc;
  ProgramRun outer(outer_pc.pc);
  outer.review_file_name = "outer.app";
  SavedPalette().fill(0x2A);
  WorkPalette().fill(0x15);
  TheApplicationRecord().Name = "outer";
  ConsoleAttribute() = 0x1E;
  outer_pc.host.Keys("typed\r");
  EXPECT_EQ(ConReadLine(), "typed");
  ScriptedPc inner;
  inner.host.Keys("\x06\r");
  for (int i = 0; i < 18; ++i) inner.host.Keys("\r");
  const RunResult nested = RunAppform(inner.pc, "");
  EXPECT_EQ(nested.exit_code, 0) << "entry mode: the outer review name is not the inner's";
  EXPECT_EQ(nested.answers, ApplicationRecord{});
  EXPECT_EQ(&CurrentPc(), &outer_pc.pc);
  EXPECT_EQ(ReviewFileName(), "outer.app");
  EXPECT_EQ(SavedPalette()[0], 0x2A);
  EXPECT_EQ(WorkPalette()[0], 0x15);
  EXPECT_EQ(TheApplicationRecord().Name, "outer");
  EXPECT_EQ(ConsoleAttribute(), 0x1E);
}

TEST(RuntimeErrorReportTest, ThreeDigitsAndUpperCaseHex) {
  EXPECT_EQ(RuntimeErrorReport(2, {0x0000, 0x03D8}), "Runtime error 002 at 0000:03D8.\r\n");
  EXPECT_EQ(RuntimeErrorReport(101, {0x1A2B, 0xFFFF}), "Runtime error 101 at 1A2B:FFFF.\r\n");
}

}  // namespace
}  // namespace appform
