#include "terminal/tty.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "terminal/sequences.h"
#include "tests/pty_output.h"

namespace term {
namespace {

// The DEC private modes a string sets (h) or resets (l).
std::set<std::string> Modes(const std::string& s, char final) {
  std::set<std::string> modes;
  const std::regex mode("\x1b\\[\\?([0-9]+)([hl])");
  for (auto it = std::sregex_iterator(s.begin(), s.end(), mode); it != std::sregex_iterator();
       ++it) {
    if ((*it)[2].str()[0] == final) modes.insert((*it)[1].str());
  }
  return modes;
}

// The notice for a terminal that is too small fits it, whatever its size: no line wider
// than the terminal, no more lines than its rows, and, where there is room for them, the
// size needed and the size it has (in any wording, spaces aside).
TEST(SmallTerminalNotice, FitsTheTerminalWithBothSizes) {
  const TermSize need{80, 25};
  const struct {
    TermSize have;
    const char* first_line;  // nullptr: any
  } cases[] = {
      {{79, 25}, "Please make the terminal at least 80 x 25 (it is 79 x 25)."},
      {{60, 20}, "Please make the terminal at least 80 x 25 (it is 60 x 20)."},
      {{40, 10}, "Please make the terminal at least"},
      {{20, 25}, "Please make the"},
      {{20, 3}, "Needs 80 x 25 (is"},
      {{14, 2}, nullptr},
      {{13, 1}, "80x25 (13x1)"},
      {{6, 2}, nullptr},
      {{5, 3}, "80x25"},
      {{1, 30}, "8"},
      {{80, 24}, nullptr},
      {{200, 1}, nullptr},
      {{0, 0}, nullptr},  // size unknown
  };
  for (const auto& c : cases) {
    const std::string at = std::to_string(c.have.cols) + " x " + std::to_string(c.have.rows);
    const std::vector<std::string> lines = SmallTerminalNoticeLines(c.have, need);
    ASSERT_FALSE(lines.empty()) << at;
    if (c.have.rows > 0) {
      EXPECT_LE(lines.size(), static_cast<size_t>(c.have.rows)) << at;
    }
    std::string joined;
    for (const std::string& line : lines) {
      if (c.have.cols > 0) {
        EXPECT_LE(line.size(), static_cast<size_t>(c.have.cols)) << at;
      }
      for (char ch : line)
        if (ch != ' ') joined += ch;
    }
    EXPECT_NE(joined.find("80x25"), std::string::npos) << at << ": " << joined;
    const std::string have = std::to_string(c.have.cols) + "x" + std::to_string(c.have.rows);
    EXPECT_NE(joined.find(have), std::string::npos) << at << ": " << joined;
    if (c.first_line) {
      EXPECT_EQ(lines.front(), c.first_line) << at;
    }
  }
}

// Each line of the notice is placed at column 1 of its own row, after the screen is erased.
TEST(SmallTerminalNotice, EachLineAtColumnOneOfItsRow) {
  const std::string notice = SmallTerminalNotice({40, 10}, {80, 25});
  const size_t erase = notice.find(seq::kEraseDisplay);
  const size_t first = notice.find("\x1b[1;1HPlease make the terminal at least");
  const size_t second = notice.find("\x1b[2;1H80 x 25 (it is 40 x 10).");
  ASSERT_NE(erase, std::string::npos);
  EXPECT_LT(erase, first);
  ASSERT_NE(first, std::string::npos);
  EXPECT_LT(first, second);
  EXPECT_NE(second, std::string::npos);
}

TEST(RestoreString, SwitchesOffEveryModeTheProgramsSwitchOn) {
  // What the set-up switches on, and what frames switch on (the cursor hidden while the
  // program hides it) or off (wrap). Frames go out whole, each synchronized-output begin
  // with its end: the restore sends no end of its own, which terminals log as an error.
  const std::string switched_on = SetupString(true);
  const std::string restore = RestoreString(26, 25);
  EXPECT_EQ(restore.find(seq::kSynchronizedOutput.reset), std::string::npos);
  const std::set<std::string> reset = Modes(restore, 'l');
  for (const std::string& m : Modes(switched_on, 'h')) EXPECT_TRUE(reset.count(m)) << "mode " << m;
  // Wrap (switched off by the set-up) and the cursor (hidden by frames) come back on.
  const std::set<std::string> set = Modes(restore, 'h');
  for (const std::string& m :
       Modes(SetupString(true) + std::string(seq::kCursorVisible.reset), 'l')) {
    EXPECT_TRUE(set.count(m)) << "mode " << m;
  }
  EXPECT_NE(restore.find(seq::kSgrReset), std::string::npos);
  // The mouse modes are the set-up's only when asked for.
  EXPECT_TRUE(Modes(SetupString(false), 'h').empty());
  EXPECT_EQ(Modes(SetupString(true), 'h'), (std::set<std::string>{"1000", "1006"}));
}

TEST(RestoreString, PromptOnTheFinalRowScrollingOnlyPastTheLastRow) {
  struct Case {
    int final_row, terminal_rows;
    std::string placement;  // what follows the modes
  };
  const Case cases[] = {
      {2, 25, "\x1b[2;1H"},      // below the credits line
      {24, 25, "\x1b[24;1H"},    // below the form
      {25, 25, "\x1b[25;1H"},    // the last row: nothing scrolls
      {26, 25, "\x1b[25;1H\n"},  // one below: one line feed scrolls by one
      {26, 40, "\x1b[26;1H"},    // a taller terminal has the row
      {28, 25, "\x1b[25;1H\n\n\n"}, {0, 25, "\x1b[1;1H"},
  };
  for (const Case& c : cases) {
    const std::string s = RestoreString(c.final_row, c.terminal_rows);
    ASSERT_GE(s.size(), c.placement.size());
    EXPECT_EQ(s.substr(s.size() - c.placement.size()), c.placement)
        << c.final_row << " of " << c.terminal_rows;
    EXPECT_EQ(std::count(s.begin(), s.end(), '\n'),
              std::count(c.placement.begin(), c.placement.end(), '\n'));
  }
  // The handler's form fits in its buffer or is cut, never overrun.
  char small[8];
  EXPECT_EQ(FormatRestore(small, sizeof small, 26, 25), sizeof small);
}

// The real tty: a pseudo-terminal stands for the user's terminal.
class TtyOnPty : public test_pty::OnPty {
 protected:
  void SetUp() override {
    OnPty::SetUp();
    ASSERT_EQ(tcgetattr(slave_, &before_), 0);
  }
  // Everything written to the terminal so far.
  std::string Output() { return test_pty::ReadWritten(master_, 100); }
  termios Now() {
    termios t{};
    tcgetattr(slave_, &t);
    return t;
  }
  static bool Same(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && a.c_cc[VMIN] == b.c_cc[VMIN] && a.c_cc[VTIME] == b.c_cc[VTIME];
  }
  static void ExpectRaw(const termios& t) {
    EXPECT_EQ(t.c_lflag & (ECHO | ICANON | ISIG | IEXTEN), 0u);
    EXPECT_EQ(t.c_iflag & (ICRNL | IXON | ISTRIP | INLCR | IGNCR), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(t.c_cc[VMIN], 1);
  }
  termios before_{};
};

TEST_F(TtyOnPty, SetUpIsRawAndRestoreGivesEverythingBack) {
  {
    Tty tty(slave_, slave_, Tty::Options{.mouse = true, .screen_rows = 25});
    ASSERT_TRUE(tty.shows());
    ExpectRaw(Now());
    EXPECT_EQ(Output(), SetupString(true));
    tty.SetFinalRow(24);
    tty.Restore();
    EXPECT_TRUE(Same(Now(), before_));
    EXPECT_EQ(Output(), RestoreString(24, 25));
    tty.Restore();  // once only
    EXPECT_EQ(Output(), "");
  }
  // Without a final row the prompt goes below the screen rows.
  {
    Tty tty(slave_, slave_, Tty::Options{.screen_rows = 25});
    Output();
  }
  EXPECT_EQ(Output(), RestoreString(26, 25));
  EXPECT_TRUE(Same(Now(), before_));
}

TEST_F(TtyOnPty, InputWaitsTakeNoMoreThanThereIsRoomFor) {
  Tty tty(slave_, slave_, Tty::Options{});
  ASSERT_EQ(write(master_, "abcdefgh", 8), 8);
  std::string input;
  EXPECT_EQ(tty.Wait(tty.NowMs() + 30, 0, input), Tty::Wake::kTimeout);
  EXPECT_EQ(input, "");
  EXPECT_EQ(tty.Wait(tty.NowMs() + 1000, 3, input), Tty::Wake::kInput);
  EXPECT_EQ(input, "abc");
}

// SIGTSTP gives the terminal back and stops; SIGCONT takes it again and is reported. The
// terminal's owner runs in a child process, which the signals stop and continue.
TEST_F(TtyOnPty, SuspendGivesTheTerminalBackAndResumeTakesItAgain) {
  int report[2];
  ASSERT_EQ(pipe(report), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A process group of its own under the test's: a group whose parent is outside it
    // may stop (the system lets no orphaned one stop).
    setpgid(0, 0);
    Tty tty(slave_, slave_, Tty::Options{.mouse = true, .screen_rows = 25, .suspend = true});
    tty.SetFinalRow(24);
    (void)!write(report[1], "r", 1);
    std::string input;
    for (const char* note : {"c", "s"}) {
      while (!tty.TakeNotes().resumed) tty.Wait(std::nullopt, 4096, input);
      (void)!write(report[1], note, 1);
    }
    while (tty.Wait(std::nullopt, 4096, input) != Tty::Wake::kInput) {
    }
    tty.Restore();
    _exit(0);
  }
  char c = 0;
  ASSERT_EQ(read(report[0], &c, 1), 1);
  EXPECT_EQ(Output(), SetupString(true));
  ExpectRaw(Now());

  kill(child, SIGTSTP);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, WUNTRACED), child);
  EXPECT_TRUE(WIFSTOPPED(status));
  EXPECT_TRUE(Same(Now(), before_)) << "line mode while stopped";
  EXPECT_EQ(Output(), RestoreString(24, 25));

  kill(child, SIGCONT);
  ASSERT_EQ(read(report[0], &c, 1), 1);
  EXPECT_EQ(c, 'c');
  ExpectRaw(Now());
  EXPECT_EQ(Output(), SetupString(true));

  // A stop that is not the program's own (SIGSTOP), during which the shell puts its line
  // mode back: the continue takes raw mode and the set-up again.
  kill(child, SIGSTOP);
  ASSERT_EQ(waitpid(child, &status, WUNTRACED), child);
  ASSERT_EQ(tcsetattr(slave_, TCSANOW, &before_), 0);
  kill(child, SIGCONT);
  ASSERT_EQ(read(report[0], &c, 1), 1);
  EXPECT_EQ(c, 's');
  ExpectRaw(Now());
  EXPECT_EQ(Output(), SetupString(true));

  ASSERT_EQ(write(master_, "x", 1), 1);
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_TRUE(Same(Now(), before_));
  EXPECT_EQ(Output(), RestoreString(24, 25));
  close(report[0]);
  close(report[1]);
}

}  // namespace
}  // namespace term
