// The terminal runtime: keys from a pipe (one mapping, one pacing rule), the events of a
// scripted terminal (keys, answers, probes, resizes, resumes), and the bytes written at an
// ending by a signal on a pseudo-terminal.
#include "terminal/runtime.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <vector>

#include "terminal/scripted_terminal.h"
#include "terminal/tty.h"
#include "tests/pty_output.h"

namespace term {
namespace {

Event Ch(char c) { return Event::Key(static_cast<uint8_t>(c), 0); }
const Event kEnter = Event::Key(0x0D, 0);

std::vector<Event> KeysOf(const std::vector<Event>& events) {
  std::vector<Event> keys;
  for (const Event& e : events)
    if (e.kind == Event::Kind::kKey) keys.push_back(e);
  return keys;
}

std::vector<Event::Kind> KindsOf(const std::vector<Event>& events) {
  std::vector<Event::Kind> kinds;
  for (const Event& e : events) kinds.push_back(e.kind);
  return kinds;
}

TEST(ByteKeys, LineEndsOfEverySystemAreOneEnterEach) {
  struct Case {
    const char* name;
    std::vector<std::string> reads;  // the bytes as separate reads
    std::vector<Event> want;
  };
  const Case cases[] = {
      {"LF", {"a\nb\n"}, {Ch('a'), kEnter, Ch('b'), kEnter}},
      {"CR", {"a\rb\r"}, {Ch('a'), kEnter, Ch('b'), kEnter}},
      {"CR LF", {"a\r\nb\r\n"}, {Ch('a'), kEnter, Ch('b'), kEnter}},
      {"CR LF across two reads", {"a\r", "\nb"}, {Ch('a'), kEnter, Ch('b')}},
      {"LF CR is two", {"\n\r"}, {kEnter, kEnter}},
      {"empty lines", {"\r\n\r\n\n\r\r"}, {kEnter, kEnter, kEnter, kEnter, kEnter}},
      {"CR CR LF", {"\r\r\n"}, {kEnter, kEnter}},
      {"a byte between CR and LF", {"\rx\n"}, {kEnter, Ch('x'), kEnter}},
      {"NUL is Ctrl-@, other bytes their code",
       {std::string("\0\x03\x1b\x1c\x82\xff", 6)},
       {Event::Key(0x00, 0x03), Ch('\x03'), Ch('\x1b'), Ch('\x1c'), Event::Key(0x82, 0),
        Event::Key(0xFF, 0)}},
  };
  for (const Case& c : cases) {
    ByteKeys keys;
    std::vector<Event> events;
    for (const std::string& r : c.reads) keys.Feed(r, events);
    EXPECT_EQ(KeysOf(events), c.want) << c.name;
  }
}

using test_pty::PipeWith;
using test_pty::Unread;

// Bytes are read only while fewer than sixteen keys wait, counting those the caller holds;
// then the input's end is one event after the last key.
TEST(Runtime, PipedKeysArePacedByTheKeysAlreadyWaiting) {
  const int fd = PipeWith(std::string(40, 'y'));
  Tty input(fd, -1, Tty::Options{.take_terminal = false});
  Runtime runtime(input);
  EXPECT_FALSE(runtime.shows());
  std::vector<Event> events;
  struct Step {
    size_t waiting;
    size_t keys;
    int unread;
  };
  for (const Step s :
       {Step{10, 6, 34}, Step{16, 0, 34}, Step{40, 0, 34}, Step{0, 16, 18}, Step{15, 1, 17}}) {
    events.clear();
    runtime.Poll(s.waiting, events);
    EXPECT_EQ(KeysOf(events).size(), s.keys) << s.waiting << " waiting";
    EXPECT_EQ(Unread(fd), s.unread) << s.waiting << " waiting";
  }
  events.clear();
  while (!runtime.input_ended()) runtime.Wait(std::nullopt, 0, events);
  EXPECT_EQ(KeysOf(events).size(), 17u);
  EXPECT_EQ(events.back().kind, Event::Kind::kInputEnded);
  close(fd);
}

using Kind = Event::Kind;

TerminalEnvironment Xterm() {
  TerminalEnvironment env;
  env.input_is_tty = env.output_is_tty = true;
  env.term = "xterm-256color";
  env.terminfo_colours = 256;
  return env;
}

constexpr std::string_view kDa1 = "\x1b[c";

// Ctrl-\ and SIGINT are breaks; the answers of a probe that come late are no keys.
TEST(Runtime, BreaksKeysAndLateAnswers) {
  ScriptedTerminal terminal({});
  Runtime runtime(terminal);
  ASSERT_TRUE(runtime.keys_from_terminal());
  runtime.ExpectAnswer(1000);
  terminal.InputAt(10, "a\x1b[?63;4c\x1c");
  terminal.InterruptAt(2000);
  std::vector<Event> events;
  runtime.Wait(std::nullopt, 0, events);
  EXPECT_EQ(events, (std::vector<Event>{Event::Key('a', 0x1E), Event::Break(),
                                        Event::Of(Kind::kAnswered)}));
  events.clear();
  runtime.Wait(std::nullopt, 0, events);
  EXPECT_EQ(KindsOf(events), std::vector<Kind>{Kind::kBreak});
  EXPECT_EQ(runtime.NowMs(), 2000u);
}

// A terminal answer that never ends takes the keys typed in its burst, never those typed
// after its time is up.
TEST(Runtime, KeysGetThroughAfterAnUnfinishedAnswer) {
  ScriptedTerminal terminal({.start_ms = 1000});
  Runtime runtime(terminal, Runtime::Options{.filter_answers = true});
  terminal.InputAt(1000, "\x1bP>|xterm(1)");
  terminal.InputAt(1050, "q");
  terminal.InputAt(1000 + InputDecoder::kHeldLimitMs, "z");
  std::vector<Event> events;
  while (!runtime.input_ended()) runtime.Wait(std::nullopt, 0, events);
  EXPECT_EQ(KeysOf(events), std::vector<Event>{Event::Key('z', 0x2C)});
}

// The probe asks twice where DA1 lists sixel, all within its timeout, keys typed meanwhile
// kept; a silent terminal costs the timeout, and what it still owes at the end is thrown away
// instead of reaching the shell.
TEST(Runtime, TheProbeAsksTwiceWhenSixelIsListed) {
  ScriptedTerminal terminal({});
  terminal.Answer(std::string(kDa1), "k\x1b[6;13;6t\x1b[?63;4c", 5);
  Runtime runtime(terminal);
  const ProbeAnswers answers = runtime.Probe(Xterm(), {80, 24, 0, 0}, kProbeTimeout);
  EXPECT_EQ(answers.fences, 2);
  EXPECT_EQ(answers.cell, (PixelSize{6, 13}));
  EXPECT_EQ(runtime.NowMs(), 10u);
  const std::string asked = terminal.output();
  EXPECT_NE(asked.find("\x1b[?1;1;0S"), std::string::npos);  // the second round's
  std::vector<Event> events;
  runtime.Wait(std::nullopt, 0, events);
  EXPECT_EQ(KeysOf(events), (std::vector<Event>{Event::Key('k', 0x25), Event::Key('k', 0x25)}));

  ScriptedTerminal silent({});
  Runtime quiet(silent);
  EXPECT_EQ(quiet.Probe(Xterm(), {80, 24, 0, 0}, kProbeTimeout).fences, 0);
  EXPECT_EQ(quiet.NowMs(), static_cast<uint64_t>(kProbeTimeout.count()));
  quiet.Finish(200);
  EXPECT_EQ(silent.discards(), 1);
  EXPECT_TRUE(silent.restored());
}

// The text screen's probe drops the answers that come after its timeout, whenever they come,
// and at the end waits a little for those still owed, then throws away what is left.
TEST(Runtime, ThePaletteProbeDropsLateAnswersAndFlushesThoseOwedAtTheEnd) {
  const std::string answer = "\x1b]4;1;rgb:cdcd/0000/0000\x1b\\\x1b[?2026;2$y\x1b[?62;c";
  struct Case {
    const char* name;
    uint64_t delay_ms;  // of the answer after the query
    bool discarded;
  };
  for (const Case c : {Case{"in time", 10, false}, Case{"after the timeout", 300, false},
                       Case{"after the end", 2000, true}}) {
    ScriptedTerminal terminal({});
    terminal.Answer(std::string(kDa1), answer, c.delay_ms);
    terminal.InputAt(400, "x");
    Runtime runtime(terminal);
    const ProbeAnswers got = runtime.ProbePalette(Xterm(), kProbeTimeout);
    EXPECT_EQ(got.palette, c.delay_ms < 250) << c.name;
    std::vector<Event> events;
    while (events.empty() && !runtime.input_ended()) runtime.Wait(std::nullopt, 0, events);
    EXPECT_EQ(events, std::vector<Event>{Event::Key('x', 0x2D)}) << c.name;
    runtime.Finish(200);
    EXPECT_EQ(terminal.discards(), c.discarded ? 1 : 0) << c.name;
    EXPECT_EQ(terminal.NowMs(), c.discarded ? 600u : 400u) << c.name;
  }
}

// A resize is reported once the window has kept its size for the settling time: a wait with
// no deadline of its own wakes for it, and a drag's many resizes are one.
TEST(Runtime, AResizeIsReportedOnceSettledByAWaitWithoutDeadline) {
  ScriptedTerminal terminal({});
  Runtime runtime(terminal, Runtime::Options{.resize_settle_ms = 120});
  terminal.ResizeAt(100, {100, 30, 0, 0});
  terminal.ResizeAt(150, {120, 40, 0, 0});
  std::vector<Event> events;
  while (events.empty()) runtime.Wait(std::nullopt, 0, events);
  EXPECT_EQ(KindsOf(events), std::vector<Kind>{Kind::kResized});
  EXPECT_EQ(runtime.NowMs(), 270u);
  EXPECT_EQ(runtime.Size().cols, 120);
}

// Back from a stop: the terminal was given back with the ending bytes and taken again, and the
// host hears of it.
TEST(Runtime, AResumeIsReported) {
  ScriptedTerminal terminal({});
  Runtime runtime(terminal);
  runtime.SetEndingBytes("<screen>");
  terminal.ResumeAt(50);
  std::vector<Event> events;
  runtime.Wait(std::nullopt, 0, events);
  EXPECT_EQ(KindsOf(events), std::vector<Kind>{Kind::kResumed});
  EXPECT_TRUE(terminal.output().ends_with("<screen>" + RestoreString(26, 25) + SetupString(false)));
}

using RuntimeOnPty = test_pty::OnPty;

// An ending by a signal writes the host's ending bytes, whatever their length (a whole
// screen drawn again), then the restore string.
TEST_F(RuntimeOnPty, TheEndingBytesComeBeforeTheRestoreAtEverySignalEnding) {
  const std::string screen(20000, 's');
  for (const int sig : {SIGTERM, SIGHUP, SIGQUIT}) {
    test_pty::ReadWritten(master_, 20);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      Tty tty(slave_, slave_, Tty::Options{.screen_rows = 1});
      Runtime runtime(tty);
      runtime.SetEndingBytes("<picture removed>");
      runtime.SetEndingBytes("<screen cleared>" + screen);
      raise(sig);
      _exit(0);
    }
    // Read while the child writes: the terminal's buffer is smaller than the bytes.
    std::string out;
    int status = 0;
    while (waitpid(child, &status, WNOHANG) == 0) out += test_pty::ReadWritten(master_, 10);
    out += test_pty::ReadWritten(master_, 50);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig);
    EXPECT_TRUE(out.ends_with("<screen cleared>" + screen + RestoreString(2, 25))) << sig;
    EXPECT_EQ(out.find("<picture removed>"), std::string::npos);
  }
}

}  // namespace
}  // namespace term
