// The application form: the tag in small grey block letters with the title words beside
// it, two red notices, and two red-framed panels of labelled answer slots. The slots are
// made from FormFieldTable, so the form and the fields can never disagree.
#include <string_view>

#include "appform/application_record.h"
#include "appform/screens/ansi_screen.h"
#include "appform/screens/screen_encoder.h"

namespace appform {
namespace {

using namespace screens;

// The title letters, rows 1 to 4: tops of white lower half blocks; strokes three cells
// wide in white, light grey and dark grey, lit from the left; bars of half blocks on
// light grey. Row 5 is their drop shadow.
//   _ white lower half   W L D white, light grey, dark grey full block
//   ^ white upper half on light grey   v dark grey lower half on light grey
struct TitleLetter {
  int col;
  std::string_view rows[4];
};

constexpr TitleLetter kTitle[] = {
    {2, {"_______", "    WLD", "  WLD  ", "WLDvvvv"}},
    {10, {"_______", "    WLD", "  WLD  ", "WLDvvvv"}},
    {18, {"_____ ", "WL^^D ", "WL ^D ", "WLvvWD"}},
    {25, {"_____ _____", "WLDWL LDWLD", "WLD WLD WLD", "WLD     WLD"}},
};

constexpr PictureCell TitleCell(char c) {
  switch (c) {
    case '_':
      return {kLowerHalf, Attr(kWhite), true};
    case 'W':
      return {kFullBlock, Attr(kWhite), true};
    case 'L':
      return {kFullBlock, Attr(kLightGrey), true};
    case 'D':
      return {kFullBlock, Attr(kDarkGrey), true};
    case '^':
      return {kUpperHalf, Attr(kWhite, kLightGrey), true};
    case 'v':
      return {kLowerHalf, Attr(kDarkGrey, kLightGrey), true};
    default:
      return {};
  }
}

// Labels, headings and questions: the first letter light cyan, the last blue, the rest
// light blue.
struct Label {
  int col, row;
  std::string_view text;
};

constexpr Label kLabels[] = {
    {2, 6, "General Info"},
    {40, 6, "System Info"},
    {2, 8, "Name"},
    {40, 8, "CPU/Speed"},
    {2, 9, "Handle"},
    {40, 9, "Modem/bps"},
    {2, 10, "Phone"},
    {2, 11, "City/ST"},
    {40, 11, "Personal Info"},
    {2, 13, "Talents"},
    {40, 13, "Employment"},
    {40, 14, "Own a BBS? #?"},
    {2, 15, "Music"},
    {40, 15, "Internet Mail"},
    {2, 16, "Texts"},
    {2, 17, "Graphix"},
    {40, 17, "How much work can you produce in a month"},
    {2, 18, "Coding"},
    {2, 19, "Other"},
    {40, 20, "Why should you be accepted into zzQM?"},
    {2, 21, "Are you a member of MoNoLiTH BBS -"},
    {2, 22, "the current zzQM World HeadQuarters"},
    {2, 23, "Yes or No"},
};

// Horizontal rules: white from `from` (a rule without a heading opens with a dark grey
// and a light grey dash), the highlight band from `band`, red up to the corner.
struct Rule {
  int row, from, band, corner;
  bool headed;
};

constexpr Rule kRules[] = {
    {6, 15, 18, 37, true},  {13, 10, 18, 37, true},  {20, 2, 18, 37, false},  {6, 52, 57, 80, true},
    {11, 54, 57, 80, true}, {16, 40, 61, 80, false}, {19, 40, 61, 80, false},
};

constexpr uint8_t kBand[9] = {kLightRed, kWhite,    kLightRed, kLightRed, kLightRed,
                              kLightRed, kLightRed, kRed,      kLightRed};

constexpr void Shaded(Picture& pic, int col, int row, std::string_view text,
                      std::string_view colours) {
  // colours: one letter a character, d dark grey, l light grey, w white.
  for (size_t i = 0; i < text.size(); ++i) {
    const uint8_t fg = colours[i] == 'w' ? kWhite : colours[i] == 'l' ? kLightGrey : kDarkGrey;
    pic.Put(col + static_cast<int>(i), row, static_cast<uint8_t>(text[i]), Attr(fg));
  }
}

constexpr Picture BuildFormPicture() {
  Picture pic;
  for (const TitleLetter& l : kTitle) {
    for (int r = 0; r < 4; ++r) {
      for (size_t i = 0; i < l.rows[r].size(); ++i) {
        const PictureCell c = TitleCell(l.rows[r][i]);
        if (c.drawn) pic.At(l.col + static_cast<int>(i), r + 1) = c;
      }
    }
    const int right = l.col + static_cast<int>(l.rows[0].size()) - 1;
    for (int x = l.col + 1; x <= right; ++x) pic.Put(x, 5, kUpperHalf, Attr(kDarkGrey));
  }
  Shaded(pic, 38, 2, "Application", "ddllwwllddd");
  Shaded(pic, 42, 3, "for", "wwl");
  Shaded(pic, 38, 4, "Membership", "ddllwwlldd");
  pic.Text(54, 2, "* ALL LINES MUST BE *", Attr(kRed));
  pic.Text(52, 3, "* FILLED OUT CORRECTLY! *", Attr(kRed));

  for (const Label& l : kLabels) {
    pic.Text(l.col, l.row, l.text, Attr(kLightBlue));
    pic.At(l.col, l.row).attr = Attr(kLightCyan);
    pic.At(l.col + static_cast<int>(l.text.size()) - 1, l.row).attr = Attr(kBlue);
  }

  for (const FormField& f : FormFieldTable) {
    const int len = static_cast<int>(f.max_length);
    pic.Put(f.column - 1, f.row, '[', Attr(kDarkGrey));
    for (int i = 0; i < len; ++i) pic.Put(f.column + i, f.row, '.', Attr(kLightGrey));
    pic.Put(f.column + len, f.row, ']', Attr(kDarkGrey));
  }

  // The panels' right frames, then the rules that break them.
  for (int row = 7; row <= 23; ++row) {
    pic.Put(37, row, kVertical, Attr(kRed));
    pic.Put(80, row, kVertical, Attr(kRed));
  }
  for (const Rule& r : kRules) {
    for (int col = r.from; col < r.corner; ++col) {
      uint8_t fg = kRed;
      if (col < r.band)
        fg = kWhite;
      else if (col < r.band + 9)
        fg = kBand[col - r.band];
      if (!r.headed && col == r.from) fg = kDarkGrey;
      if (!r.headed && col == r.from + 1) fg = kLightGrey;
      pic.Put(col, r.row, kHorizontal, Attr(fg));
    }
    pic.Put(r.corner, r.row, kCornerDownLeft, Attr(kRed));
  }
  return pic;
}

constexpr Picture kFormPicture = BuildFormPicture();
constexpr auto kFormSize = MeasureScreen(kFormPicture);
constexpr auto kFormEncoded = EncodeScreen<kFormSize.bytes, kFormSize.pieces>(kFormPicture);
constexpr auto kFormPieces = PieceViews(kFormEncoded);
static_assert(PiecesFit(kFormPieces));

}  // namespace

extern const AnsiScreen FormScreen = AnsiScreen(kFormPieces);

}  // namespace appform
