#include "terminal/symbol_picture.h"

#include <gtest/gtest.h>

#include <array>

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
      // A window of millions of cells (any size a terminal reports): no more cells than
      // pixels, the aspect still kept; 800 x 600 cells of room, 4800 x 7800 pixels.
      {"huge window, cell known", {7004, 7003, {6, 13}}, {800, 277}},
      {"huge window, unknown cell", {65535, 65535, {}}, {800, 300}},
      // Cells of absurd size reported: no overflow, one cell at least.
      {"huge cells", {65535, 65535, {1000000, 1000000}}, {800, 600}},
      {"huge narrow cells", {100, 100, {1, 1000000}}, {100, 1}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(term::SymbolPictureCells({800, 600}, c.area), c.cells) << c.name;
}

TEST(SymbolPicture, RowsAreSelfContained) {
  term::RgbImage image{16, 8, {}};
  for (int i = 0; i < 16 * 8; ++i) {
    const uint8_t v = (i % 16) < 8 ? 0 : 255;  // left half black, right half white
    image.pixels.insert(image.pixels.end(), {v, static_cast<uint8_t>(i), v});
  }
  const term::SymbolArea area{8, 4, {2, 2}};
  const std::vector<std::string> rows =
      term::RenderSymbols(image, term::SymbolColours::kTrueColour, area);
  ASSERT_EQ(rows.size(), 4u);
  for (const std::string& row : rows) {
    EXPECT_EQ(row.find_first_of("\r\n"), std::string::npos);
    EXPECT_TRUE(row.ends_with("\x1b[0m")) << row;
  }
  EXPECT_TRUE(
      term::RenderSymbols(term::RgbImage{}, term::SymbolColours::kTrueColour, area).empty());
}

}  // namespace

namespace {

// The share of a cell that a block symbol paints in the foreground colour.
double Coverage(char32_t c) {
  if (c == U' ') return 0;
  if (c == U'█') return 1;
  if (c >= U'▁' && c <= U'▇') return (c - U'▁' + 1) / 8.0;  // lower eighths
  if (c >= U'▉' && c <= U'▏') return (U'▏' - c + 1) / 8.0;  // left eighths
  switch (c) {
    case U'▀':
    case U'▌':
    case U'▐':
    case U'▚':
    case U'▞':
      return 0.5;
    case U'▔':
    case U'▕':
      return 1 / 8.0;
    case U'▖':
    case U'▗':
    case U'▘':
    case U'▝':
      return 0.25;
    case U'▙':
    case U'▛':
    case U'▜':
    case U'▟':
      return 0.75;
  }
  return -1;
}

// The colours of the xterm 256-colour table for entries 16-255; -1 for the 16 colours of the
// user's theme, which the picture must not show.
std::array<double, 3> Indexed(int n) {
  if (n < 16 || n > 255) return {-1, -1, -1};
  if (n >= 232) {
    const double v = 8 + 10 * (n - 232);
    return {v, v, v};
  }
  n -= 16;
  static constexpr int kLevel[6] = {0, 95, 135, 175, 215, 255};
  return {double(kLevel[n / 36]), double(kLevel[n / 6 % 6]), double(kLevel[n % 6])};
}

// The mean colour of rows of symbols as the terminal shows them: each cell's foreground and
// background mixed by the share of the cell its symbol covers. Fails on what it cannot read.
std::array<double, 3> MeanOfSymbols(const std::vector<std::string>& rows) {
  std::array<double, 3> sum{};
  double cells = 0;
  for (const std::string& row : rows) {
    std::array<double, 3> fg{}, bg{};
    bool inverse = false;
    for (std::size_t i = 0; i < row.size();) {
      if (row[i] == '\x1b') {
        EXPECT_EQ(row[i + 1], '[');
        const std::size_t end = row.find('m', i);
        EXPECT_NE(end, std::string::npos);
        std::vector<int> p;
        for (std::size_t k = i + 2; k < end;) {
          std::size_t used = 0;
          p.push_back(std::stoi(row.substr(k, end - k), &used));
          k += used + 1;
        }
        if (p.empty()) p.push_back(0);
        for (std::size_t k = 0; k < p.size(); ++k) {
          if (p[k] == 0)
            fg = bg = {}, inverse = false;
          else if (p[k] == 7)
            inverse = true;
          else if (p[k] == 27)
            inverse = false;
          else if ((p[k] == 38 || p[k] == 48) && p[k + 1] == 2) {
            (p[k] == 38 ? fg : bg) = {double(p[k + 2]), double(p[k + 3]), double(p[k + 4])};
            k += 4;
          } else if ((p[k] == 38 || p[k] == 48) && p[k + 1] == 5) {
            (p[k] == 38 ? fg : bg) = Indexed(p[k + 2]);
            k += 2;
          } else {
            ADD_FAILURE() << "SGR " << p[k];
          }
        }
        i = end + 1;
        continue;
      }
      // One UTF-8 character.
      const auto b = static_cast<unsigned char>(row[i]);
      const int len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
      char32_t c = len == 1 ? b : b & (0x3F >> (len - 1));
      for (int k = 1; k < len; ++k) c = c << 6 | (static_cast<unsigned char>(row[i + k]) & 0x3F);
      i += len;
      const double cover = Coverage(c);
      if (cover < 0) {
        ADD_FAILURE() << "symbol U+" << std::hex << static_cast<unsigned>(c);
        continue;
      }
      const auto& f = inverse ? bg : fg;
      const auto& g = inverse ? fg : bg;
      if ((cover > 0 && f[0] < 0) || (cover < 1 && g[0] < 0))
        ADD_FAILURE() << "a colour of the theme shows in " << row;
      for (int k = 0; k < 3; ++k) sum[k] += cover * f[k] + (1 - cover) * g[k];
      ++cells;
    }
  }
  for (double& v : sum) v /= cells;
  return sum;
}

// A 16-colour picture of the kind shown: broad areas, fine one-pixel patterns of two colours
// whose mix must come out right, thin lines, and dark detail on dark ground.
term::RgbImage Sample() {
  static constexpr term::Rgb kVga[16] = {
      {0, 0, 0},     {0, 0, 170},     {0, 170, 0},    {0, 170, 170},  {170, 0, 0},   {170, 0, 170},
      {170, 85, 0},  {170, 170, 170}, {85, 85, 85},   {85, 85, 255},  {85, 255, 85}, {85, 255, 255},
      {255, 85, 85}, {255, 85, 255},  {255, 255, 85}, {255, 255, 255}};
  term::RgbImage img{400, 300, {}};
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 400; ++x) {
      int c;
      if (y < 100)
        c = x / 25;  // broad bands of every colour
      else if (y < 200)
        c = x < 200 ? ((x + y) % 2 ? 14 : 1)  // one-pixel checks
                    : (x % 7 == 0 ? 15 : 8);  // thin lines on grey
      else
        c = ((x / 3) * (y / 3)) % 5 == 0 ? 4 : 0;  // dark detail on black
      const term::Rgb rgb = kVga[c];
      img.pixels.insert(img.pixels.end(), {rgb.r, rgb.g, rgb.b});
    }
  return img;
}

TEST(SymbolPicture, KeepsThePictureColoursOnAverage) {
  const term::RgbImage img = Sample();
  std::array<double, 3> mean{};
  for (std::size_t i = 0; i < img.pixels.size(); ++i) mean[i % 3] += img.pixels[i];
  for (double& v : mean) v /= img.width * img.height;

  struct Case {
    const char* name;
    term::SymbolColours colours;
    term::SymbolArea area;
  };
  const Case cases[] = {
      {"truecolor, 80 x 25 of 8 x 16", term::SymbolColours::kTrueColour, {80, 25, {8, 16}}},
      {"truecolor, 100 x 40, cell unknown", term::SymbolColours::kTrueColour, {100, 40, {}}},
      {"256 colours, 80 x 25 of 8 x 16", term::SymbolColours::kIndexed256, {80, 25, {8, 16}}},
      {"256 colours, 100 x 40, cell unknown", term::SymbolColours::kIndexed256, {100, 40, {}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto rows = term::RenderSymbols(img, c.colours, c.area);
    ASSERT_FALSE(rows.empty());
    const auto shown = MeanOfSymbols(rows);
    // Within 3 % of the full scale in every channel.
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(shown[k], mean[k], 0.03 * 255) << "channel " << k;
  }
}

}  // namespace
