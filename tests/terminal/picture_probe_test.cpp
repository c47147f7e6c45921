#include "terminal/picture_probe.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

namespace {

using term::PixelSize;

constexpr std::string_view kKittyQuery = "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\";

term::TerminalEnvironment Env(std::string term, std::string term_program = "") {
  term::TerminalEnvironment env;
  env.input_is_tty = env.output_is_tty = true;
  env.term = std::move(term);
  env.term_program = std::move(term_program);
  env.terminfo_colours = 256;
  return env;
}

bool Contains(std::string_view s, std::string_view part) {
  return s.find(part) != std::string_view::npos;
}

TEST(PictureProbe, QueriesGoOnlyWhereTheyCannotShow) {
  const term::TerminalGeometry no_pixels{80, 24, 0, 0};
  const term::TerminalGeometry pixels{80, 24, 640, 384};
  struct Case {
    const char* what;
    term::TerminalEnvironment env;
    bool kitty;
  };
  auto tmux_in_kitty = Env("tmux-256color", "tmux");
  tmux_in_kitty.multiplexer = true;
  auto tmux_kitty_program = Env("xterm-kitty");
  tmux_kitty_program.multiplexer = true;
  const Case cases[] = {
      {"kitty by TERM", Env("xterm-kitty"), true},
      {"WezTerm by TERM_PROGRAM", Env("xterm-256color", "WezTerm"), true},
      {"xterm", Env("xterm-256color"), false},
      {"VTE", Env("xterm-256color", "vte"), false},
      {"tmux", tmux_in_kitty, false},
      {"kitty's TERM inside a multiplexer", tmux_kitty_program, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string q = term::FirstProbeQuery(c.env, no_pixels);
    EXPECT_EQ(Contains(q, "_G"), c.kitty);
    // The fence is last; the sixel queries wait for a DA1 that lists sixel.
    EXPECT_TRUE(q.ends_with("\x1b[c"));
    EXPECT_FALSE(Contains(q, "S"));
    EXPECT_TRUE(Contains(q, "\x1b[14t") && Contains(q, "\x1b[16t"));
    // The tty driver's pixel sizes make the window queries needless.
    EXPECT_FALSE(Contains(term::FirstProbeQuery(c.env, pixels), "\x1b[14t"));
    EXPECT_FALSE(Contains(term::FirstProbeQuery(c.env, pixels), "\x1b[16t"));
  }

  // The window's pixels where implausible (the cell count reported there): asked as missing.
  EXPECT_TRUE(Contains(term::FirstProbeQuery(Env("xterm"), {80, 24, 80, 24}), "\x1b[16t"));

  // The Linux console gets DA1 alone: it prints what it does not know.
  EXPECT_TRUE(term::ProbeWanted(Env("linux")));
  EXPECT_EQ(term::FirstProbeQuery(Env("linux"), no_pixels), "\x1b[c");
  EXPECT_EQ(term::PaletteProbeQuery(Env("linux")), "\x1b[c");
  // Elsewhere the text screen's probe asks for a palette entry inside the DA1 fence.
  EXPECT_EQ(term::PaletteProbeQuery(Env("xterm-256color")), "\x1b]4;1;?\x1b\\\x1b[?2026$p\x1b[c");

  // Terminals without colour are not asked at all.
  auto vt = Env("vt100");
  vt.terminfo_colours = -1;
  EXPECT_FALSE(term::ProbeWanted(vt));
  auto piped = Env("xterm");
  piped.input_is_tty = false;
  EXPECT_FALSE(term::ProbeWanted(piped));
  EXPECT_TRUE(term::ProbeWanted(Env("xterm-256color")));
}

TEST(PictureProbe, SecondRoundFollowsTheFirstAnswers) {
  // DA1 lists sixel: the colour registers and largest picture are asked, then a fence.
  std::string q = term::SecondProbeQuery(Env("xterm"), term::ParseProbeAnswers("\x1b[?63;4c"));
  EXPECT_EQ(q, "\x1b[?1;1;0S\x1b[?2;1;0S\x1b[c");
  // XTVERSION names a terminal that speaks kitty graphics, TERM did not: asked now.
  q = term::SecondProbeQuery(Env("xterm-256color"),
                             term::ParseProbeAnswers("\x1bP>|kitty(0.26.5)\x1b\\\x1b[?62;c"));
  EXPECT_EQ(q, std::string(kKittyQuery) + "\x1b[c");
  // Asked already in the first round, or nothing to ask: no second round.
  EXPECT_EQ(term::SecondProbeQuery(Env("xterm-kitty"),
                                   term::ParseProbeAnswers("\x1bP>|kitty(0.26.5)\x1b\\\x1b[?62;c")),
            "");
  EXPECT_EQ(term::SecondProbeQuery(Env("xterm-256color"),
                                   term::ParseProbeAnswers("\x1bP>|XTerm(379)\x1b\\\x1b[?62;c")),
            "");
}

TEST(PictureProbe, CutShortOrGarbledAnswersAreHarmless) {
  const std::string full =
      "\x1b_Gi=31;OK\x1b\\\x1b[4;600;800t\x1b[?1;0;16S\x1b[?2;0;9999999999;5S\x1b[?62;4c";
  for (std::size_t n = 0; n < full.size(); ++n) {
    const auto a = term::ParseProbeAnswers(full.substr(0, n));
    EXPECT_EQ(a.fences, 0) << n;
  }
  const auto a = term::ParseProbeAnswers(full);
  EXPECT_EQ(a.fences, 1);
  EXPECT_TRUE(a.kitty_graphics);
  EXPECT_EQ(a.sixel_area, (PixelSize{1000000, 5}));  // numbers are capped, never overflow
  std::string noise;
  for (int i = 0; i < 4096; ++i) noise += static_cast<char>((i * 131 + i / 7) & 0xFF);
  noise += "\x1b[\x1b_\x1b[?;;;;c\x1b[;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;t";
  EXPECT_EQ(term::ParseProbeAnswers(noise).fences, 1);
}

TEST(PictureProbe, LateAnswersAreDroppedAndKeysPassed) {
  struct Case {
    std::vector<std::string> reads;
    std::string keys;
    int fences;
  };
  const Case cases[] = {
      // Answers mixed with keys, an arrow key and a mouse report among them.
      {{"a\x1b[?62;4cb\x1b[A\x1b_Gi=31;OK\x1b\\c\x1b[<0;5;3M"}, "ab\x1b[Ac\x1b[<0;5;3M", 1},
      // An answer split between reads is held until its end comes.
      {{"x\x1b_Gi=3", "1;OK\x1b", "\\y"}, "xy", 0},
      {{"\x1bP>|XTe", "rm(379)\x1b\\\x1b[?6", "2;4c", "q"}, "q", 1},
      {{"\x1b[4;650;840t\x1b[6;13;6t\x1b[?2026;2$y\x1b[?1;0;16S"}, "", 0},
      // Keys that only look like a beginning are passed: Esc, Alt-P, Alt-_ with a letter.
      {{"\x1b", "\x1bPq", "\x1b_x"}, "\x1b\x1bPq\x1b_x", 0},
      // A palette answer, ended by ST or BEL, split anywhere; Alt-] with a key is passed.
      {{"a\x1b]4;1;rgb:cd", "cd/0000/0000\x1b",
        "\\b\x1b]4;1;rgb:1/2/3\x07"
        "c"},
       "abc",
       0},
      {{"\x1b]", "4;1;rgb:ffff/ffff/ffff\x1b\\", "\x1b]x"}, "\x1b]x", 0},
      // A string that never ends is dropped once too long to be an answer.
      {{"\x1b_G" + std::string(5000, 'A'), "k"}, "k", 0},
  };
  for (const Case& c : cases) {
    term::LateAnswerFilter filter;
    std::string keys;
    int fences = 0;
    for (const std::string& r : c.reads) fences += filter.Filter(r, keys);
    EXPECT_EQ(keys, c.keys) << testing::PrintToString(c.reads);
    EXPECT_EQ(fences, c.fences);
  }
  term::LateAnswerFilter filter;
  filter.ExpectFence();
  std::string keys;
  EXPECT_TRUE(filter.Awaiting());
  filter.Filter("\x1b[?62;c", keys);
  EXPECT_FALSE(filter.Awaiting());
}

// An answer that never ends holds what follows only while it may still be arriving: keys
// typed after its time is up get through, with or without bytes in between.
TEST(PictureProbe, AnUnfinishedAnswerIsDroppedOnceItsTimeIsUp) {
  const uint64_t limit = term::LateAnswerFilter::kHeldLimitMs;
  for (const std::string start : {"\x1bP>|xterm(1)", "\x1b_Gi=31;O"}) {
    term::LateAnswerFilter filter;
    std::string keys;
    filter.Filter("a" + start, keys, 1000);
    EXPECT_EQ(filter.Deadline(), 1000 + limit);
    filter.Filter("b", keys, 1000 + limit - 1);  // the same burst: part of the answer
    EXPECT_EQ(keys, "a");
    filter.Filter("cd", keys, 1000 + limit);
    EXPECT_EQ(keys, "acd") << testing::PrintToString(start);
    EXPECT_EQ(filter.Deadline(), std::nullopt);

    // Dropped at its deadline with no more input; the next answer is timed afresh.
    keys.clear();
    filter.Filter(start, keys, 5000);
    filter.Tick(5000 + limit);
    filter.Filter(start, keys, 5000 + limit + 1);
    EXPECT_EQ(filter.Deadline(), 5000 + 2 * limit + 1);
    filter.Filter("\x1b\\e", keys, 5000 + 2 * limit);
    EXPECT_EQ(keys, "e");
  }
  // Held by an untimed read (the probe's own), timed from the first Tick.
  term::LateAnswerFilter filter;
  std::string keys;
  filter.Filter("\x1bP>|xterm(", keys);
  EXPECT_EQ(filter.Deadline(), std::nullopt);
  filter.Tick(7000);
  filter.Filter("1)\x1b\\", keys, 7000 + limit - 1);
  EXPECT_EQ(keys, "");
  filter.Filter("\x1bP>|", keys);
  filter.Tick(9000);
  filter.Filter("k", keys, 9000 + limit);
  EXPECT_EQ(keys, "k");
}

TEST(PictureProbe, ExchangeAsksTwiceWhenSixelIsListed) {
  int in[2], out[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, in), 0);
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, out), 0);
  // A terminal that answers each round once its fence has come; keys typed meanwhile.
  std::thread terminal([&] {
    std::string got;
    char buf[512];
    int rounds = 0;
    while (rounds < 2) {
      const ssize_t n = read(out[1], buf, sizeof buf);
      if (n <= 0) return;
      got.append(buf, static_cast<std::size_t>(n));
      while (got.find("\x1b[c") != std::string::npos) {
        got.erase(0, got.find("\x1b[c") + 3);
        const std::string answer = rounds == 0 ? "k\x1b[6;13;6t\x1b[?63;4c"
                                               : "\x1b[?1;0;256S\x1b[?2;0;840;650S\x1b[?63;4c";
        (void)!write(in[1], answer.data(), answer.size());
        ++rounds;
      }
    }
  });
  term::LateAnswerFilter filter;
  std::string typed;
  const auto answers = term::ProbeTerminal(in[0], out[0], Env("xterm"), {80, 24, 0, 0},
                                           std::chrono::seconds(30), filter, typed);
  terminal.join();
  EXPECT_EQ(answers.fences, 2);
  EXPECT_EQ(answers.colour_registers, 256);
  EXPECT_EQ(answers.cell, (PixelSize{6, 13}));
  EXPECT_EQ(typed, "k");
  EXPECT_FALSE(filter.Awaiting());

  // A terminal that says nothing: back after the timeout, still owed its answer.
  term::LateAnswerFilter silent;
  typed.clear();
  EXPECT_EQ(term::ProbeTerminal(in[0], out[0], Env("xterm"), {80, 24, 0, 0},
                                std::chrono::milliseconds(20), silent, typed)
                .fences,
            0);
  EXPECT_TRUE(silent.Awaiting());
  for (int fd : {in[0], in[1], out[0], out[1]}) close(fd);
}

}  // namespace
