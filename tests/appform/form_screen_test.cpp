/*
 * Draws the form through an ANSI driver onto a text-mode PC and compares the screen cell by cell
 * with a picture built independently from labels, slots and rules. The picture maps a position to
 * a character and colours; a position it lacks must be blank on black. The title letters are left
 * out of the picture and checked by looser rules on which blocks and colours may appear. Further
 * tests repeat the drawing under other driver options and on a used screen, and tie the drawn
 * slots to FormFieldTable, which the entry code uses.
 */
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>
#include <utility>

#include "appform/application_record.h"
#include "appform/screens/ansi_screen.h"
#include "screens_fixture.h"

namespace appform {
namespace {

using testing::ScreenPc;

// These are text attribute colours: the low four bits of an attribute hold the foreground and the
// high four the background, so kRed on kBlack is 04h.
enum : uint8_t {
  kBlack = 0,
  kBlue = 1,
  kRed = 4,
  kLightGrey = 7,
  kDarkGrey = 8,
  kLightBlue = 9,
  kLightCyan = 11,
  kLightRed = 12,
  kWhite = 15,
};

struct Expected {
  uint8_t ch;
  uint8_t fg;
  uint8_t bg = kBlack;
};
using Picture = std::map<std::pair<int, int>, Expected>;  // (col, row)

void Text(Picture& p, int col, int row, std::string_view text, uint8_t fg) {
  for (char c : text) p[{col++, row}] = {static_cast<uint8_t>(c), fg};
}

// The form as its description draws it, leaving out the title letters (rows 1-5,
// columns 1-37), which are checked by their rules.
Picture DescribedForm() {
  Picture p;
  const std::pair<const char*, const char*> application = {"Application", "88771177888"};
  const std::pair<const char*, const char*> membership = {"Membership", "8877117788"};
  // The second string gives a colour per character: 8 is dark grey, 7 light grey and anything else
  // white. "Application" thus brightens from dark grey at its ends to white on "ic". Both strings
  // must have the same length.
  auto shaded = [&](int col, int row, std::pair<const char*, const char*> t) {
    for (int i = 0; t.first[i]; ++i) {
      uint8_t fg = kWhite;
      if (t.second[i] == '8') fg = kDarkGrey;
      if (t.second[i] == '7') fg = kLightGrey;
      p[{col + i, row}] = {static_cast<uint8_t>(t.first[i]), fg};
    }
  };
  shaded(38, 2, application);
  shaded(42, 3, {"for", "117"});
  shaded(38, 4, membership);
  Text(p, 54, 2, "* ALL LINES MUST BE *", kRed);
  Text(p, 52, 3, "* FILLED OUT CORRECTLY! *", kRed);

  // Row comes before column here, the reverse of the picture's keys.
  const struct {
    const char* text;
    int row, col;
  } labels[] = {
      {"General Info", 6, 2},
      {"System Info", 6, 40},
      {"Name", 8, 2},
      {"CPU/Speed", 8, 40},
      {"Handle", 9, 2},
      {"Modem/bps", 9, 40},
      {"Phone", 10, 2},
      {"City/ST", 11, 2},
      {"Personal Info", 11, 40},
      {"Talents", 13, 2},
      {"Employment", 13, 40},
      {"Own a BBS? #?", 14, 40},
      {"Music", 15, 2},
      {"Internet Mail", 15, 40},
      {"Texts", 16, 2},
      {"Graphix", 17, 2},
      {"How much work can you produce in a month", 17, 40},
      {"Coding", 18, 2},
      {"Other", 19, 2},
      {"Why should you be accepted into zzQM?", 20, 40},
      {"Are you a member of MoNoLiTH BBS -", 21, 2},
      {"the current zzQM World HeadQuarters", 22, 2},
      {"Yes or No", 23, 2},
  };
  for (const auto& l : labels) {
    const std::string_view text = l.text;
    // A label is first written in one colour, then its first and last letters are recoloured: in
    // "Name", N is light cyan, "am" light blue and e blue. The recolouring has to follow Text,
    // which would overwrite it.
    Text(p, l.col, l.row, text, kLightBlue);
    p[{l.col, l.row}].fg = kLightCyan;
    p[{l.col + static_cast<int>(text.size()) - 1, l.row}].fg = kBlue;
    for (size_t i = 0; i < text.size(); ++i) {
      // Blanks inside a label leave the picture again, so their invisible foreground colour is not
      // compared.
      if (text[i] == ' ' && i + 1 < text.size()) p.erase({l.col + static_cast<int>(i), l.row});
    }
  }

  // The open column holds the bracket: with open 10 and 24 dots, the dots fill columns 11 to 34
  // and the closing bracket is in 35. Shorter row lists are padded with 0, which the loop skips.
  const struct {
    std::array<int, 5> rows;
    int open, dots;
  } slots[] = {
      {{8, 9, 10, 11}, 10, 24}, {{15, 16, 17, 18, 19}, 10, 24}, {{23}, 16, 5},
      {{8, 9}, 54, 23},         {{13, 14, 15}, 54, 23},         {{18}, 40, 37},
      {{21, 22, 23}, 40, 37},
  };
  for (const auto& s : slots) {
    for (int row : s.rows) {
      if (row == 0) continue;
      p[{s.open, row}] = {'[', kDarkGrey};
      for (int i = 1; i <= s.dots; ++i) p[{s.open + i, row}] = {'.', kLightGrey};
      p[{s.open + s.dots + 1, row}] = {']', kDarkGrey};
    }
  }

  // The rows missing from the two lists of vertical lines, such as 6, 13 and 20 for column 37, are
  // those where a horizontal rule ends in a corner piece.
  for (int row : {7, 8, 9, 10, 11, 12, 14, 15, 16, 17, 18, 19, 21, 22, 23}) {
    p[{37, row}] = {0xB3, kRed};
  }
  for (int row : {7, 8, 9, 10, 12, 13, 14, 15, 17, 18, 20, 21, 22, 23}) p[{80, row}] = {0xB3, kRed};

  // A rule runs from its first column up to the corner, with nine specially coloured cells
  // starting at band. A headed rule follows a heading on the same row; the others begin with a
  // dark grey and a light grey cell.
  const struct {
    int row, from, band, corner;
    bool headed;
  } rules[] = {
      {6, 15, 18, 37, true},   {13, 10, 18, 37, true}, {20, 2, 18, 37, false},
      {6, 52, 57, 80, true},   {11, 54, 57, 80, true}, {16, 40, 61, 80, false},
      {19, 40, 61, 80, false},
  };
  const uint8_t band[9] = {kLightRed, kWhite,    kLightRed, kLightRed, kLightRed,
                           kLightRed, kLightRed, kRed,      kLightRed};
  for (const auto& r : rules) {
    // On row 20 this gives dark grey in column 2, light grey in 3, white in 4 to 17, the band in
    // 18 to 26 and red in 27 to 36, before the corner in 37. The two unheaded cases come last
    // because they replace the white set above them.
    for (int col = r.from; col < r.corner; ++col) {
      uint8_t fg = kRed;
      if (col < r.band)
        fg = kWhite;
      else if (col < r.band + 9)
        fg = band[col - r.band];
      if (!r.headed && col == r.from) fg = kDarkGrey;
      if (!r.headed && col == r.from + 1) fg = kLightGrey;
      p[{col, r.row}] = {0xC4, fg};
    }
    p[{r.corner, r.row}] = {0xBF, kRed};
  }
  return p;
}

bool InTitle(int col, int row) { return row <= 5 && col <= 37; }

void ExpectTitleLetters(const TextPc& pc) {
  // First and last column of the four letters, both inclusive. Columns 1, 9, 17, 24, 36 and 37 lie
  // outside them and must be blank.
  const std::array<std::pair<int, int>, 4> letters = {{{2, 8}, {10, 16}, {18, 23}, {25, 35}}};
  auto in_letter = [&](int col) {
    for (auto [from, to] : letters) {
      if (col >= from && col <= to) return true;
    }
    return false;
  };
  for (int row = 1; row <= 5; ++row) {
    for (int col = 1; col <= 37; ++col) {
      const Cell c = pc.At(col, row);
      const uint8_t fg = c.attr & 0x0F, bg = c.attr >> 4;
      const std::string at = "title cell " + std::to_string(col) + "," + std::to_string(row);
      if (row == 5) {
        bool shadow = false;
        // The shadow starts one column to the right of a letter's left edge, hence col > from: the
        // letter in columns 2 to 8 has its shadow in 3 to 8.
        for (auto [from, to] : letters) shadow = shadow || (col > from && col <= to);
        if (shadow) {
          EXPECT_EQ(c, (Cell{0xDF, kDarkGrey})) << at;
        } else {
          EXPECT_EQ(c.ch, ' ') << at;
        }
        continue;
      }
      if (!in_letter(col) || c.ch == ' ') {
        // Outside the letters a cell must be a blank on black. Inside one, a blank may have any
        // background, since a blank with a coloured background shows as a filled block.
        EXPECT_TRUE(c.ch == ' ' && (in_letter(col) || bg == kBlack)) << at;
        continue;
      }
      if (row == 1) {
        EXPECT_EQ(c, (Cell{0xDC, kWhite})) << at;
        continue;
      }
      EXPECT_TRUE(c.ch == 0xDB || c.ch == 0xDC || c.ch == 0xDF || c.ch == 0xDD || c.ch == 0xDE)
          << at;
      EXPECT_TRUE(fg == kWhite || fg == kLightGrey || fg == kDarkGrey) << at;
      // A half block shows its background in the other half, so light grey is allowed there. A
      // full block hides it and must stay on black.
      EXPECT_TRUE(bg == kBlack || (bg == kLightGrey && c.ch != 0xDB)) << at;
    }
  }
  // Each letter's first column holds a white stroke on rows 2-4 or a bar's half block.
  for (auto [from, to] : letters) EXPECT_NE(pc.At(from, 1).ch, ' ') << "letter at " << from;
}

void ExpectDescribedForm(const TextPc& pc, const std::string& variant) {
  const Picture described = DescribedForm();
  for (int row = 1; row <= kRows; ++row) {
    for (int col = 1; col <= kColumns; ++col) {
      if (InTitle(col, row)) continue;
      const Cell c = pc.At(col, row);
      const std::string at = variant + " cell " + std::to_string(col) + "," + std::to_string(row);
      const auto it = described.find({col, row});
      if (it == described.end()) {
        // For a blank the foreground is not compared, as it can't be seen; a coloured background
        // would show and fails.
        EXPECT_EQ(c.ch, ' ') << at;
        EXPECT_EQ(c.attr >> 4, kBlack) << at;
      } else {
        EXPECT_EQ(c.ch, it->second.ch) << at;
        EXPECT_EQ(c.attr & 0x0F, it->second.fg) << at;
        EXPECT_EQ(c.attr >> 4, it->second.bg) << at;
      }
    }
  }
  ExpectTitleLetters(pc);
}

TEST(FormScreen, DrawsTheDescribedPictureCellByCell) {
  ScreenPc s;
  WriteAnsiScreen(FormScreen);
  ExpectDescribedForm(s.pc, "plain");
  // The console afterwards: red on black, the cursor at column 1 of row 25.
  EXPECT_EQ(s.driver.attribute(), 0x04);
  EXPECT_EQ(s.pc.cursor_col, 1);
  EXPECT_EQ(s.pc.cursor_row, 25);
}

TEST(FormScreen, LooksTheSameOnOtherAnsiDrivers) {
  ScreenPc plain;
  WriteAnsiScreen(FormScreen);
  // The form draws in column 80, where drivers differ on whether the cursor wraps at once or with
  // the next character. The other option makes ESC[s save the attribute along with the position.
  // Whole cells are compared here, including the foreground of blanks, which is stricter than the
  // picture check.
  for (AnsiDriverOptions options :
       {AnsiDriverOptions{.deferred_wrap = true}, AnsiDriverOptions{.save_attribute = true}}) {
    ScreenPc other(options);
    WriteAnsiScreen(FormScreen);
    EXPECT_EQ(other.pc.cells, plain.pc.cells)
        << (options.deferred_wrap ? "deferred wrap" : "ESC[s with the attribute");
  }
}

TEST(FormScreen, ClearsWhateverTheConsoleHeldBefore) {
  ScreenPc s;
  // Leaves bright yellow on blue as the current colour, the whole screen blue and text on row 24,
  // where the form has nothing. Anything not cleared or reset by the form would fail as an
  // undescribed cell.
  s.Send("\x1b[1;33;44m\x1b[2J\x1b[24;5Hleft over");
  WriteAnsiScreen(FormScreen);
  ExpectDescribedForm(s.pc, "after a blue screen");
}

TEST(FormScreen, EverySlotMatchesItsField) {
  ScreenPc s;
  WriteAnsiScreen(FormScreen);
  for (const FormField& f : FormFieldTable) {
    const int len = static_cast<int>(f.max_length);
    // "[....]": the slot's dots between its brackets.
    std::string slot(f.max_length + 2, '.');
    slot.front() = '[';
    slot.back() = ']';
    // The text runs from one column before the field to one after its last character, so a slot
    // drawn too short, too long or shifted puts a bracket in the wrong place. Entry places the
    // cursor on f.column, the first dot.
    EXPECT_EQ(testing::RowText(s.pc, f.row, f.column - 1, f.column + len), slot) << f.name;
  }
}

}  // namespace
}  // namespace appform
