#include "terminal/input_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace term {
namespace {

using Events = std::vector<Event>;

Event K(uint16_t code) {
  return Event::Key(static_cast<uint8_t>(code & 0xFF), static_cast<uint8_t>(code >> 8));
}

// Feeds the bytes at t=0, then lets the Esc timeout pass.
Events Decode(std::string_view bytes) {
  InputDecoder d;
  Events out;
  d.Feed(bytes, 0, out);
  d.Tick(InputDecoder::kEscTimeoutMs, out);
  return out;
}

struct Case {
  const char* name;
  std::string bytes;
  Events want;
};

TEST(InputDecoder, BytesToBiosKeystrokes) {
  const Case cases[] = {
      {"letters and digits", "aZ0~ ", {K(0x1E61), K(0x2C5A), K(0x0B30), K(0x297E), K(0x3920)}},
      {"Enter", "\r", {K(0x1C0D)}},
      {"Tab", "\t", {K(0x0F09)}},
      {"Backspace as DEL", "\x7f", {K(0x0E08)}},
      {"Backspace as BS", "\x08", {K(0x0E08)}},
      {"Ctrl-A, Ctrl-D, Ctrl-F, Ctrl-S, Ctrl-Z",
       "\x01\x04\x06\x13\x1a",
       {K(0x1E01), K(0x2004), K(0x2106), K(0x1F13), K(0x2C1A)}},
      {"Ctrl-C stays a character", "\x03", {K(0x2E03)}},
      {"Ctrl-\\ is Ctrl-Break", "\x1c", {Event::Break()}},
      {"lone Esc after the timeout", "\x1b", {K(0x011B)}},
      {"arrows, CSI", "\x1b[A\x1b[B\x1b[C\x1b[D", {K(0x4800), K(0x5000), K(0x4D00), K(0x4B00)}},
      {"arrows, SS3", "\x1bOA\x1bOD", {K(0x4800), K(0x4B00)}},
      {"Home End, xterm", "\x1b[H\x1b[F\x1bOH\x1bOF", {K(0x4700), K(0x4F00), K(0x4700), K(0x4F00)}},
      {"Home End, tilde forms",
       "\x1b[1~\x1b[4~\x1b[7~\x1b[8~",
       {K(0x4700), K(0x4F00), K(0x4700), K(0x4F00)}},
      {"Ins Del PgUp PgDn",
       "\x1b[2~\x1b[3~\x1b[5~\x1b[6~",
       {K(0x5200), K(0x5300), K(0x4900), K(0x5100)}},
      {"F1-F4 SS3", "\x1bOP\x1bOQ\x1bOR\x1bOS", {K(0x3B00), K(0x3C00), K(0x3D00), K(0x3E00)}},
      {"F5-F12",
       "\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~\x1b[23~\x1b[24~",
       {K(0x3F00), K(0x4000), K(0x4100), K(0x4200), K(0x4300), K(0x4400), K(0x8500), K(0x8600)}},
      {"F1-F5 of the Linux console", "\x1b[[A\x1b[[E", {K(0x3B00), K(0x3F00)}},
      {"Shift/Alt/Ctrl F1", "\x1b[1;2P\x1b[1;3P\x1b[1;5P", {K(0x5400), K(0x6800), K(0x5E00)}},
      {"Ctrl/Alt arrows",
       "\x1b[1;5A\x1b[1;3B\x1b[1;5D\x1b[1;3C",
       {K(0x8D00), K(0xA000), K(0x7300), K(0x9D00)}},
      {"Shift F5, Ctrl F12, Alt Del",
       "\x1b[15;2~\x1b[24;5~\x1b[3;3~",
       {K(0x5800), K(0x8A00), K(0xA300)}},
      {"Ctrl-Alt takes the Alt code", "\x1b[1;7P", {K(0x6800)}},
      {"Shift-Tab", "\x1b[Z", {K(0x0F00)}},
      {"Alt letters and digits",
       "\x1b"
       "a\x1bZ\x1b"
       "1\x1b"
       "0\x1b-",
       {K(0x1E00), K(0x2C00), K(0x7800), K(0x8100), K(0x8200)}},
      {"Alt Backspace, Enter", "\x1b\x7f\x1b\r", {K(0x0E00), K(0x1C00)}},
      {"Esc Esc", "\x1b\x1b", {K(0x011B), K(0x011B)}},
      {"Alt-[ after the timeout", "\x1b[", {K(0x1A00)}},
      {"UTF-8 to code page 437", "é€Çß░", {K(0x0082), K(0x0080), K(0x00E1), K(0x00B0)}},
      {"a control picture typed as text is not a control key", "☺←", {}},
      {"broken UTF-8 dropped, text after it kept",
       "\xc3"
       "a\xff\x80"
       "b",
       {K(0x1E61), K(0x3062)}},
      {"overlong and surrogate UTF-8 dropped", "\xc0\xaf\xed\xa0\x80", {}},
      {"CSI u and modifyOtherKeys",
       "\x1b[97;5u\x1b[27;3;98~\x1b[13u",
       {K(0x1E01), K(0x3000), K(0x1C0D)}},
      {"focus, paste brackets and replies ignored",
       "\x1b[I\x1b[O\x1b[200~x\x1b[201~\x1b[?64;4c",
       {K(0x2D78)}},
      {"unknown final byte ignored",
       "\x1b[99z"
       "q",
       {K(0x1071)}},
  };
  for (const Case& c : cases) EXPECT_EQ(Decode(c.bytes), c.want) << c.name;
}

TEST(InputDecoder, SgrMouseTracksButtons) {
  const Case cases[] = {
      {"left press and release",
       "\x1b[<0;10;5M\x1b[<0;10;5m",
       {Event::Mouse(10, 5, 1), Event::Mouse(10, 5, 0)}},
      {"right then middle held, drag",
       "\x1b[<2;1;1M\x1b[<1;2;1M\x1b[<34;3;4M",
       {Event::Mouse(1, 1, 2), Event::Mouse(2, 1, 6), Event::Mouse(3, 4, 6)}},
      {"wheel changes nothing", "\x1b[<64;1;1M", {}},
      {"too few numbers", "\x1b[<0;1M", {}},
      {"huge coordinates clamp", "\x1b[<0;99999999;1M", {Event::Mouse(65535, 1, 1)}},
  };
  for (const Case& c : cases) EXPECT_EQ(Decode(c.bytes), c.want) << c.name;
}

// Every sequence of the table above, split at every point into two reads that arrive
// in time, decodes as if it came whole.
TEST(InputDecoder, SplitReadsDecodeAsWhole) {
  const std::string seqs[] = {"\x1b[1;5A",
                              "\x1b[24;5~",
                              "\x1bOP",
                              "\x1b[<2;100;20M",
                              "░",
                              "\x1b"
                              "a",
                              "\x1b[[C",
                              "\x1b[97;5u"};
  for (const std::string& s : seqs) {
    const Events whole = Decode(s);
    for (size_t cut = 1; cut < s.size(); ++cut) {
      InputDecoder d;
      Events out;
      d.Feed(s.substr(0, cut), 100, out);
      EXPECT_TRUE(out.empty()) << s.substr(1) << " cut " << cut;
      d.Tick(100 + InputDecoder::kEscTimeoutMs - 1, out);
      d.Feed(s.substr(cut), 100 + InputDecoder::kEscTimeoutMs - 1, out);
      d.Tick(1000, out);
      EXPECT_EQ(out, whole) << s.substr(1) << " cut " << cut;
    }
  }
}

// A lone Esc is held until the clock passes the timeout, then given as the Esc key; a
// byte that arrives after the timeout is a key of its own, not an Alt combination.
TEST(InputDecoder, EscTimeoutOnVirtualClock) {
  InputDecoder d;
  Events out;
  d.Feed("\x1b", 1000, out);
  EXPECT_TRUE(out.empty());
  ASSERT_EQ(d.Deadline(), 1000 + InputDecoder::kEscTimeoutMs);
  d.Tick(1000 + InputDecoder::kEscTimeoutMs - 1, out);
  EXPECT_TRUE(out.empty());
  d.Tick(1000 + InputDecoder::kEscTimeoutMs, out);
  EXPECT_EQ(out, Events{K(0x011B)});
  EXPECT_EQ(d.Deadline(), std::nullopt);

  out.clear();
  d.Feed("\x1b", 2000, out);
  d.Feed("x", 2000 + InputDecoder::kEscTimeoutMs, out);  // too late to be Alt-x
  EXPECT_EQ(out, (Events{K(0x011B), K(0x2D78)}));

  out.clear();
  d.Feed("\x1b", 3000, out);
  d.Feed("x", 3001, out);
  EXPECT_EQ(out, Events{K(0x2D00)});  // Alt-x
}

// An unfinished or overlong sequence never grows without bound and never swallows the
// keys after it once it is settled.
TEST(InputDecoder, OverlongAndUnfinishedSequences) {
  EXPECT_EQ(Decode("\x1b[" + std::string(200, '1') + "~a").back(), K(0x1E61));
  EXPECT_EQ(Decode("\x1b[12;\x01"), Events{K(0x1E01)});
  InputDecoder d;
  Events out;
  d.Feed("\x1b[1;", 0, out);
  d.Tick(InputDecoder::kEscTimeoutMs, out);
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(d.Deadline(), std::nullopt);
  d.Feed("b", 100, out);
  EXPECT_EQ(out, Events{K(0x3062)});
}

// The keys a decoder that expects no answers makes of `keys`.
Events KeysOf(std::string_view keys) {
  InputDecoder plain;
  Events out;
  plain.Feed(keys, 0, out);
  plain.Tick(UINT64_MAX, out);
  return out;
}

// Once answers are expected they are taken out of the input wherever they come, keys passed.
TEST(InputDecoder, AnswersAreTakenOutAndKeysPassed) {
  struct Case {
    std::vector<std::string> reads;
    std::string keys;  // what gets through, as typed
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
    InputDecoder d;
    d.ExpectAnswers();
    Events out;
    for (const std::string& r : c.reads) d.Feed(r, 0, out);
    d.Tick(UINT64_MAX, out);
    EXPECT_EQ(out, KeysOf(c.keys)) << testing::PrintToString(c.reads);
    EXPECT_EQ(d.fences_seen(), c.fences);
  }
  // What the answers said is gathered until taken.
  InputDecoder d;
  d.ExpectAnswers();
  Events out;
  d.Feed("\x1b[?63;4c\x1b[?2;0;840;650S\x1b[?2026;2$y", 0, out);
  EXPECT_EQ(d.answers().attributes, std::vector<int>{4});
  EXPECT_EQ(d.sixel_area(), (PixelSize{840, 650}));
  EXPECT_EQ(d.TakeAnswers().synchronized_output, 2);
  EXPECT_EQ(d.answers().fences, 0);
  EXPECT_EQ(d.fences_seen(), 1);
}

// An answer that never ends holds what follows only while it may still be arriving: keys
// typed after its time is up get through, with or without bytes in between.
TEST(InputDecoder, AnUnfinishedAnswerIsDroppedOnceItsTimeIsUp) {
  const uint64_t limit = InputDecoder::kHeldLimitMs;
  for (const std::string start : {"\x1bP>|xterm(1)", "\x1b_Gi=31;O"}) {
    InputDecoder d;
    d.ExpectAnswers();
    Events out;
    d.Feed("a" + start, 1000, out);
    EXPECT_EQ(d.Deadline(), 1000 + limit);
    d.Feed("b", 1000 + limit - 1, out);  // the same burst: part of the answer
    EXPECT_EQ(out, KeysOf("a"));
    d.Feed("cd", 1000 + limit, out);
    EXPECT_EQ(out, KeysOf("acd")) << testing::PrintToString(start);
    EXPECT_EQ(d.Deadline(), std::nullopt);

    // Dropped at its deadline with no more input; the next answer is timed afresh.
    out.clear();
    d.Feed(start, 5000, out);
    d.Tick(5000 + limit, out);
    d.Feed(start, 5000 + limit + 1, out);
    EXPECT_EQ(d.Deadline(), 5000 + 2 * limit + 1);
    d.Feed("\x1b\\e", 5000 + 2 * limit, out);
    EXPECT_EQ(out, KeysOf("e"));
  }
  // The Esc timeout does not cut an answer short: it is held for its own time.
  InputDecoder d;
  d.ExpectAnswers();
  Events out;
  d.Feed("\x1b[?62;", 0, out);
  d.Tick(InputDecoder::kEscTimeoutMs, out);
  d.Feed("4c", InputDecoder::kEscTimeoutMs + 1, out);
  EXPECT_EQ(out, Events{});
  EXPECT_EQ(d.fences_seen(), 1);
}

}  // namespace
}  // namespace term
