/*
 * Checks the stored logo and form screens against the rules that let them be sent piece by piece,
 * then checks the sending itself. A line end follows each piece, so the cursor must be saved or
 * placed anew between pieces and must not be on row 25 when that line end arrives. Sequences
 * splits a piece and passes what it finds to CheckSequence; later tests play the pieces through a
 * simulated screen or record the writes of WriteAnsiScreen.
 */
#include "appform/screens/ansi_screen.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "screens_fixture.h"

namespace appform {
namespace {

using testing::ScreenPc;

struct NamedScreen {
  const char* name;
  AnsiScreen screen;
};
const NamedScreen kScreens[] = {{"logo", LogoScreen}, {"form", FormScreen}};

const std::set<int> kSgrParameters = {0, 1, 30, 31, 34, 35, 36, 37, 40, 45, 47};
const std::set<uint8_t> kGraphics = {0xB0, 0xB1, 0xB2, 0xB3, 0xBF, 0xC4,
                                     0xDB, 0xDC, 0xDD, 0xDE, 0xDF};

bool IsAbsolute(std::string_view seq) {
  // The shortest form is six bytes, as in ESC[2;1H. The row's digits are what remains without the
  // two bytes in front and the three behind: ESC[12;1H has seven bytes, so two digits are read
  // from offset 2.
  if (seq.size() < 6 || seq.substr(seq.size() - 3) != ";1H") return false;
  const int row = std::stoi(std::string(seq.substr(2, seq.size() - 5)));
  return row >= 2 && row <= 23;
}

// Checks one control sequence against the ones the screens may use; "" when it is fine.
std::string CheckSequence(std::string_view seq) {
  if (seq == "\x1b[?7h" || seq == "\x1b[2J" || seq == "\x1b[s" || seq == "\x1b[u") return "";
  if (IsAbsolute(seq)) return "";
  const char final_byte = seq.back();
  const std::string body(seq.substr(2, seq.size() - 3));
  if (body.empty() || body.find_first_not_of("0123456789;") != std::string::npos) {
    return "unknown sequence";
  }
  if (final_byte == 'C') {
    const int n = std::stoi(body);
    return n >= 1 && n <= 46 ? "" : "forward count out of range";
  }
  if (final_byte == 'm') {
    size_t start = 0;
    // The loop also runs with start at the end of body, so an empty last parameter is refused: for
    // "1;" the second turn has start and end both at 2. min turns a missing semicolon into the end
    // of the text.
    while (start <= body.size()) {
      const size_t end = std::min(body.find(';', start), body.size());
      if (end == start || !kSgrParameters.count(std::stoi(body.substr(start, end - start)))) {
        return "attribute parameter outside the set";
      }
      start = end + 1;
    }
    return "";
  }
  return "unknown sequence";
}

// The sequences of a piece, in order; fails when a byte or sequence is not allowed.
std::vector<std::string> Sequences(std::string_view piece, const std::string& where) {
  std::vector<std::string> seqs;
  for (size_t i = 0; i < piece.size(); ++i) {
    const uint8_t b = static_cast<uint8_t>(piece[i]);
    if (b == 0x1B) {
      size_t j = i + 1;
      EXPECT_TRUE(j < piece.size() && piece[j] == '[') << where << ": ESC without [";
      ++j;
      while (j < piece.size() && !(piece[j] >= 0x40 && piece[j] <= 0x7E)) ++j;
      EXPECT_LT(j, piece.size()) << where << ": a sequence runs past the piece";
      // Without a final byte there is no whole sequence to cut out, so the scan ends here.
      if (j >= piece.size()) return seqs;
      seqs.emplace_back(piece.substr(i, j - i + 1));
      EXPECT_EQ(CheckSequence(seqs.back()), "") << where << ": " << seqs.back().substr(1);
      // i stays on the final byte; the loop's own step moves past it.
      i = j;
    } else {
      // CR and LF are refused here as well, since the sender adds the line end.
      EXPECT_TRUE((b >= 0x20 && b <= 0x7E) || kGraphics.count(b))
          << where << ": byte " << int(b) << " at " << i;
    }
  }
  return seqs;
}

TEST(AnsiScreen, EveryPieceKeepsTheFramingRules) {
  for (const NamedScreen& s : kScreens) {
    ASSERT_FALSE(s.screen.empty()) << s.name;
    EXPECT_TRUE(s.screen[0].starts_with("\x1b[?7h\x1b[40m\x1b[2J")) << s.name;
    for (size_t i = 0; i < s.screen.size(); ++i) {
      const std::string where = std::string(s.name) + " piece " + std::to_string(i);
      const std::string_view piece = s.screen[i];
      EXPECT_GE(piece.size(), 1u) << where;
      EXPECT_LE(piece.size(), 65u) << where;
      const std::vector<std::string> seqs = Sequences(piece, where);
      // The line end after the piece before has moved the cursor, so a piece must first restore or
      // set it.
      if (i > 0) {
        ASSERT_FALSE(seqs.empty()) << where;
        EXPECT_TRUE(piece.starts_with(seqs.front()) &&
                    (seqs.front() == "\x1b[u" || IsAbsolute(seqs.front())))
            << where << " begins with neither ESC[u nor ESC[r;1H";
      }
      // ESC[u goes back to the last save; without one at the end of this piece, the next has to
      // name its own position.
      if (i + 1 < s.screen.size() && !piece.ends_with("\x1b[s")) {
        const std::string_view next = s.screen[i + 1];
        const size_t end = next.find('H');
        EXPECT_TRUE(end != std::string_view::npos && IsAbsolute(next.substr(0, end + 1)))
            << where << " ends without ESC[s before a piece that does not place the cursor";
      }
    }
  }
}

TEST(AnsiScreen, LineEndsNeverFallOnRow25) {
  for (AnsiDriverOptions options : {AnsiDriverOptions{}, AnsiDriverOptions{true, false}}) {
    for (const NamedScreen& s : kScreens) {
      ScreenPc pc(options);
      for (size_t i = 0; i < s.screen.size(); ++i) {
        pc.Send(s.screen[i]);
        EXPECT_GE(pc.pc.cursor_row, 1) << s.name << " piece " << i;
        // The line end sent next would scroll the picture if it came on row 25.
        EXPECT_LE(pc.pc.cursor_row, 24) << s.name << " piece " << i;
        pc.Send("\r\n");
      }
    }
  }
}

TEST(AnsiScreen, SendsOneDeviceWritePerPieceWithItsLineEnd) {
  for (const NamedScreen& s : kScreens) {
    ScreenPc pc;
    std::vector<std::string> writes;
    // Takes the driver's place, so a device write becomes one entry instead of being drawn.
    pc.pc.con_device = [&](const uint8_t* b, size_t n) {
      writes.emplace_back(reinterpret_cast<const char*>(b), n);
    };
    WriteAnsiScreen(s.screen);
    ASSERT_EQ(writes.size(), s.screen.size()) << s.name;
    for (size_t i = 0; i < writes.size(); ++i) {
      EXPECT_EQ(writes[i], std::string(s.screen[i]) + "\r\n") << s.name << " piece " << i;
    }
    EXPECT_EQ(pc.pc.OpenFileCount(), 0u) << s.name << ": the channel was not closed";
  }
}

TEST(AnsiScreen, AFailedOpenEndsWithTheRuntimeErrorReport) {
  ScreenPc pc;
  pc.pc.max_open_files = 5;  // no handle left for "con"
  std::string out;
  pc.pc.stdout_sink = [&](const std::string& s) { out += s; };
  int code = -1;
  try {
    WriteAnsiScreen(FormScreen);
  } catch (const ProgramExit& e) {
    code = e.code;
  }
  EXPECT_EQ(code, 4);
  EXPECT_TRUE(out.starts_with("Runtime error 004 at ")) << out;
  // The open fails before the first piece is sent.
  EXPECT_EQ(testing::RowText(pc.pc, 1), std::string(80, ' ')) << "nothing may be drawn";
}

}  // namespace
}  // namespace appform
