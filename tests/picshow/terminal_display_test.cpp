#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <set>
#include <thread>

#include "picshow/display/displayed_image.h"
#include "picshow/display/pc_model.h"
#include "picshow/display/presenter.h"
#include "picshow/display/run.h"
#include "picshow/display/terminal_host.h"
#include "picshow/find_picture.h"
#include "picshow/key_mouse_wait.h"
#include "picshow/pcx_planar.h"
#include "picshow/picture/data_image.h"
#include "picshow/platform/pc_bus.h"
#include "picshow/program_flow.h"
#include "picshow/program_run.h"
#include "picshow/svga_setup.h"
#include "picshow/text_mode_return.h"
#include "terminal/runtime.h"
#include "terminal/scripted_terminal.h"
#include "terminal/tty.h"
#include "tests/pty_output.h"

namespace picshow {
namespace {

term::TerminalAbilities Caps(term::PictureProtocol protocol) {
  term::TerminalAbilities caps;
  caps.protocol = protocol;
  caps.colours = term::ColourMode::kTrueColour;
  caps.synchronized_output = true;
  caps.cell = {6, 13};
  caps.cell_known = true;
  caps.columns = 140;
  caps.rows = 50;
  return caps;
}

TEST(TerminalDisplay, ModelOffersTheVesaModeOnlyWhereThePictureCanShow) {
  struct Case {
    term::PictureProtocol protocol;
    uint16_t mode;
  };
  for (const Case c :
       {Case{term::PictureProtocol::kSixel, 0x6A}, Case{term::PictureProtocol::kKitty, 0x6A},
        Case{term::PictureProtocol::kSymbols, 0x6A}, Case{term::PictureProtocol::kNone, 0}}) {
    SvgaPc pc(TerminalPcModel(Caps(c.protocol)));
    BindPc bind(pc);
    ProgramRun state;  // fresh program state
    EXPECT_EQ(SetSvgaMode(), c.mode) << static_cast<int>(c.protocol);
  }
}

TEST(TerminalDisplay, PictureSentOnceAfterDisplayOnAndRemovedInTextMode) {
  for (const auto protocol : {term::PictureProtocol::kSixel, term::PictureProtocol::kKitty,
                              term::PictureProtocol::kSymbols}) {
    SCOPED_TRACE(static_cast<int>(protocol));
    SvgaPc pc(TerminalPcModel(Caps(protocol)));
    BindPc bind(pc);
    ProgramRun state;  // fresh program state
    PicturePresenter presenter(Caps(protocol));
    ASSERT_NE(SetSvgaMode(), 0);
    DisplayOff();
    EXPECT_EQ(presenter.Present(pc), "");  // blanked: nothing shown
    DisplayOn();
    const std::string picture = presenter.Present(pc);
    EXPECT_NE(picture.find("\x1b[H\x1b[2J\x1b[?25l"), std::string::npos);
    const char* start = protocol == term::PictureProtocol::kSixel   ? "\x1bP"
                        : protocol == term::PictureProtocol::kKitty ? "\x1b_G"
                                                                    : "\x1b[1;1H";
    EXPECT_NE(picture.find(start), std::string::npos);
    EXPECT_EQ(presenter.Present(pc), "");  // once
    SetTextMode();
    const std::string removal = presenter.Present(pc);
    EXPECT_NE(removal.find("\x1b[H\x1b[2J\x1b[?25h"), std::string::npos);
    EXPECT_EQ(removal.find("\x1b_Ga=d") != std::string::npos,
              protocol == term::PictureProtocol::kKitty);
    EXPECT_FALSE(presenter.showing());
  }
}

TEST(TerminalDisplay, ImageGoesThroughAttributePaletteAndDac) {
  SvgaPc pc(TerminalPcModel(Caps(term::PictureProtocol::kSixel)));
  BindPc bind(pc);
  ProgramRun state;  // fresh program state
  SetSvgaMode();
  SetPaletteRegister(1, 9);
  SetDacRegister(9, 63, 32, 0);
  const term::IndexedImage image = DisplayedImage(pc);
  ASSERT_EQ(image.palette.size(), 16u);
  EXPECT_EQ(image.palette[1], (term::Rgb{255, 130, 0}));
  EXPECT_EQ(image.pixels.size(), 800u * 600u);
}

// The size a picture was sent at, read back from its bytes: the sixel raster attributes, the
// kitty transmission's s= and v=, the number of symbol rows placed.
term::PixelSize SentSize(term::PictureProtocol protocol, const std::string& bytes) {
  auto number_after = [&](std::string_view key, std::size_t from = 0) {
    const std::size_t at = bytes.find(key, from);
    return at == std::string::npos ? -1 : std::atoi(bytes.c_str() + at + key.size());
  };
  switch (protocol) {
    case term::PictureProtocol::kSixel: {
      const std::size_t at = bytes.find("\"1;1;");
      if (at == std::string::npos) return {};
      const int w = std::atoi(bytes.c_str() + at + 5);
      return {w, number_after(";", bytes.find(';', at + 5))};
    }
    case term::PictureProtocol::kKitty:
      return {number_after(",s="), number_after(",v=")};
    case term::PictureProtocol::kSymbols: {
      int rows = 0;
      while (bytes.find("\x1b[" + std::to_string(rows + 1) + ";1H") != std::string::npos) ++rows;
      return {0, rows};
    }
    case term::PictureProtocol::kNone:
      break;
  }
  return {};
}

TEST(TerminalDisplay, PictureFillsTheTerminalWithTheLastLineFree) {
  struct Case {
    const char* what;
    term::PictureProtocol protocol;
    int columns, rows;
    term::PixelSize cell;  // 0 when unknown
    term::PixelSize sent;  // pixels; rows of symbols
  };
  const Case cases[] = {
      // 840 x 637 of room: the picture fits as it is, twice its size does not.
      {"sixel, xterm 140 x 50", term::PictureProtocol::kSixel, 140, 50, {6, 13}, {800, 600}},
      // 39 rows of 13 pixels: a picture of 507 rows would reach into the last line as the
      // terminal rounds it up to whole bands of six.
      {"sixel, height binds", term::PictureProtocol::kSixel, 200, 40, {6, 13}, {672, 504}},
      {"sixel, cell unknown", term::PictureProtocol::kSixel, 80, 25, {}, {512, 384}},
      {"kitty, room for 1.97 times: as it is",
       term::PictureProtocol::kKitty,
       200,
       60,
       {10, 20},
       {800, 600}},
      {"kitty, twice", term::PictureProtocol::kKitty, 200, 70, {10, 20}, {1600, 1200}},
      {"symbols, tmux 100 x 40", term::PictureProtocol::kSymbols, 100, 40, {}, {0, 38}},
      {"symbols, 80 x 25", term::PictureProtocol::kSymbols, 80, 25, {}, {0, 24}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    term::TerminalAbilities a = Caps(c.protocol);
    a.columns = c.columns;
    a.rows = c.rows;
    a.cell_known = c.cell.width > 0;
    a.cell = a.cell_known ? c.cell : term::kAssumedCell;
    SvgaPc pc(TerminalPcModel(a));
    BindPc bind(pc);
    ProgramRun state;  // fresh program state
    PicturePresenter presenter(a);
    ASSERT_NE(SetSvgaMode(), 0);
    const std::string bytes = presenter.Present(pc);
    const term::PixelSize sent = SentSize(c.protocol, bytes);
    EXPECT_EQ(sent, c.sent);
    if (c.protocol == term::PictureProtocol::kSixel) {
      // The text line holding the picture's last band of six is not the terminal's last.
      const int bands_bottom = (sent.height + 5) / 6 * 6;
      EXPECT_LE((bands_bottom + a.cell.height - 1) / a.cell.height, c.rows - 1);
    }
  }
}

// A picture of the user's own smaller than the screen: only its rectangle is shown, fitted
// by its own size, and a click maps to the screen's pixels under it.
TEST(TerminalDisplay, AUsersPictureIsShownAtItsOwnExtent) {
  term::TerminalAbilities a = Caps(term::PictureProtocol::kSixel);
  SvgaPc pc(TerminalPcModel(a));
  BindPc bind(pc);
  ProgramRun state;  // fresh program state
  const DisplayArea area{80, 0, 200, 150};
  PicturePresenter presenter(a, area);
  ASSERT_NE(SetSvgaMode(), 0);
  // 840 x 637 of room: four times 200 x 150 fits, five times does not.
  EXPECT_EQ(SentSize(term::PictureProtocol::kSixel, presenter.Present(pc)),
            (term::PixelSize{800, 600}));
  EXPECT_EQ(presenter.CellToDisplay(1, 1), (std::pair<uint16_t, uint16_t>{80, 0}));
  // Cell (51, 13) starts at terminal pixel (300, 156): picture pixel (75, 39).
  EXPECT_EQ(presenter.CellToDisplay(51, 13), (std::pair<uint16_t, uint16_t>{155, 39}));
  SetDacRegister(5, 63, 0, 0);
  pc.planes[0][10 + 100 * 3] = 0x80;  // pixel (80, 3) in colour 1, the rest 0
  pc.planes[2][10 + 100 * 3] = 0x80;  // and 4: colour 5
  const term::IndexedImage image = DisplayedImage(pc, area);
  ASSERT_EQ(image.pixels.size(), 200u * 150u);
  EXPECT_EQ(image.pixels[3 * 200], 5);
  EXPECT_EQ(image.pixels[3 * 200 + 1], 0);
  // An area reaching past the screen is kept within it.
  const DisplayArea kept = OnScreen({790, 595, 50, 50});
  EXPECT_EQ((std::array{kept.x, kept.y, kept.width, kept.height}), (std::array{790, 595, 10, 5}));
}

TEST(TerminalDisplay, LinuxConsoleGetsOnlyItsFontsBlocksInSixteenColours) {
  term::TerminalAbilities a = Caps(term::PictureProtocol::kSymbols);
  a.linux_console = true;
  a.colours = term::ColourMode::k16;
  a.synchronized_output = false;
  SvgaPc pc(TerminalPcModel(a));
  BindPc bind(pc);
  ProgramRun state;  // fresh program state
  PicturePresenter presenter(a);
  ASSERT_NE(SetSvgaMode(), 0);
  // The program's own picture: every colour of it, in shapes of every size.
  const std::span<const uint8_t> data(DataImage, kDataImageSize);
  const auto start = FindPicture(data);
  ASSERT_TRUE(start.has_value());
  const auto pcx = data.subspan(*start);
  for (uint8_t c = 0; c < 16; ++c) SetPaletteRegister(c, c);
  for (uint8_t c = 0; c < 16; ++c)
    SetDacRegister(c, pcx[16 + 3 * c] / 4, pcx[17 + 3 * c] / 4, pcx[18 + 3 * c] / 4);
  DrawPcxPlanar(pcx, 0);
  const std::string bytes = presenter.Present(pc);
  std::set<std::string> glyphs;
  for (size_t i = 0; i < bytes.size();) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c == 0x1b) {  // a control sequence: its final byte ends it
      size_t end = i + 2;
      while (end < bytes.size() && !(bytes[end] >= 0x40 && bytes[end] <= 0x7E)) ++end;
      const std::string params = bytes.substr(i + 2, end - i - 2);
      if (end < bytes.size() && bytes[end] == 'm') {
        EXPECT_EQ(params.find("38;"), std::string::npos) << params;
        EXPECT_EQ(params.find("48;"), std::string::npos) << params;
      }
      i = end + 1;
    } else if (c >= 0x80) {
      const size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
      glyphs.insert(bytes.substr(i, n));
      i += n;
    } else {
      ++i;
    }
  }
  EXPECT_FALSE(glyphs.empty());
  for (const std::string& g : glyphs)
    EXPECT_TRUE(g == "\u2580" || g == "\u2584" || g == "\u2588" || g == "\u258c" || g == "\u2590")
        << g;
  EXPECT_EQ(bytes.find("\x1b[?2026"), std::string::npos);  // a terminal that does not claim it
}

TEST(TerminalDisplay, ResizeSendsThePictureAgainFittedToTheNewSize) {
  term::TerminalAbilities a = Caps(term::PictureProtocol::kSixel);
  a.columns = 80;
  a.rows = 25;
  SvgaPc pc(TerminalPcModel(a));
  BindPc bind(pc);
  ProgramRun state;  // fresh program state
  PicturePresenter presenter(a);
  ASSERT_NE(SetSvgaMode(), 0);
  const term::PixelSize before = SentSize(term::PictureProtocol::kSixel, presenter.Present(pc));
  EXPECT_EQ(presenter.Present(pc), "");
  presenter.Resize(term::Resized(a, {160, 50, 0, 0}));
  const std::string again = presenter.Present(pc);
  EXPECT_NE(again.find("\x1b[2J"), std::string::npos);
  const term::PixelSize after = SentSize(term::PictureProtocol::kSixel, again);
  EXPECT_GT(after.width, before.width);
  EXPECT_GT(after.height, before.height);
  // Back in text mode a resize sends nothing.
  SetTextMode();
  presenter.Present(pc);
  presenter.Resize(a);
  EXPECT_EQ(presenter.Present(pc), "");
}

// The terminal's side in memory: a scripted terminal the runtime reads and writes.
class ScriptedTest : public testing::Test {
 protected:
  ScriptedTest()
      : terminal_({.take = kTakeOptions}),
        runtime_(terminal_, term::Runtime::Options{.filter_answers = true}) {}
  // Bytes the terminal sends now.
  void Type(std::string_view bytes) { terminal_.InputAt(terminal_.NowMs(), std::string(bytes)); }
  term::ScriptedTerminal terminal_;
  term::Runtime runtime_;
};

// A host whose terminal gets the given input at each of its idle calls.
class ScriptedHost : public TerminalHost {
 public:
  ScriptedHost(term::Runtime& runtime, std::vector<std::string> inputs,
               term::ScriptedTerminal& terminal)
      : TerminalHost(runtime, Caps(term::PictureProtocol::kSymbols)),
        inputs_(std::move(inputs)),
        terminal_(terminal) {}
  void Idle(SvgaPc& pc) override {
    if (idles < inputs_.size()) terminal_.InputAt(terminal_.NowMs() + 1, inputs_[idles]);
    ++idles;
    if (idles > inputs_.size() + 5) throw ProgramExit{0};
    TerminalHost::Idle(pc);
  }
  size_t idles = 0;

 private:
  std::vector<std::string> inputs_;
  term::ScriptedTerminal& terminal_;
};

TEST_F(ScriptedTest, FlushKeyboardDropsKeysStillWaitingInTheTty) {
  TerminalHost host(runtime_, Caps(term::PictureProtocol::kSymbols));
  SvgaPc pc(TerminalPcModel(Caps(term::PictureProtocol::kSymbols)), &host);
  BindPc bind(pc);
  Type("abc\x1b[A");
  FlushKeyboard();
  EXPECT_EQ(pc.KeysWaiting(), 0u);
  EXPECT_EQ(terminal_.unread(), 0u);
}

TEST_F(ScriptedTest, WaitEndsOnAClickWhosePressAndReleaseCameTogether) {
  ScriptedHost host(runtime_, {"\x1b[<0;5;3M\x1b[<0;5;3m"}, terminal_);
  SvgaPc pc(TerminalPcModel(Caps(term::PictureProtocol::kSymbols)), &host);
  BindPc bind(pc);
  ProgramRun state;  // fresh program state
  WaitKeyOrButton();
  EXPECT_EQ(host.idles, 1u);
  EXPECT_EQ(pc.KeysWaiting(), 0u);
}

TEST_F(ScriptedTest, MouseStateGivesTheButtonsHeld) {
  struct Case {
    const char* report;
    uint16_t buttons;
  };
  // SGR reports number the buttons 0 left, 1 middle, 2 right; the driver's bits are
  // 0 left, 1 right, 2 middle.
  const Case cases[] = {{"\x1b[<0;1;1M", 1}, {"\x1b[<2;1;1M", 3}, {"\x1b[<1;9;9M", 7},
                        {"\x1b[<0;1;1m", 6}, {"\x1b[<1;1;1m", 2}, {"\x1b[<2;1;1m", 0}};
  TerminalHost host(runtime_, Caps(term::PictureProtocol::kSymbols));
  SvgaPc pc(TerminalPcModel(Caps(term::PictureProtocol::kSymbols)), &host);
  BindPc bind(pc);
  ProgramRun state;  // fresh program state
  MouseReset();
  for (const Case& c : cases) {
    Type(c.report);
    host.Deliver(pc);
    EXPECT_EQ(MouseState().buttons, c.buttons) << c.report + 1;
  }
}

TEST_F(ScriptedTest, LateProbeAnswersAreNoKeys) {
  // Answers that come after the probe gave up, one of them split between two reads.
  ScriptedHost host(
      runtime_, {"\x1b_Gi=31;OK\x1b\\\x1b[6;13;6t", "\x1bP>|XTerm(", "379)\x1b\\\x1b[?63;4c", "q"},
      terminal_);
  SvgaPc pc(TerminalPcModel(Caps(term::PictureProtocol::kSymbols)), &host);
  BindPc bind(pc);
  ProgramRun state;  // fresh program state
  WaitKeyOrButton();
  EXPECT_EQ(host.idles, 4u);
}

// The terminal's Ctrl-Break (Ctrl-\\ or SIGINT) ends the wait at once: the program never
// takes the BIOS's zero keystroke for a key, so the host ends the run.
TEST_F(ScriptedTest, CtrlBreakEndsTheWait) {
  for (const bool by_signal : {false, true}) {
    ScriptedHost host(runtime_, {by_signal ? "" : "\x1c", "q"}, terminal_);
    SvgaPc pc(TerminalPcModel(Caps(term::PictureProtocol::kSymbols)), &host);
    BindPc bind(pc);
    ProgramRun state;  // fresh program state
    if (by_signal) terminal_.InterruptAt(terminal_.NowMs());
    EXPECT_THROW(WaitKeyOrButton(), ProgramExit) << by_signal;
    // A signal before the wait is delivered with what came before it.
    EXPECT_EQ(host.idles, by_signal ? 0u : 1u) << by_signal;
  }
}

// A whole run of picshow on a pseudo-terminal (what the tty device alone decides: whether to
// take the terminal at all), with everything the terminal receives kept.
class RunTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
    winsize ws{};
    ws.ws_col = 100;
    ws.ws_row = 40;
    ASSERT_EQ(ioctl(master_, TIOCSWINSZ, &ws), 0);
    // The terminal's side reads while the program writes: a picture is more than the
    // pseudo-terminal's buffer holds.
    reader_ = std::thread([this] {
      char buf[65536];
      while (!stop_) {
        pollfd p{master_, POLLIN, 0};
        if (poll(&p, 1, 20) <= 0) continue;
        const ssize_t n = read(master_, buf, sizeof buf);
        if (n <= 0) break;
        received_.append(buf, static_cast<size_t>(n));
      }
    });
  }
  void TearDown() override {
    if (reader_.joinable()) Received();
    close(master_);
    close(slave_);
  }
  // Everything the terminal received, once the program is done.
  std::string Received() {
    if (reader_.joinable()) {
      stop_ = true;
      reader_.join();
      received_ += test_pty::ReadWritten(master_, 20);
    }
    return received_;
  }
  TerminalRun Run(std::string term, int colours, bool input_is_tty) {
    TerminalRun run;
    run.in_fd = slave_;
    run.out_fd = slave_;
    run.env.input_is_tty = input_is_tty;
    run.env.output_is_tty = true;
    run.env.term = std::move(term);
    run.env.terminfo_colours = colours;
    run.probe_timeout = std::chrono::milliseconds(30);
    return run;
  }
  static int Program() { return RunPicshow(); }

  int master_ = -1, slave_ = -1;
  std::thread reader_;
  std::atomic<bool> stop_{false};
  std::string received_;
};

TEST_F(RunTest, TerminalWithoutColourIsLeftAlone) {
  termios before{};
  tcgetattr(slave_, &before);
  EXPECT_EQ(RunOnTerminal(Program, Run("vt100", -1, true)), 0);
  EXPECT_EQ(Received(), "");
  termios after{};
  tcgetattr(slave_, &after);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
}

TEST_F(RunTest, InputEndingRemovesThePicture) {
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  close(pipe_fds[1]);
  TerminalRun run = Run("xterm-256color", 256, false);
  run.in_fd = pipe_fds[0];
  EXPECT_EQ(RunOnTerminal(Program, run), 0);
  close(pipe_fds[0]);
  const std::string out = Received();
  const std::size_t picture = out.rfind("\x1b[38;1H");
  ASSERT_NE(picture, std::string::npos);
  const std::size_t cleared = out.rfind("\x1b[H\x1b[2J\x1b[?25h");
  ASSERT_NE(cleared, std::string::npos);
  EXPECT_GT(cleared, picture);
}

// Every ending leaves the screen as a key does: the picture removed, the screen clear,
// then the terminal given back. The run is a child process on a pseudo-terminal, ended by
// each signal once the picture shows.
//
// The child is this test program started afresh (a forked copy would inherit the block
// symbols' worker threads as the tests before left them, and could not use them).
constexpr const char* kChildTty = "PICSHOW_TEST_CHILD_TTY";

TEST(SignalEnding, EveryEndingRemovesThePicture) {
  if (const char* tty = std::getenv(kChildTty)) {
    // The child: the run on the descriptor it was given, until a signal ends it.
    TerminalRun run;
    run.in_fd = run.out_fd = std::atoi(tty);
    run.env.input_is_tty = run.env.output_is_tty = true;
    run.env.term = "xterm-256color";
    run.env.terminfo_colours = 256;
    run.probe_timeout = std::chrono::milliseconds(30);
    _exit(RunOnTerminal([] { return RunPicshow(); }, run));
  }
  for (const int sig : {SIGTERM, SIGHUP, SIGQUIT, SIGINT}) {
    int master = -1, slave = -1;
    winsize ws{};
    ws.ws_col = 100;
    ws.ws_row = 40;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &ws), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(master);
      setenv(kChildTty, std::to_string(slave).c_str(), 1);
      execl("/proc/self/exe", "/proc/self/exe",
            "--gtest_filter=SignalEnding.EveryEndingRemovesThePicture", nullptr);
      _exit(127);
    }
    std::string out;
    char buf[65536];
    for (int i = 0; i < 500 && out.find("\x1b[38;1H") == std::string::npos; ++i) {
      pollfd p{master, POLLIN, 0};
      if (poll(&p, 1, 10) != 1) continue;
      const ssize_t n = read(master, buf, sizeof buf);
      if (n > 0) out.append(buf, static_cast<size_t>(n));
    }
    if (out.find("\x1b[38;1H") == std::string::npos) {
      // A child that never shows its picture is not left behind holding the test's output.
      kill(child, SIGKILL);
      waitpid(child, nullptr, 0);
      FAIL() << "the picture shows";
    }
    kill(child, sig);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    out += test_pty::ReadWritten(master, 50);
    const std::size_t picture = out.rfind("\x1b[38;1H");
    const std::size_t cleared = out.rfind("\x1b[H\x1b[2J\x1b[?25h");
    ASSERT_NE(cleared, std::string::npos) << sig;
    EXPECT_GT(cleared, picture) << sig;
    EXPECT_TRUE(out.ends_with(term::RestoreString(2, 40))) << sig;
    if (sig == SIGINT) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    } else {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << sig;
    }
    close(master);
    close(slave);
  }
}

// A whole run of picshow on a scripted terminal of 100 x 40 cells. These runs come after the
// test that forks: the block symbols' library keeps worker threads, which a child forked
// after they started could never use.
class ScriptedRunTest : public testing::Test {
 protected:
  ScriptedRunTest() : terminal_({.take = kTakeOptions, .geometry = {100, 40, 0, 0}}) {}
  int RunPicshowOnScript() {
    TerminalRun run;
    run.env.input_is_tty = run.env.output_is_tty = true;
    run.env.term = "xterm-256color";
    run.env.terminfo_colours = 256;
    run.probe_timeout = std::chrono::milliseconds(30);
    run.device = &terminal_;
    return RunOnTerminal([] { return RunPicshow(); }, run);
  }
  term::ScriptedTerminal terminal_;
};

TEST_F(ScriptedRunTest, MouseReportingEndsWithTheProgram) {
  terminal_.InputAt(1000, "x");
  EXPECT_EQ(RunPicshowOnScript(), 0);
  const std::string& out = terminal_.output();
  EXPECT_NE(out.find("\x1b[c"), std::string::npos);  // the probe's fence
  // The probe's queries go out, then the picture in symbols (no answer came: 30 ms).
  EXPECT_NE(terminal_.OutputUntil(30).find("\x1b[38;1H"), std::string::npos);
  const std::size_t on = out.rfind("\x1b[?1000h");
  ASSERT_NE(on, std::string::npos);
  const std::size_t off = out.rfind("\x1b[?1000l");
  ASSERT_NE(off, std::string::npos);
  EXPECT_GT(off, on);
  EXPECT_GT(out.rfind("\x1b[?1006l"), out.rfind("\x1b[?1006h"));
  EXPECT_GT(out.rfind("\x1b[?25h"), out.rfind("\x1b[?25l"));
  EXPECT_TRUE(terminal_.restored());
}

TEST_F(ScriptedRunTest, AnswersThatComeAfterTheProbeNeverReachTheShell) {
  // A slow terminal: its answers come long after the probe's 30 ms, the last one only after
  // the key that ends the program, while the program waits for what is still owed.
  terminal_.InputAt(500, "\x1bP>|slow(1)\x1b\\\x1b[?2026;2$yx");
  terminal_.InputAt(550, "\x1b[?62;22c");
  EXPECT_EQ(RunPicshowOnScript(), 0);
  // The picture is removed once the program has read its last key, the x.
  EXPECT_EQ(terminal_.OutputUntil(499).find("\x1b[H\x1b[2J\x1b[?25h"), std::string::npos);
  EXPECT_NE(terminal_.output().find("\x1b[H\x1b[2J\x1b[?25h"), std::string::npos);
  EXPECT_EQ(terminal_.unread(), 0u) << "input left for the shell";
  EXPECT_EQ(terminal_.discards(), 0);
}

// A resize is acted on once the window has kept its size for the settling time, with no
// further input: the picture is fitted to the new size and sent again then.
TEST_F(ScriptedRunTest, AResizeSendsThePictureAgainOnceSettled) {
  terminal_.ResizeAt(1000, {160, 50, 0, 0});
  terminal_.InputAt(5000, "x");
  EXPECT_EQ(RunPicshowOnScript(), 0);
  const auto clears = [](std::string_view s) {
    size_t n = 0;
    for (size_t at = s.find("\x1b[2J"); at != std::string_view::npos;
         at = s.find("\x1b[2J", at + 1))
      ++n;
    return n;
  };
  const uint64_t settled = 1000 + kResizeSettleMs;
  EXPECT_EQ(clears(terminal_.OutputUntil(settled)), clears(terminal_.OutputUntil(settled - 1)) + 1);
  EXPECT_NE(terminal_.OutputUntil(settled)
                .substr(terminal_.OutputUntil(settled - 1).size())
                .find("\x1b[48;1H"),
            std::string::npos);  // the last line of the new size free
}

}  // namespace
}  // namespace picshow
