#include "terminal/picture_probe.h"

#include <gtest/gtest.h>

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
  EXPECT_EQ(term::PaletteProbeQuery(Env("xterm-256color")),
            "\x1b]4;1;?\x1b\\\x1b[>0q\x1b[?2026$p\x1b[c");

  // Terminals without colour are not asked at all.
  auto vt = Env("vt100");
  vt.terminfo_colours = -1;
  EXPECT_FALSE(term::ProbeWanted(vt));
  auto piped = Env("xterm");
  piped.input_is_tty = false;
  EXPECT_FALSE(term::ProbeWanted(piped));
  EXPECT_TRUE(term::ProbeWanted(Env("xterm-256color")));
}

// Inside GNU screen (STY set, TERM=screen...): screen takes an APC string as its status line,
// a privacy message (ESC ^) as a message to show, and passes a DCS string on to the terminal
// outside; none of them goes out, even where the outer terminal is kitty. The only OSC is the
// palette entry's query, which screen ignores. DA1 is the fence, and screen answers it itself
// (ESC [ ? 1 ; 2 c), so no round waits for its timeout, and that answer leaves nothing to ask
// in a second round: block symbols, no palette set, and no erase in a colour (no `bce`).
TEST(PictureProbe, InsideScreenNothingIsShownOrPassedOn) {
  const std::string_view kScreenDa1 = "\x1b[?1;2c";
  for (const auto& [name, colours] :
       {std::pair{"screen", 8}, std::pair{"screen.xterm-256color", 256}}) {
    SCOPED_TRACE(name);
    auto env = Env(name, "");
    env.terminfo_colours = colours;
    env.multiplexer = true;
    env.outer_terminal = "kitty";
    const term::ProbeAnswers answers = term::ParseProbeAnswers(kScreenDa1);
    for (const std::string& q :
         {term::PaletteProbeQuery(env), term::FirstProbeQuery(env, {80, 24, 0, 0}),
          term::SecondProbeQuery(env, answers)}) {
      SCOPED_TRACE(q);
      EXPECT_FALSE(Contains(q, "\x1b_") || Contains(q, "\x1b^") || Contains(q, "\x1bP"));
      for (size_t at = q.find("\x1b]"); at != std::string::npos; at = q.find("\x1b]", at + 1))
        EXPECT_EQ(q.substr(at, 4), "\x1b]4;");
      EXPECT_TRUE(q.empty() || q.ends_with("\x1b[c"));
    }
    EXPECT_EQ(term::SecondProbeQuery(env, answers), "");
    EXPECT_EQ(answers.fences, 1);
    const term::TerminalAbilities a = term::DecideAbilities(env, answers, {80, 24, 0, 0});
    EXPECT_EQ(a.protocol, term::PictureProtocol::kSymbols);
    EXPECT_EQ(a.palette, term::PaletteKind::kNone);
    EXPECT_FALSE(a.back_colour_erase);
  }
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

}  // namespace
