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

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "appform/console/appform_pc.h"
#include "appform/host/line_prompts.h"
#include "appform/host/stdin_host.h"
#include "appform/host/tty_host.h"
#include "terminal/renderer.h"
#include "terminal/runtime.h"
#include "terminal/scripted_terminal.h"
#include "terminal/tty.h"
#include "tests/pty_output.h"

namespace appform {
namespace {

std::vector<Keystroke> Keys(TextPc& pc) { return {pc.key_buffer.begin(), pc.key_buffer.end()}; }

constexpr Keystroke kEnter{0x0D, 0};
Keystroke Ch(char c) { return {static_cast<uint8_t>(c), 0}; }

// Standard input as the runtime reads it with no terminal, on the PC's clock.
term::Tty::Options OnClock(const Clock& clock) {
  return term::Tty::Options{.take_terminal = false, .clock = [&clock] { return clock.NowMs(); }};
}

constexpr term::RendererOptions kDirect{.colours = term::ColourMode::kTrueColour};

class NoHost final : public Host {
 public:
  void Wait(TextPc&, std::optional<uint64_t>) override {}
};

using test_pty::PipeWith;
using test_pty::Unread;

TEST(StdinHost, TakesBytesOnlyWhileFewerThanSixteenKeysWait) {
  const int fd = PipeWith(std::string(100, 'y'));
  VirtualClock clock;
  term::Tty input(fd, -1, OnClock(clock));
  term::Runtime runtime(input);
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
  term::Tty input(fd, -1, OnClock(clock));
  term::Runtime runtime(input);
  StdinHost host(clock, runtime);
  TextPc pc(clock, host);
  EXPECT_EQ(pc.ReadKey(), Ch('a'));
  EXPECT_EQ(pc.ReadKey(), kEnter);
  EXPECT_FALSE(pc.break_request);
  EXPECT_EQ(pc.ReadKey(), (Keystroke{0, 0}));  // the 0000h Ctrl-Break leaves
  EXPECT_TRUE(pc.break_request);
  EXPECT_TRUE(pc.input_ran_out) << "the ending is told from a Ctrl-Break typed";
  close(fd);
}

// A break that comes while input is still there (SIGINT, Ctrl-\) is not the input's end,
// on either host that takes keys from a pipe.
TEST(StdinHost, ABreakWithInputLeftIsNotTheInputsEnd) {
  const int fd = PipeWith("abc");
  VirtualClock clock;
  term::Tty input(fd, -1, OnClock(clock));
  term::Runtime runtime(input);
  StdinHost host(clock, runtime);
  TextPc pc(clock, host);
  EXPECT_EQ(pc.ReadKey(), Ch('a'));
  pc.key_buffer.clear();
  pc.RequestBreak();
  EXPECT_EQ(pc.ReadKey(), (Keystroke{0, 0}));
  EXPECT_FALSE(pc.input_ran_out);
  close(fd);
}

// A terminal that cannot position the cursor: the label of each slot the cursor reaches,
// once, in order; the ending "^C" (over the terminal's echo of ^C or ^\ for a key).
TEST(StdinHost, LinePromptsAskEachSlotByItsLabel) {
  std::string shown;
  const int fd = PipeWith("Al\r");
  VirtualClock clock;
  term::Tty input(fd, -1, OnClock(clock));
  term::Runtime runtime(input);
  LinePrompts prompts([&shown](std::string_view t) { shown += t; }, true, true);
  StdinHost host(clock, runtime, &prompts);
  TextPc pc(clock, host);
  pc.BiosSetCursorPos(11, 8);  // Name
  EXPECT_EQ(pc.ReadKey(), Ch('A'));
  EXPECT_EQ(shown, "Name: ");
  pc.BiosSetCursorPos(12, 8);
  pc.ReadKey();
  pc.ReadKey();
  pc.BiosSetCursorPos(55, 8);  // CPU/Speed, the slots between passed without a wait
  pc.ReadKey();                // the input ends: Ctrl-Break
  EXPECT_EQ(shown, "Name: CPU/Speed: ^C\r\n");
  close(fd);
}

TEST(StdinHost, CtrlBackslashAndSigintAreCtrlBreakOnALineTerminal) {
  const struct {
    int sig;
    bool echoes_control;
    bool ask;
    const char* shown;
  } cases[] = {
      {SIGQUIT, true, true, "Name: \b\b^C\r\n"},
      {SIGINT, true, true, "Name: \b\b^C\r\n"},
      {SIGINT, false, true, "Name: ^C\r\n"},
      {SIGQUIT, false, false, "^C\r\n"},  // a review asks for nothing
  };
  for (const auto& c : cases) {
    std::string shown;
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    VirtualClock clock;
    term::Tty::Options options = OnClock(clock);
    options.quit_is_interrupt = true;
    term::Tty input(ends[0], -1, options);
    term::Runtime runtime(input);
    LinePrompts prompts([&shown](std::string_view t) { shown += t; }, c.echoes_control, c.ask);
    StdinHost host(clock, runtime, &prompts);
    TextPc pc(clock, host);
    pc.BiosSetCursorPos(11, 8);
    std::thread later([sig = c.sig] {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      kill(getpid(), sig);
    });
    EXPECT_EQ(pc.ReadKey(), (Keystroke{0, 0})) << c.sig;
    later.join();
    EXPECT_TRUE(pc.break_request) << c.sig;
    EXPECT_EQ(shown, c.shown) << c.sig;
    close(ends[0]);
    close(ends[1]);
  }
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

// The terminal host on a scripted terminal: the runtime, the PC's clock (the terminal's) and
// the PC, all in memory.
struct OnScript {
  explicit OnScript(term::RendererOptions rendering = kDirect,
                    term::ScriptedTerminal::Options options = {.take = kTakeOptions})
      : terminal(options),
        runtime(terminal),
        clock(runtime),
        host(clock, runtime, rendering),
        pc(clock, host) {}
  term::ScriptedTerminal terminal;
  term::Runtime runtime;
  RuntimeClock clock;
  TtyHost host;
  TextPc pc;
};

TEST(TtyHost, TheScreenAtEightyByTwentyFiveTheNoticeAtOneCellLess) {
  struct Case {
    int cols, rows;
    bool screen;
  };
  for (const Case c :
       {Case{80, 25, true}, Case{79, 25, false}, Case{80, 24, false}, Case{132, 50, true}}) {
    OnScript run(kDirect, {.take = kTakeOptions, .geometry = {c.cols, c.rows, 0, 0}});
    run.pc.At(1, 1) = Cell{'Q', 0x07};
    run.host.Present(run.pc);
    const std::string out = run.terminal.output();
    EXPECT_EQ(out.find("Q") != std::string::npos, c.screen) << c.cols << " x " << c.rows;
    EXPECT_EQ(out.find("Please make the terminal at least 80 x 25") != std::string::npos, !c.screen)
        << c.cols << " x " << c.rows;
  }
}

// Keys from a pipe, drawn on a terminal too small: the wait for a larger terminal waits (it
// never spins writing the notice again and again) and ends once nothing more can come, the
// notice shown once and the keys kept: a pipe that ends, and one with more keys than the
// keyboard buffer holds.
TEST(TtyHost, KeysFromAPipeOnASmallTerminalWaitForALargerOne) {
  for (const std::string& keys : {std::string("x"), std::string(40, 'x')}) {
    OnScript run(kDirect,
                 {.take = kTakeOptions, .keys_from_terminal = false, .geometry = {40, 25, 0, 0}});
    run.terminal.InputAt(0, keys);
    run.host.Wait(run.pc, 1000);
    const std::string out = run.terminal.output();
    const std::string notice = term::SmallTerminalNotice({40, 25}, {80, 25});
    size_t shown = 0;
    for (size_t at = out.find(notice); at != std::string::npos; at = out.find(notice, at + 1))
      ++shown;
    EXPECT_EQ(shown, 1u) << keys.size() << " keys";
    EXPECT_TRUE(run.pc.KeyAvailable()) << keys.size() << " keys";
  }
}

TEST(TtyHost, TheRestorePutsThePromptBelowTheFinalScreen) {
  OnScript run;
  run.pc.At(1, 1) = Cell{'Q', 0x07};
  run.pc.cursor_row = 2;
  run.host.Present(run.pc);
  run.terminal.TakeOutput();
  run.runtime.Finish(200);
  EXPECT_EQ(run.terminal.output(), term::RestoreString(2, 25));
}

// The input decoder's Esc timeout runs on the terminal's clock: bytes that follow a lone Esc
// within it make one key with it, and once the clock has passed it the Esc is the Esc key.
TEST(TtyHost, EscTimingComesFromTheTerminalsClock) {
  OnScript run;
  run.terminal.InputAt(1000, "\x1b");
  run.terminal.InputAt(1000 + term::InputDecoder::kEscTimeoutMs - 1, "[A");
  run.terminal.InputAt(5000, "\x1b");
  run.terminal.InputAt(6000, "[A");
  run.host.Wait(run.pc, std::nullopt);
  EXPECT_EQ(Keys(run.pc), (std::vector<Keystroke>{{0x00, 0x48}}));  // Up, no Esc
  run.pc.key_buffer.clear();
  run.host.Wait(run.pc, std::nullopt);
  EXPECT_EQ(Keys(run.pc), (std::vector<Keystroke>{{0x1B, 0x01}}));
  EXPECT_EQ(run.clock.NowMs(), 5000 + term::InputDecoder::kEscTimeoutMs);
}

// Back from a stop the terminal may show anything: the whole screen is drawn again, not
// only what changed meanwhile.
TEST(TtyHost, EverythingIsDrawnAgainAfterAResume) {
  OnScript run;
  run.pc.At(1, 1) = Cell{'Q', 0x07};
  run.pc.At(80, 25) = Cell{'Z', 0x07};
  run.host.Present(run.pc);
  ASSERT_NE(run.terminal.TakeOutput().find('Q'), std::string::npos);
  run.host.Wait(run.pc, 10);
  EXPECT_EQ(run.terminal.TakeOutput().find('Q'), std::string::npos);  // nothing changed
  run.terminal.ResumeAt(15);
  run.host.Wait(run.pc, 20);
  const std::string out = run.terminal.TakeOutput();
  const size_t setup = out.rfind(term::SetupString(false));
  ASSERT_NE(setup, std::string::npos);
  EXPECT_NE(out.find('Q', setup), std::string::npos);
  EXPECT_NE(out.find('Z', setup), std::string::npos);
}

// Keys from a pipe while the terminal shows: a wait takes only as many bytes as there is
// room for in the BIOS buffer.
TEST(TtyHost, BytesFromAPipeArePaced) {
  OnScript run(kDirect, {.take = kTakeOptions, .keys_from_terminal = false});
  run.terminal.InputAt(0, std::string(100, 'y'));
  run.pc.WaitMs(30);
  EXPECT_EQ(run.pc.key_buffer.size(), 16u);
  EXPECT_EQ(run.terminal.unread(), 84u);
}

// Keys from a pipe that ends while the terminal shows: the PC takes the end as Ctrl-Break
// and notes that the input ran out.
TEST(TtyHost, APipeThatEndsIsCtrlBreakAndNoted) {
  OnScript run(kDirect, {.take = kTakeOptions, .keys_from_terminal = false});
  run.terminal.InputAt(0, "a");
  run.terminal.EndAt(10);
  EXPECT_EQ(run.pc.ReadKey(), Ch('a'));
  EXPECT_EQ(run.pc.ReadKey(), (Keystroke{0, 0}));
  EXPECT_TRUE(run.pc.break_request);
  EXPECT_TRUE(run.pc.input_ran_out);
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
TEST(TtyHost, PaletteModeFadesByEntriesAndEndsInDirectColours) {
  OnScript run(kPaletteMode);
  TextPc& pc = run.pc;
  for (int col = 1; col <= kColumns; ++col) pc.At(col, 3) = Cell{'Q', 0x1E};
  run.host.Present(pc);
  const std::string first = run.terminal.TakeOutput();
  EXPECT_NE(first.find("\x1b]4;11;rgb:ff/ff/55\x1b\\"), std::string::npos);  // yellow
  EXPECT_EQ(first.find("38;2;"), std::string::npos);
  EXPECT_NE(first.find('Q'), std::string::npos);

  FadeStep(pc, 1, 2);
  run.host.Present(pc);
  const std::string step = run.terminal.TakeOutput();
  EXPECT_EQ(step.find('Q'), std::string::npos);
  EXPECT_GE(Count(step, "\x1b]4;"), 1u);
  EXPECT_LE(Count(step, "\x1b]4;"), 16u);
  EXPECT_LE(step.size(), 400u);
  run.runtime.Finish(200);
  // Mid-fade: yellow at half its DAC value (31 of 63) is 7D 7D 28.
  const std::string end = run.terminal.output();
  const size_t screen = end.find("38;2;125;125;40");
  const size_t palette = end.find(term::PaletteRestore(term::PaletteKind::kOsc4));
  ASSERT_NE(screen, std::string::npos);
  ASSERT_NE(palette, std::string::npos);
  EXPECT_LT(end.find('Q', screen), palette);
  EXPECT_TRUE(
      end.ends_with(term::PaletteRestore(term::PaletteKind::kOsc4) + term::RestoreString(4, 25)));
}

// The ending's direct-colour screen is the whole screen, every cell drawn, however little
// the last frame changed: the terminal's palette goes back after it, and any cell not drawn
// again would change its colour with it.
TEST(TtyHost, TheEndingDrawsEveryCellInDirectColours) {
  OnScript run(kPaletteMode);
  TextPc& pc = run.pc;
  for (int row = 1; row <= kRows; ++row)
    pc.At(1, row) = Cell{static_cast<uint8_t>('A' + row), 0x1E};
  run.host.Present(pc);
  pc.At(40, 12) = Cell{'!', 0x1E};
  run.host.Present(pc);
  const std::string ending = run.terminal.ending_bytes();
  for (int row = 1; row <= kRows; ++row)
    EXPECT_NE(ending.find(static_cast<char>('A' + row)), std::string::npos) << "row " << row;
  EXPECT_NE(ending.find('!'), std::string::npos);
  EXPECT_TRUE(ending.ends_with(term::PaletteRestore(term::PaletteKind::kOsc4)));
}

// A cleared screen is one erase on the terminal even where the cells are the same before
// and after: a glyph's pixels beyond its own cell go with it. A terminal that erases only in
// its own default colours (no bce) gets the cleared screen's blanks written instead, every
// cell of it.
TEST(TtyHost, AClearedScreenIsErased) {
  for (const bool bce : {true, false}) {
    SCOPED_TRACE(bce);
    OnScript run(
        term::RendererOptions{.colours = term::ColourMode::kTrueColour, .back_colour_erase = bce});
    TextPc& pc = run.pc;
    pc.At(1, 1) = Cell{0xDB, 0x0F};
    run.host.Present(pc);
    run.terminal.TakeOutput();
    pc.ClearScreen(0x07);
    pc.At(1, 1) = Cell{0xDB, 0x0F};
    run.host.Present(pc);
    const std::string out = run.terminal.TakeOutput();
    EXPECT_EQ(out.find("\x1b[J") != std::string::npos, bce);
    EXPECT_NE(out.find("\u2588"), std::string::npos);
    if (!bce) {
      EXPECT_GE(std::count(out.begin(), out.end(), ' '), 80 * 25 - 1);
    }
  }
}

// A background job draws nothing; once in the foreground, it draws everything.
TEST(TtyHost, NothingIsDrawnInTheBackground) {
  OnScript run(kPaletteMode, {.take = kTakeOptions, .foreground = false});
  TextPc& pc = run.pc;
  run.terminal.TakeOutput();
  pc.At(1, 1) = Cell{'Q', 0x07};
  run.host.Present(pc);
  EXPECT_EQ(run.terminal.TakeOutput(), "");
  pc.PushKey(Ch('k'));
  run.terminal.ForegroundAt(100, true);
  // A wait for a key that is already there still shows nothing in the background, and
  // a wait for time draws once in the foreground.
  run.host.Wait(pc, std::nullopt);
  EXPECT_EQ(run.terminal.TakeOutput(), "");
  run.host.Wait(pc, 2 * term::Runtime::kForegroundPollMs);
  const std::string out = run.terminal.TakeOutput();
  EXPECT_NE(out.find('Q'), std::string::npos);
  EXPECT_NE(out.find("\x1b]4;"), std::string::npos);
}

// appform asks once whether the terminal's palette can be set; an answer still owed when the
// program ends is waited for a little, then thrown away, so that none reaches the shell.
TEST(RunOnTerminal, PaletteAnswersStillOwedAtTheEndAreThrownAway) {
  struct Case {
    const char* name;
    uint64_t delay_ms;  // of the answers after the query
    bool discarded;
  };
  for (const Case c : {Case{"in time", 10, false}, Case{"owed at the end", 100000, true}}) {
    term::ScriptedTerminal terminal({.take = kTakeOptions});
    terminal.Answer("\x1b[c", "\x1b]4;1;rgb:cdcd/0000/0000\x1b\\\x1b[?62;c", c.delay_ms);
    terminal.InputAt(60000, "\x1c");  // Ctrl-Break ends the program
    term::TerminalEnvironment env;
    env.input_is_tty = env.output_is_tty = true;
    env.term = "xterm-256color";
    env.terminfo_colours = 256;
    RunOnTerminal("", TerminalRun{.device = &terminal, .env = env});
    EXPECT_EQ(terminal.discards(), c.discarded ? 1 : 0) << c.name;
    EXPECT_TRUE(terminal.restored()) << c.name;
  }
}

// The terminal host over a pseudo-terminal, for what only the tty does (signals).
class TtyHostOnPty : public test_pty::OnPty {
 protected:
  std::string Output() { return test_pty::ReadWritten(master_, 50); }
};

// A kill in the middle of a fade finds the ending bytes of the last frame: the screen in
// direct colours, then the palette given back; so does a suspend, and the resume sets the
// palette again before it draws.
TEST_F(TtyHostOnPty, SignalsMidFadeLeaveTheScreenInDirectColoursAndThePaletteBack) {
  const std::string restore_palette = term::PaletteRestore(term::PaletteKind::kOsc4);
  for (const int sig : {SIGTERM, SIGTSTP}) {
    Output();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      term::Tty tty(slave_, slave_, term::Tty::Options{.suspend = true});
      term::Runtime runtime(tty);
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

}  // namespace
}  // namespace appform
