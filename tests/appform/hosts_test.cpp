// The hosts that stand between the emulated PC and the outside: keys from a pipe, the
// real terminal's size rule and key timing, and where the prompt goes after the end.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "appform/appform_pc.h"
#include "appform/stdin_host.h"
#include "appform/tty_host.h"
#include "terminal/renderer.h"
#include "terminal/runtime.h"
#include "terminal/tty.h"
#include "tests/pty_output.h"

namespace appform {
namespace {

std::vector<Keystroke> Keys(TextPc& pc) { return {pc.key_buffer.begin(), pc.key_buffer.end()}; }

constexpr Keystroke kEnter{0x0D, 0};
Keystroke Ch(char c) { return {static_cast<uint8_t>(c), 0}; }

// A clock that a test moves from another thread.
class SteppedClock final : public Clock {
 public:
  uint64_t NowMs() const override { return now_.load(); }
  void Advance(uint64_t ms) { now_ += ms; }

 private:
  std::atomic<uint64_t> now_{0};
};

// A runtime whose clock is the PC's.
term::Runtime::Options OnClock(const Clock& clock) {
  return term::Runtime::Options{.clock = [&clock] { return clock.NowMs(); }};
}

class NoHost final : public Host {
 public:
  void Wait(TextPc&, std::optional<uint64_t>) override {}
};

using test_pty::PipeWith;
using test_pty::Unread;

TEST(StdinHost, TakesBytesOnlyWhileFewerThanSixteenKeysWait) {
  const int fd = PipeWith(std::string(100, 'y'));
  VirtualClock clock;
  term::Runtime runtime(fd, -1, OnClock(clock));
  StdinHost host(clock, runtime);
  TextPc pc(clock, host);
  host.Wait(pc, std::nullopt);
  EXPECT_EQ(pc.key_buffer.size(), 16u);
  EXPECT_EQ(Unread(fd), 84);
  // Sixteen keys read: sixteen more bytes come in at the next key wait.
  for (int i = 0; i < 16; ++i) pc.ReadKey();
  host.Wait(pc, std::nullopt);
  EXPECT_EQ(Unread(fd), 68);
  pc.key_buffer.clear();
  // Waits for time are over at once, keys stay in the pipe.
  host.Wait(pc, 5000);
  EXPECT_EQ(clock.NowMs(), 5000u);
  EXPECT_EQ(Unread(fd), 68);
  close(fd);
}

TEST(StdinHost, InputThatRunsOutIsCtrlBreak) {
  const int fd = PipeWith("a\r\n");
  VirtualClock clock;
  term::Runtime runtime(fd, -1, OnClock(clock));
  StdinHost host(clock, runtime);
  TextPc pc(clock, host);
  EXPECT_EQ(pc.ReadKey(), Ch('a'));
  EXPECT_EQ(pc.ReadKey(), kEnter);
  EXPECT_FALSE(pc.break_request);
  EXPECT_EQ(pc.ReadKey(), (Keystroke{0, 0}));  // the 0000h Ctrl-Break leaves
  EXPECT_TRUE(pc.break_request);
  close(fd);
}

TEST(FinalRow, BelowEveryNonBlankRowAndNotAboveTheCursor) {
  struct Case {
    const char* name;
    std::vector<int> text_rows;  // rows holding a glyph
    int cursor_col, cursor_row;
    int want;
  };
  const Case cases[] = {
      {"empty screen, cursor home", {}, 1, 1, 1},
      {"credits line, cursor on the next row", {1}, 1, 2, 2},
      {"cursor within a row of text", {1}, 5, 1, 2},
      {"cursor in column 2 of a blank row", {}, 2, 10, 11},
      {"form to row 23, cursor at row 24", {1, 8, 23}, 1, 24, 24},
      {"form to row 23, cursor up in the Name slot", {1, 8, 23}, 14, 8, 24},
      {"break after the Name slot: cursor on row 9", {1, 8, 23}, 1, 9, 24},
      {"form raised, Error. on row 24, cursor at row 25", {1, 23, 24}, 1, 25, 25},
      {"text on the last row", {25}, 1, 25, 26},
      {"cursor in the last row, not in column 1", {}, 3, 25, 26},
  };
  for (const Case& c : cases) {
    VirtualClock clock;
    NoHost host;
    TextPc pc(clock, host);
    for (int r : c.text_rows) pc.At(40, r) = Cell{'x', 0x07};
    pc.cursor_col = c.cursor_col;
    pc.cursor_row = c.cursor_row;
    EXPECT_EQ(FinalRow(pc), c.want) << c.name;
  }
  // A blank (space, 00h or FFh) shows nothing only on black; a coloured background shows.
  VirtualClock clock;
  NoHost host;
  TextPc pc(clock, host);
  pc.At(1, 3) = Cell{0x00, 0x0F};
  pc.At(2, 4) = Cell{0xFF, 0x07};
  EXPECT_EQ(FinalRow(pc), 1);
  pc.At(80, 6) = Cell{0x20, 0x10};
  EXPECT_EQ(FinalRow(pc), 7);
}

// The terminal host over a pseudo-terminal of a given size.
class TtyHostOnPty : public testing::Test {
 protected:
  void Open(int cols, int rows) {
    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(cols);
    ws.ws_row = static_cast<unsigned short>(rows);
    ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, &ws), 0);
  }
  void TearDown() override {
    if (master_ >= 0) close(master_);
    if (slave_ >= 0) close(slave_);
  }
  std::string Output() { return test_pty::ReadWritten(master_, 50); }
  int master_ = -1, slave_ = -1;
};

TEST_F(TtyHostOnPty, TheScreenAtEightyByTwentyFiveTheNoticeAtOneCellLess) {
  struct Case {
    int cols, rows;
    bool screen;
  };
  for (const Case c :
       {Case{80, 25, true}, Case{79, 25, false}, Case{80, 24, false}, Case{132, 50, true}}) {
    Open(c.cols, c.rows);
    {
      VirtualClock clock;
      term::Runtime runtime(slave_, slave_, OnClock(clock));
      TtyHost host(clock, runtime, term::RendererOptions{.colours = term::ColourMode::kTrueColour});
      TextPc pc(clock, host);
      pc.At(1, 1) = Cell{'Q', 0x07};
      host.Present(pc);
      const std::string out = Output();
      EXPECT_EQ(out.find("Q") != std::string::npos, c.screen) << c.cols << " x " << c.rows;
      EXPECT_EQ(out.find("Please make the terminal at least 80 x 25") != std::string::npos,
                !c.screen)
          << c.cols << " x " << c.rows;
    }
    TearDown();
    master_ = slave_ = -1;
  }
}

TEST_F(TtyHostOnPty, TheRestorePutsThePromptBelowTheFinalScreen) {
  Open(80, 25);
  VirtualClock clock;
  {
    term::Runtime runtime(slave_, slave_, OnClock(clock));
    TtyHost host(clock, runtime, term::RendererOptions{.colours = term::ColourMode::kTrueColour});
    TextPc pc(clock, host);
    pc.At(1, 1) = Cell{'Q', 0x07};
    pc.cursor_row = 2;
    host.Present(pc);
    Output();
  }
  EXPECT_EQ(Output(), term::RestoreString(2, 25));
}

// The key decoder's Esc timeout runs on the host's clock: on a clock that stands still a
// lone Esc stays open however long the real wait, and the bytes that follow it later
// make one key with it.
TEST_F(TtyHostOnPty, EscTimingComesFromTheInjectedClock) {
  Open(80, 25);
  SteppedClock clock;
  term::Runtime runtime(slave_, slave_, OnClock(clock));
  TtyHost host(clock, runtime, term::RendererOptions{.colours = term::ColourMode::kTrueColour});
  TextPc pc(clock, host);
  Output();
  ASSERT_EQ(write(master_, "\x1b", 1), 1);
  std::thread later([this] {
    usleep(150 * 1000);  // far past the Esc timeout of the real clock
    EXPECT_EQ(write(master_, "[A", 2), 2);
  });
  host.Wait(pc, std::nullopt);
  later.join();
  EXPECT_EQ(Keys(pc), (std::vector<Keystroke>{{0x00, 0x48}}));  // Up, no Esc

  // Once the clock has passed the timeout, the Esc is the Esc key.
  pc.key_buffer.clear();
  ASSERT_EQ(write(master_, "\x1b", 1), 1);
  std::thread tick([&clock] {
    usleep(50 * 1000);
    clock.Advance(term::KeyDecoder::kEscTimeoutMs);
  });
  host.Wait(pc, std::nullopt);
  tick.join();
  EXPECT_EQ(Keys(pc), (std::vector<Keystroke>{{0x1B, 0x01}}));
}

// Back from a stop the terminal may show anything: the whole screen is drawn again, not
// only what changed meanwhile.
TEST_F(TtyHostOnPty, EverythingIsDrawnAgainAfterAResume) {
  Open(80, 25);
  term::Runtime runtime(slave_, slave_, term::Runtime::Options{});
  RuntimeClock clock(runtime);
  TtyHost host(clock, runtime, term::RendererOptions{.colours = term::ColourMode::kTrueColour});
  TextPc pc(clock, host);
  pc.At(1, 1) = Cell{'Q', 0x07};
  pc.At(80, 25) = Cell{'Z', 0x07};
  host.Present(pc);
  ASSERT_NE(Output().find('Q'), std::string::npos);
  host.Wait(pc, clock.NowMs() + 10);
  EXPECT_EQ(Output().find('Q'), std::string::npos);  // nothing changed, nothing sent
  raise(SIGCONT);                                    // as after a stop that was not ours
  host.Wait(pc, clock.NowMs() + 20);
  const std::string out = Output();
  EXPECT_NE(out.find('Q'), std::string::npos);
  EXPECT_NE(out.find('Z'), std::string::npos);
}

// Keys from a pipe while the terminal shows: a wait takes only as many bytes as there is
// room for in the BIOS buffer.
TEST_F(TtyHostOnPty, BytesFromAPipeArePaced) {
  Open(80, 25);
  const int fd = PipeWith(std::string(100, 'y'));
  term::Runtime runtime(fd, slave_, term::Runtime::Options{});
  ASSERT_TRUE(runtime.shows());
  RuntimeClock clock(runtime);
  TtyHost host(clock, runtime, term::RendererOptions{.colours = term::ColourMode::kTrueColour});
  TextPc pc(clock, host);
  pc.WaitMs(30);
  EXPECT_EQ(pc.key_buffer.size(), 16u);
  EXPECT_EQ(Unread(fd), 84);
  close(fd);
}

constexpr term::RendererOptions kPaletteMode{.colours = term::ColourMode::kTrueColour,
                                             .palette = term::PaletteKind::kOsc4};

size_t Count(const std::string& s, std::string_view what) {
  size_t n = 0;
  for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
  return n;
}

// One step of a fade as the program makes it: every text colour's DAC entry scaled.
void FadeStep(TextPc& pc, int step, int steps) {
  for (uint8_t colour = 0; colour < 16; ++colour) {
    const uint8_t entry = pc.attribute_palette[colour];
    const auto full = vga::kDefaultDac;
    pc.Out(0x3C8, entry);
    for (int c = 0; c < 3; ++c)
      pc.Out(0x3C9, static_cast<uint8_t>(full[entry * 3u + static_cast<size_t>(c)] * step / steps));
  }
}

// In palette mode the cells carry palette indices and the colours go into the terminal's
// palette: a fade step is palette entries only, and the screen is left in direct colours
// with the user's palette given back.
TEST_F(TtyHostOnPty, PaletteModeFadesByEntriesAndEndsInDirectColours) {
  Open(80, 25);
  VirtualClock clock;
  {
    term::Runtime runtime(slave_, slave_, OnClock(clock));
    TtyHost host(clock, runtime, kPaletteMode);
    TextPc pc(clock, host);
    for (int col = 1; col <= kColumns; ++col) pc.At(col, 3) = Cell{'Q', 0x1E};
    host.Present(pc);
    const std::string first = Output();
    EXPECT_NE(first.find("\x1b]4;11;rgb:ff/ff/55\x1b\\"), std::string::npos);  // yellow
    EXPECT_EQ(first.find("38;2;"), std::string::npos);
    EXPECT_NE(first.find('Q'), std::string::npos);

    FadeStep(pc, 1, 2);
    host.Present(pc);
    const std::string step = Output();
    EXPECT_EQ(step.find('Q'), std::string::npos);
    EXPECT_GE(Count(step, "\x1b]4;"), 1u);
    EXPECT_LE(Count(step, "\x1b]4;"), 16u);
    EXPECT_LE(step.size(), 400u);
  }
  // Mid-fade: yellow at half its DAC value (31 of 63) is 7D 7D 28.
  const std::string end = Output();
  const size_t screen = end.find("38;2;125;125;40");
  const size_t palette = end.find(term::PaletteRestore(term::PaletteKind::kOsc4));
  ASSERT_NE(screen, std::string::npos);
  ASSERT_NE(palette, std::string::npos);
  EXPECT_LT(end.find('Q', screen), palette);
  EXPECT_TRUE(
      end.ends_with(term::PaletteRestore(term::PaletteKind::kOsc4) + term::RestoreString(4, 25)));
}

// A kill in the middle of a fade finds the ending bytes of the last frame: the screen in
// direct colours, then the palette given back; so does a suspend, and the resume sets the
// palette again before it draws.
TEST_F(TtyHostOnPty, SignalsMidFadeLeaveTheScreenInDirectColoursAndThePaletteBack) {
  Open(80, 25);
  const std::string restore_palette = term::PaletteRestore(term::PaletteKind::kOsc4);
  for (const int sig : {SIGTERM, SIGTSTP}) {
    Output();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      term::Runtime runtime(slave_, slave_, term::Runtime::Options{});
      RuntimeClock clock(runtime);
      TtyHost host(clock, runtime, kPaletteMode);
      TextPc pc(clock, host);
      pc.At(5, 2) = Cell{'Q', 0x1E};
      host.Present(pc);
      FadeStep(pc, 1, 2);
      host.Present(pc);
      raise(sig);
      // Back from the stop (SIGCONT from the test): drawn again.
      host.Wait(pc, clock.NowMs() + 50);
      _exit(0);
    }
    std::string out;
    int status = 0;
    for (;;) {
      const pid_t r = waitpid(child, &status, WUNTRACED | WNOHANG);
      out += Output();
      if (r == child && WIFSTOPPED(status)) {
        out += "<stopped>";
        kill(child, SIGCONT);
      } else if (r == child) {
        break;
      }
    }
    out += Output();
    const size_t ending = out.find("38;2;125;125;40");
    ASSERT_NE(ending, std::string::npos) << sig;
    const size_t palette_back = out.find(restore_palette, ending);
    ASSERT_NE(palette_back, std::string::npos) << sig;
    EXPECT_LT(out.find('Q', ending), palette_back) << sig;
    if (sig == SIGTERM) {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
    } else {
      // After the resume: the palette set again, then the cell.
      const size_t resumed = palette_back;
      const size_t entry = out.find("\x1b]4;11;rgb:7d/7d/28", resumed);
      ASSERT_NE(entry, std::string::npos);
      EXPECT_LT(entry, out.find('Q', resumed));
    }
  }
}

// A cleared screen is one erase on the terminal even where the cells are the same before
// and after: a glyph's pixels beyond its own cell go with it.
TEST_F(TtyHostOnPty, AClearedScreenIsErased) {
  Open(80, 25);
  VirtualClock clock;
  term::Runtime runtime(slave_, slave_, OnClock(clock));
  TtyHost host(clock, runtime, term::RendererOptions{.colours = term::ColourMode::kTrueColour});
  TextPc pc(clock, host);
  pc.At(1, 1) = Cell{0xDB, 0x0F};
  host.Present(pc);
  Output();
  pc.ClearScreen(0x07);
  pc.At(1, 1) = Cell{0xDB, 0x0F};
  host.Present(pc);
  const std::string out = Output();
  EXPECT_NE(out.find("\x1b[J"), std::string::npos);
  EXPECT_NE(out.find("\u2588"), std::string::npos);
}

// A background job draws nothing; once in the foreground, it draws everything.
TEST_F(TtyHostOnPty, NothingIsDrawnInTheBackground) {
  Open(80, 25);
  std::atomic<bool> foreground{false};
  term::Runtime runtime(slave_, slave_, term::Runtime::Options{.foreground = [&foreground] {
                          return foreground.load();
                        }});
  RuntimeClock clock(runtime);
  TtyHost host(clock, runtime, kPaletteMode);
  TextPc pc(clock, host);
  Output();
  pc.At(1, 1) = Cell{'Q', 0x07};
  host.Present(pc);
  EXPECT_EQ(Output(), "");
  pc.PushKey(Ch('k'));
  std::thread later([&foreground] {
    usleep(100 * 1000);
    foreground = true;
  });
  // A wait for a key that is already there still shows nothing in the background, and
  // a wait for time draws once in the foreground.
  host.Wait(pc, std::nullopt);
  EXPECT_EQ(Output(), "");
  host.Wait(pc, clock.NowMs() + 2 * term::Runtime::kForegroundPollMs);
  later.join();
  const std::string out = Output();
  EXPECT_NE(out.find('Q'), std::string::npos);
  EXPECT_NE(out.find("\x1b]4;"), std::string::npos);
}

}  // namespace
}  // namespace appform
