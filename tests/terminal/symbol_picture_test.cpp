#include "terminal/symbol_picture.h"

#include <gtest/gtest.h>

namespace {

TEST(SymbolPicture, CellsFillTheAreaWithTheAspectKept) {
  struct Case {
    const char* name;
    term::SymbolArea area;
    term::PixelSize cells;
  };
  const Case cases[] = {
      // 840 x 650 pixels of room: the width binds, 840 x 630.
      {"fits, cell known", {140, 50, {6, 13}}, {140, 48}},
      // Room far beyond 800 x 600: scaled up to fill the width, 2400 x 1800.
      {"large, cell known", {400, 200, {6, 13}}, {400, 138}},
      // 480 x 325 pixels: the height limits, to 433 x 325.
      {"small, cell known", {80, 25, {6, 13}}, {72, 25}},
      // Cells taken as 1 x 2: 80 x 50 of room, the height limits (66 x 50).
      {"unknown cell, 80 x 25", {80, 25, {}}, {66, 25}},
      // Unknown cell and a large area: the picture is scaled up to fill it.
      {"unknown cell, large", {400, 200, {}}, {400, 150}},
      {"no room", {0, 25, {6, 13}}, {0, 0}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(term::SymbolPictureCells({800, 600}, c.area), c.cells) << c.name;
}

TEST(SymbolPicture, RowsAreSelfContained) {
  term::RgbImage image{16, 8, {}};
  for (int i = 0; i < 16 * 8; ++i) {
    const std::uint8_t v = (i % 16) < 8 ? 0 : 255;  // left half black, right half white
    image.pixels.insert(image.pixels.end(), {v, static_cast<std::uint8_t>(i), v});
  }
  const term::SymbolArea area{8, 4, {2, 2}};
  const std::vector<std::string> rows =
      term::RenderSymbols(image, term::SymbolColours::kTrueColour, area);
  ASSERT_EQ(rows.size(), 4u);
  for (const std::string& row : rows) {
    EXPECT_EQ(row.find_first_of("\r\n"), std::string::npos);
    EXPECT_TRUE(row.ends_with("\x1b[0m")) << row;
  }
  EXPECT_TRUE(term::RenderSymbols(term::RgbImage{}, term::SymbolColours::kTrueColour, area).empty());
}

}  // namespace
