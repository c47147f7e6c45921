#include "terminal/picture_probe.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using term::PictureProtocol;
using term::PixelSize;
using term::SymbolColours;

// Answers as terminals sent them to our query (keys typed meanwhile included where noted).
struct Recorded {
  const char* what;
  const char* term;
  const char* colorterm;
  std::string answers;
  PictureProtocol protocol;
  SymbolColours colours;
  PixelSize area;
};

const term::TerminalGeometry kGeometry{140, 50, 844, 654};

TEST(PictureProbe, DecisionsForRecordedAnswers) {
  const Recorded cases[] = {
      {"xterm -ti vt340",
       "xterm",
       "",
       "\x1b[?1;0;1024S\x1b[?2;0;840;650S\x1b[?63;1;2;4;6;9;15;16;22;28c",
       PictureProtocol::sixel,
       SymbolColours::indexed256,
       {840, 650}},
      {"sixel terminal with window sizes",
       "foot",
       "truecolor",
       "\x1b[4;600;1000t\x1b[6;20;10t\x1b[?1;0;256S\x1b[?2;0;800;500S\x1b[?62;4;22c",
       PictureProtocol::sixel,
       SymbolColours::indexed256,
       {800, 500}},
      {"sixel, keys typed meanwhile",
       "xterm",
       "",
       "ab\rx\x1b[?62;4c",
       PictureProtocol::sixel,
       SymbolColours::indexed256,
       {844, 654}},
      {"sixel with too few registers",
       "xterm",
       "",
       "\x1b[?1;0;2S\x1b[?62;4c",
       PictureProtocol::symbols,
       SymbolColours::indexed256,
       {844, 654}},
      {"kitty",
       "xterm-kitty",
       "truecolor",
       "\x1b_Gi=31;OK\x1b\\\x1b[4;600;800t\x1b[6;20;10t\x1b[?62;c",
       PictureProtocol::kitty,
       SymbolColours::indexed256,
       {800, 600}},
      {"kitty query refused",
       "xterm-256color",
       "truecolor",
       "\x1b_Gi=31;ENOTSUPPORTED:no\x1b\\\x1b[?62;c",
       PictureProtocol::symbols,
       SymbolColours::truecolor,
       {844, 654}},
      {"another image's answer",
       "xterm-256color",
       "",
       "\x1b_Gi=5;OK\x1b\\\x1b[?62;c",
       PictureProtocol::symbols,
       SymbolColours::indexed256,
       {844, 654}},
      {"tmux",
       "tmux-256color",
       "",
       "\x1b[8;80;25t\x1b[?1;2c",
       PictureProtocol::symbols,
       SymbolColours::indexed256,
       {844, 654}},
      {"silent terminal",
       "xterm-256color",
       "24BIT",
       "",
       PictureProtocol::symbols,
       SymbolColours::truecolor,
       {844, 654}},
      {"direct-colour terminfo",
       "xterm-direct",
       "",
       "\x1b[?1;2c",
       PictureProtocol::symbols,
       SymbolColours::truecolor,
       {844, 654}},
      {"Linux console",
       "linux",
       "",
       "\x1b[?6c",
       PictureProtocol::symbols,
       SymbolColours::indexed16,
       {844, 654}},
      {"TERM=dumb ignores even a sixel answer",
       "dumb",
       "",
       "\x1b[?62;4c",
       PictureProtocol::none,
       SymbolColours::indexed256,
       {0, 0}},
      {"no TERM", "", "", "", PictureProtocol::none, SymbolColours::indexed256, {0, 0}},
  };
  for (const Recorded& c : cases) {
    SCOPED_TRACE(c.what);
    const term::PictureEnvironment env{true, true, c.term, c.colorterm};
    const auto caps =
        term::DecidePictureCapabilities(env, term::ParseProbeAnswers(c.answers), kGeometry);
    EXPECT_EQ(caps.protocol, c.protocol);
    if (c.protocol == PictureProtocol::symbols) {
      EXPECT_EQ(caps.colours, c.colours);
    }
    EXPECT_EQ(caps.area, c.area);
    EXPECT_EQ(caps.columns, 140);
  }
}

TEST(PictureProbe, NotATerminalOffersNothingAndIsNotAsked) {
  const term::PictureEnvironment piped{true, false, "xterm", ""};
  EXPECT_FALSE(term::ProbeWanted(piped));
  EXPECT_EQ(term::DecidePictureCapabilities(piped, {}, kGeometry).protocol, PictureProtocol::none);
  EXPECT_FALSE(term::ProbeWanted({true, true, "dumb", ""}));
  EXPECT_FALSE(term::ProbeWanted({false, true, "xterm", ""}));
  EXPECT_TRUE(term::ProbeWanted({true, true, "xterm", ""}));
  // Keys piped in, picture on the terminal: no answers can come back, so none are awaited.
  EXPECT_EQ(term::DecidePictureCapabilities({false, true, "xterm", ""}, {}, kGeometry).protocol,
            PictureProtocol::symbols);
}

TEST(PictureProbe, CellSizeFromAnswersOrWindowSize) {
  const term::PictureEnvironment env{true, true, "xterm", ""};
  auto caps = term::DecidePictureCapabilities(env, term::ParseProbeAnswers("\x1b[6;17;9t\x1b[?62c"),
                                              {80, 24, 0, 0});
  EXPECT_EQ(caps.cell, (PixelSize{9, 17}));
  EXPECT_EQ(caps.area, (PixelSize{720, 408}));
  caps = term::DecidePictureCapabilities(env, {}, {80, 24, 640, 384});
  EXPECT_EQ(caps.cell, (PixelSize{8, 16}));
  caps = term::DecidePictureCapabilities(env, {}, {80, 24, 0, 0});
  EXPECT_EQ(caps.area, (PixelSize{0, 0}));
}

TEST(PictureProbe, CutShortOrGarbledAnswersAreHarmless) {
  const std::string full =
      "\x1b_Gi=31;OK\x1b\\\x1b[4;600;800t\x1b[?1;0;16S\x1b[?2;0;9999999999;5S\x1b[?62;4c";
  for (std::size_t n = 0; n < full.size(); ++n) {
    const auto a = term::ParseProbeAnswers(full.substr(0, n));
    EXPECT_FALSE(a.fenced) << n;
  }
  const auto a = term::ParseProbeAnswers(full);
  EXPECT_TRUE(a.fenced);
  EXPECT_TRUE(a.kitty_graphics);
  EXPECT_EQ(a.sixel_area, (PixelSize{1000000, 5}));  // numbers are capped, never overflow
  std::string noise;
  for (int i = 0; i < 4096; ++i) noise += static_cast<char>((i * 131 + i / 7) & 0xFF);
  noise += "\x1b[\x1b_\x1b[?;;;;c\x1b[;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;t";
  EXPECT_TRUE(term::ParseProbeAnswers(noise).fenced);
}

TEST(PictureProbe, ExchangeWritesTheQueryAndStopsAtTheFenceOrTimeout) {
  int in[2], out[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, in), 0);
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, out), 0);
  const std::string answer = "\x1b[?62;4c";
  ASSERT_EQ(write(in[1], answer.data(), answer.size()), static_cast<ssize_t>(answer.size()));
  EXPECT_EQ(term::ExchangeProbe(in[0], out[0], std::chrono::seconds(30)), answer);
  char buf[256];
  const ssize_t n = read(out[1], buf, sizeof buf);
  EXPECT_EQ(std::string(buf, static_cast<std::size_t>(n)), term::PictureProbeQuery());
  // A terminal that says nothing: back after the timeout with nothing.
  EXPECT_EQ(term::ExchangeProbe(in[0], out[0], std::chrono::milliseconds(20)), "");
  for (int fd : {in[0], in[1], out[0], out[1]}) close(fd);
}

}  // namespace
