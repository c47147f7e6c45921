// The logo: the tag in four climbing block letters, lit from the upper left, and the
// group's full name in red around them.
#include <array>
#include <string_view>

#include "appform/screens/ansi_screen.h"
#include "appform/screens/screen_encoder.h"

namespace appform {
namespace {

using namespace screens;

// A letter's body, row 2 to row 10 of its 11-row box ('#' solid, 'k' / 'l' a lower /
// upper half block that rounds a stroke's end). Row 1 is the white top outline and row
// 11 the magenta closing row; both are made from the body. The upper part stays within
// 13 columns so that the next letter's lower left corner fits beside it; the foot on
// rows 8-10 runs on under that letter.
struct Letter {
  int col, row;  // top left corner of the box
  std::array<std::string_view, 9> body;
};

// Both z's share one design.
constexpr std::array<std::string_view, 9> kZ = {
    "#############    ", "#############    ", "#       k####    ",
    "#     k####l     ", "#   k####l       ", "# k####l         ",
    "#############    ", "#################", "#################"};

constexpr Letter kLetters[] = {
    {8, 11, kZ},
    {21, 8, kZ},
    {34,
     5,
     {"#############    ", "#############    ", "###       ###    ", "###   k#l ###    ",
      "###    k#l###    ", "###     k####    ", "#############    ", "#################",
      "#################"}},
    {47,
     2,
     {"#######################", "#######################", "#####   #####   #######",
      "#####   #####   #######", "#####   #####   #######", "#####   #####   #######",
      "#####   #####   #######", "#####   #####   #######", "#####   #####   #######"}},
};

constexpr uint8_t kWhite = Attr(screens::kWhite);
constexpr uint8_t kLit = Attr(screens::kWhite, screens::kMagenta);  // shades on magenta
constexpr uint8_t kShadow = Attr(screens::kMagenta);
constexpr uint8_t kBody = Attr(screens::kLightMagenta);
constexpr uint8_t kName = Attr(screens::kRed);

// The lit side of a stroke fades down its rows: dark, medium, light shade, then magenta.
constexpr PictureCell EdgeShade(int step) {
  if (step < 2) return {kDarkShade, kLit, true};
  if (step < 4) return {kMediumShade, kLit, true};
  if (step < 6) return {kLightShade, kLit, true};
  return {kFullBlock, kShadow, true};
}

constexpr void DrawLetter(Picture& pic, const Letter& l) {
  const int width = static_cast<int>(l.body[0].size());
  auto solid = [&](int x, int y) {  // x 0-based in the box, y 0-8 for box rows 2-10
    return x >= 0 && x < width && y >= 0 && y < 9 && l.body[y][x] == '#';
  };
  auto filled = [&](int x, int y) {
    return x >= 0 && x < width && y >= 0 && y < 9 && l.body[y][x] != ' ';
  };
  auto enclosed = [&](int x, int y) {  // an opening with the letter on both sides
    bool left = false, right = false;
    for (int i = 0; i < x; ++i) left = left || filled(i, y);
    for (int i = x + 1; i < width; ++i) right = right || filled(i, y);
    return left && right;
  };
  auto put = [&](int x, int box_row, PictureCell c) {
    PictureCell& cell = pic.At(l.col + x, l.row + box_row - 1);
    if (cell.drawn) throw "letters overlap";
    cell = c;
  };
  for (int x = 0; x < width; ++x) {
    // Top outline over the first body row: rounded (lower half) at its outer corners.
    if (filled(x, 0)) {
      const bool corner = !filled(x - 1, 0) || !filled(x + 1, 0);
      put(x, 1, {corner ? kLowerHalf : kUpperHalf, kWhite, true});
    }
    // Closing row under the last body row: upper half blocks at its ends.
    if (filled(x, 8)) {
      const bool end = !filled(x - 1, 8) || !filled(x + 1, 8);
      put(x, 11, {end ? kUpperHalf : kLowerHalf, kShadow, true});
    }
  }
  for (int y = 0; y < 9; ++y) {
    for (int x = 0; x < width; ++x) {
      const char c = l.body[y][x];
      if (c == 'k') {
        put(x, y + 2, {kLowerHalf, kBody, true});
      } else if (c == 'l') {
        put(x, y + 2, {kUpperHalf, kBody, true});
      } else if (c == '#') {
        if (!solid(x - 1, y)) {
          put(x, y + 2, EdgeShade(y));  // left side: shaded by height
        } else if (!solid(x + 1, y)) {
          int run = 0;  // right side: shaded from where this edge begins
          while (solid(x, y - run - 1) && !solid(x + 1, y - run - 1)) ++run;
          put(x, y + 2, run == 0 ? PictureCell{kFullBlock, kWhite, true} : EdgeShade(run - 1));
        } else {
          put(x, y + 2, {kFullBlock, kBody, true});
        }
      } else if (solid(x, y - 1) && enclosed(x, y)) {
        // The underside of a stroke over an opening in the letter.
        put(x, y + 2, {kUpperHalf, kShadow, true});
      }
    }
  }
}

constexpr Picture BuildLogoPicture() {
  Picture pic;
  for (const Letter& l : kLetters) DrawLetter(pic, l);
  pic.Text(12, 3, "Guild", kName);
  pic.Text(17, 4, "of", kName);
  pic.Text(19, 5, "Silent", kName);
  pic.Text(48, 18, "Night", kName);
  pic.Text(53, 19, "Weavers", kName);
  return pic;
}

constexpr Picture kLogoPicture = BuildLogoPicture();
constexpr auto kLogoSize = MeasureScreen(kLogoPicture);
constexpr auto kLogoEncoded = EncodeScreen<kLogoSize.bytes, kLogoSize.pieces>(kLogoPicture);
constexpr auto kLogoPieces = PieceViews(kLogoEncoded);
static_assert(PiecesFit(kLogoPieces));

}  // namespace

extern const AnsiScreen LogoScreen = AnsiScreen(kLogoPieces);

}  // namespace appform
