// Whole runs of the program in virtual time, with the console's ANSI driver installed as
// DOS would have it: the screens, the fades and pauses, and every ending.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "appform/application_file.h"
#include "appform/console/ansi_driver.h"
#include "appform/console/appform_pc.h"
#include "appform/program_flow.h"
#include "script_host.h"

namespace appform {
namespace {

using testing::ReadFileBytes;
using testing::RowText;
using testing::ScopedTempDir;
using testing::ScriptHost;
using testing::WriteFileBytes;

// Notes what the screen looked like when the program first waited for a key, then lets
// the script play.
class WatchingHost final : public Host {
 public:
  ScriptHost script;
  std::optional<uint64_t> first_key_wait_ms;
  bool cursor_on_at_key_wait = false;
  std::array<uint8_t, 768> dac_at_key_wait{};
  std::string row8_at_key_wait;

  void Wait(TextPc& pc, std::optional<uint64_t> deadline_ms) override {
    if (!deadline_ms && !first_key_wait_ms) {
      first_key_wait_ms = script.clock.NowMs();
      cursor_on_at_key_wait = pc.CursorVisible();
      dac_at_key_wait = pc.dac.rgb;
      row8_at_key_wait = RowText(pc, 8);
    }
    script.Wait(pc, deadline_ms);
  }
  void Present(TextPc& pc) override { script.Present(pc); }
};

// The program's own PC (as every host builds it) on a watching script host. Standard
// output is collected, or, with to_screen, is the screen.
struct AppformRun {
  explicit AppformRun(bool to_screen = false)
      : appform(
            host.script.clock, host,
            to_screen ? std::function<void(const std::string&)>{}
                      : [this](const std::string& s) { stdout_text += s; }) {}
  ScopedTempDir dir;
  WatchingHost host;
  std::string stdout_text;
  AppformPc appform;
  TextPc& pc = appform.pc;
  std::array<uint8_t, 768> start_palette = pc.dac.rgb;
  int Start(std::string_view tail) { return RunAppform(appform.pc, tail).exit_code; }
  uint64_t Now() const { return host.script.clock.NowMs(); }
};

std::string AppFile(const std::vector<std::string>& answers) {
  std::string bytes = std::string(AppSignature) + "\r\n";
  for (const std::string& a : answers) bytes += a + "\r\n";
  return bytes;
}

constexpr uint64_t kFadeMs = 75 * 24;

TEST(WholeRun, EntryModeShowsTheLogoThenTakesTheFormAndEndsWithTheCredits) {
  AppformRun r;
  // Keys typed during the logo are read as the start of the first answer.
  r.host.script.At(3000).Keys("Al");
  r.host.script.At(20000).Keys("ice\r");
  for (int i = 1; i < 19; ++i) r.host.script.Keys("\r");

  EXPECT_EQ(r.Start(""), 0);
  // Fade out, logo in, 2000 ms, logo out, form in: then the first key wait.
  ASSERT_TRUE(r.host.first_key_wait_ms.has_value());
  EXPECT_EQ(*r.host.first_key_wait_ms, 4 * kFadeMs + 2000);
  EXPECT_TRUE(r.host.cursor_on_at_key_wait);
  EXPECT_EQ(r.host.dac_at_key_wait, r.start_palette);
  EXPECT_EQ(r.host.row8_at_key_wait.substr(1, 4), "Name");
  EXPECT_EQ(r.host.row8_at_key_wait.substr(10, 2), "Al");
  // The credits: a fade out and a fade in after the last answer.
  EXPECT_EQ(r.Now(), 20000 + 2 * kFadeMs);
  EXPECT_EQ(RowText(r.pc, 1, 1, 22), "ANSi/Code by [XK/zzQM]");
  EXPECT_EQ(RowText(r.pc, 2), std::string(80, ' '));
  EXPECT_EQ(FinalRow(r.pc), 2) << "the prompt under the credits";
  EXPECT_EQ(r.pc.dac.rgb, r.start_palette);
  EXPECT_TRUE(r.pc.CursorVisible());
  EXPECT_EQ(
      ReadFileBytes(r.dir.path() / "zzqm.app"),
      AppFile({"Alice", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", ""}));
}

TEST(WholeRun, ReviewModeShowsTheAnswersInTheFormAndWaitsForEnter) {
  AppformRun r;
  std::vector<std::string> answers(19);
  answers[0] = "Ann";
  answers[9] = "Yes";
  answers[18] = "last line";
  WriteFileBytes(r.dir.path() / "ann.app", AppFile(answers));
  r.host.script.At(4000).Keys(std::string("\x1b \x03\0H", 5)).Keys("\r");

  EXPECT_EQ(r.Start("ann.app"), 0);
  ASSERT_TRUE(r.host.first_key_wait_ms.has_value());
  EXPECT_EQ(*r.host.first_key_wait_ms, 2 * kFadeMs) << "no intro in review mode";
  EXPECT_TRUE(r.host.cursor_on_at_key_wait);
  EXPECT_EQ(RowText(r.pc, 8, 10, 35), "[Ann.....................]");
  EXPECT_EQ(RowText(r.pc, 23, 16, 22), "[Yes..]");
  EXPECT_EQ(RowText(r.pc, 23, 41, 49), "last line");
  EXPECT_EQ(RowText(r.pc, 1, 1, 22).find("ANSi"), std::string::npos) << "no credits";
  EXPECT_EQ(r.pc.dac.rgb, r.start_palette);
  EXPECT_TRUE(r.pc.CursorVisible());
  EXPECT_EQ(r.pc.cursor_row, 24);
  EXPECT_EQ(FinalRow(r.pc), 24) << "the prompt where the cursor stands, under the form";
}

TEST(WholeRun, NotAnApplicationFileEndsWithErrorUnderTheRaisedForm) {
  AppformRun r;
  WriteFileBytes(r.dir.path() / "bad.app", "not the signature\r\n");
  EXPECT_EQ(r.Start("bad.app"), 1);
  EXPECT_EQ(r.Now(), 3 * kFadeMs) << "the extra fade changes nothing but takes its time";
  EXPECT_EQ(RowText(r.pc, 24, 1, 6), "Error.");
  EXPECT_EQ(RowText(r.pc, 24, 7, 80), std::string(74, ' '));
  EXPECT_EQ(RowText(r.pc, 5, 2, 13), "General Info") << "the form moved up one row";
  EXPECT_EQ(RowText(r.pc, 22, 2, 10), "Yes or No");
  EXPECT_EQ(r.pc.cursor_col, 1);
  EXPECT_EQ(r.pc.cursor_row, 25);
  EXPECT_EQ(FinalRow(r.pc), 25) << "the prompt on the last row: nothing more scrolls";
  EXPECT_TRUE(r.pc.CursorVisible());
  EXPECT_EQ(r.pc.dac.rgb, r.start_palette);
  for (int col = 11; col <= 34; ++col) EXPECT_EQ(r.pc.At(col, 7).ch, '.') << "no answer shown";
}

TEST(WholeRun, AMissingReviewFileEndsWithTheReportAndTheCursorStillHidden) {
  AppformRun r;
  EXPECT_EQ(r.Start("missing.app"), 2);
  EXPECT_TRUE(r.stdout_text.starts_with("Runtime error 002 at ")) << r.stdout_text;
  EXPECT_FALSE(r.pc.CursorVisible());
  EXPECT_EQ(RowText(r.pc, 6, 2, 13), "General Info");
  EXPECT_EQ(r.pc.dac.rgb, r.start_palette);
}

TEST(WholeRun, WithStandardOutputTheScreenTheReportShowsAtTheCursor) {
  AppformRun r(/*to_screen=*/true);
  EXPECT_EQ(r.Start("missing.app"), 2);
  EXPECT_EQ(r.stdout_text, "");
  EXPECT_EQ(RowText(r.pc, 24, 1, 31), "Runtime error 002 at 0000:03D8.");
  EXPECT_EQ(r.pc.cursor_row, 25);
  EXPECT_EQ(FinalRow(r.pc), 25);
}

TEST(WholeRun, CtrlBreakInTheNameSlotLeavesTheFormAndThePromptBelowIt) {
  AppformRun r;
  r.host.script.At(10000).Keys("abc").At(11000).Break();
  EXPECT_EQ(r.Start(""), 255);
  EXPECT_EQ(RowText(r.pc, 8, 10, 16), "[abc^C.");
  EXPECT_EQ(FinalRow(r.pc), 24);
}

}  // namespace
}  // namespace appform
