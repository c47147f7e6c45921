// The terminal runtime: keys from a pipe (one mapping, one pacing rule), the bytes written
// at an ending, and the events of a terminal on a pseudo-terminal.
#include "terminal/runtime.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <vector>

#include "tests/pty_output.h"

namespace term {
namespace {

KeyEvent Ch(char c) { return KeyEvent::Key(static_cast<uint8_t>(c), 0); }
const KeyEvent kEnter = KeyEvent::Key(0x0D, 0);

std::vector<KeyEvent> KeysOf(const std::vector<Event>& events) {
  std::vector<KeyEvent> keys;
  for (const Event& e : events)
    if (e.kind == Event::Kind::kKey) keys.push_back(e.key);
  return keys;
}

TEST(ByteKeys, LineEndsOfEverySystemAreOneEnterEach) {
  struct Case {
    const char* name;
    std::vector<std::string> reads;  // the bytes as separate reads
    std::vector<KeyEvent> want;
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
       {KeyEvent::Key(0x00, 0x03), Ch('\x03'), Ch('\x1b'), Ch('\x1c'), KeyEvent::Key(0x82, 0),
        KeyEvent::Key(0xFF, 0)}},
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
  Runtime runtime(fd, -1, Runtime::Options{});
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

class RuntimeOnPty : public testing::Test {
 protected:
  void SetUp() override {
    winsize ws{};
    ws.ws_col = 80;
    ws.ws_row = 25;
    ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, &ws), 0);
  }
  void TearDown() override {
    close(master_);
    close(slave_);
  }
  int master_ = -1, slave_ = -1;
};

// Ctrl-\ and SIGINT are breaks; the answers of a probe that come late are no keys.
TEST_F(RuntimeOnPty, BreaksKeysAndLateAnswers) {
  Runtime runtime(slave_, slave_, Runtime::Options{});
  ASSERT_TRUE(runtime.keys_from_terminal());
  test_pty::ReadWritten(master_, 20);
  runtime.ExpectAnswer(1000);
  const std::string typed = "a\x1b[?63;4c\x1c";
  ASSERT_EQ(write(master_, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
  std::vector<Event> events;
  for (int i = 0; i < 50 && events.size() < 3; ++i) runtime.Wait(runtime.NowMs() + 100, 0, events);
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0], (Event{Event::Kind::kKey, KeyEvent::Key('a', 0x1E)}));
  EXPECT_EQ(events[1].kind, Event::Kind::kBreak);
  EXPECT_EQ(events[2].kind, Event::Kind::kAnswered);
  events.clear();
  raise(SIGINT);
  runtime.Wait(runtime.NowMs() + 100, 0, events);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, Event::Kind::kBreak);
}

// A terminal answer that never ends takes the keys typed in its burst, never those typed
// after its time is up.
TEST_F(RuntimeOnPty, KeysGetThroughAfterAnUnfinishedAnswer) {
  uint64_t now = 1000;
  Runtime runtime(slave_, slave_,
                  Runtime::Options{.filter_answers = true, .clock = [&] { return now; }});
  ASSERT_TRUE(runtime.keys_from_terminal());
  test_pty::ReadWritten(master_, 20);
  std::vector<Event> events;
  for (const auto& [at, typed] :
       {std::pair<uint64_t, std::string>{1000, "\x1bP>|xterm(1)"}, {1050, "q"}}) {
    now = at;
    ASSERT_EQ(write(master_, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
    runtime.Wait(now + 100, 0, events);
  }
  EXPECT_TRUE(events.empty());
  now = 1000 + LateAnswerFilter::kHeldLimitMs;
  ASSERT_EQ(write(master_, "z", 1), 1);
  for (int i = 0; i < 20 && events.empty(); ++i) runtime.Wait(now + 100, 0, events);
  ASSERT_EQ(KeysOf(events).size(), 1u);
  EXPECT_EQ(events[0].key.ch, 'z');
}

// An ending by a signal writes the host's ending bytes, whatever their length (a whole
// screen drawn again), then the restore string.
TEST_F(RuntimeOnPty, TheEndingBytesComeBeforeTheRestoreAtEverySignalEnding) {
  const std::string screen(20000, 's');
  for (const int sig : {SIGTERM, SIGHUP, SIGQUIT}) {
    test_pty::ReadWritten(master_, 20);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      Runtime runtime(slave_, slave_, Runtime::Options{.screen_rows = 1});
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
