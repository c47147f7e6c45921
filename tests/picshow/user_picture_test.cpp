/*
 * Checks how PCX files supplied by a user are read, accepted or refused, converted to four one-bit
 * planes and drawn. Most pictures are built in memory from a header and run-length data, then
 * either spoiled in one respect to provoke a particular refusal or passed through PlanarPcx() and
 * DrawPcxPlanar() and compared pixel by pixel on a simulated VGA. PcxProblem() and
 * ReadPictureFile() report success as an empty string, so the tests look for part of the reason in
 * anything else. The last test uses real files, a directory, a FIFO and a device.
 */
#include "picshow/user_picture.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>

#include "pcx_maker.h"
#include "picshow/pcx_planar.h"
#include "picshow/platform/pc_bus.h"

namespace picshow {
namespace {

using picshow_test::MakePcx;
using picshow_test::PcxHeader;

// Run-length data for rows x 4 planes x line bytes, one run of up to 63 after another.
std::vector<uint8_t> Data(size_t bytes) {
  std::vector<uint8_t> d;
  while (bytes > 0) {
    const size_t n = std::min<size_t>(bytes, 63);
    // The two top bits mark a run and the six below hold its length, hence the limit of 63. For
    // 100 bytes the result is FF 55 E5 55: runs of 63 and 37.
    d.push_back(static_cast<uint8_t>(0xC0 + n));
    d.push_back(0x55);
    bytes -= n;
  }
  return d;
}

std::vector<uint8_t> Pcx(PcxHeader h, std::vector<uint8_t> data = {}) {
  // Empty data means "fill the picture completely", so a case that wants too little or too much
  // must pass its own. The case with Ymax 65535 passes ten bytes' worth, which avoids building
  // data for 65536 rows.
  if (data.empty()) data = Data(size_t{h.ymax - h.ymin + 1u} * h.planes * h.line);
  return MakePcx(h, data);
}

TEST(UserPictureTest, HeadersAcceptedAndRefused) {
  auto with = [](auto change) {
    PcxHeader h;
    h.ymax = 599;
    // Runs after the height is set, so a case can replace it.
    change(h);
    return h;
  };
  const struct {
    const char* name;
    std::vector<uint8_t> pcx;
    std::string problem;  // empty: accepted; else a part of the reason
  } cases[] = {
      {"800 x 600", Pcx(with([](PcxHeader&) {})), ""},
      {"1 x 1", Pcx(with([](PcxHeader& h) { h.xmax = 0, h.ymax = 0, h.line = 2; })), ""},
      {"origin inside the screen", Pcx(with([](PcxHeader& h) {
         // Xmin counts bytes on the screen here. Lines of 50 bytes from byte 10 end at byte 60,
         // inside the screen's 100 bytes (800 pixels). In "line past the edge" 94 bytes from byte
         // 8 would reach byte 102, hence the refusal.
         h.xmin = 10, h.xmax = 409, h.ymin = 50, h.ymax = 60, h.line = 50;
       })),
       ""},
      {"a run over the end", Pcx(with([](PcxHeader& h) { h.ymax = 0; }), Data(400 + 5)), ""},
      {"empty", {}, "shorter than its 128-byte header"},
      {"header only, 127 bytes", std::vector<uint8_t>(127, 0x0A), "shorter"},
      {"not PCX",
       [] {
         auto p = Pcx(PcxHeader{});
         p[0] = 'G';
         return p;
       }(),
       "not a PCX file"},
      {"encoding 0", Pcx(with([](PcxHeader& h) { h.encoding = 0; })), "encoding 0"},
      {"5 planes", Pcx(with([](PcxHeader& h) { h.planes = 5; })), "5 planes"},
      {"8 bits",
       [] {
         auto p = Pcx(PcxHeader{});
         // Byte 3 of the header is the bits per pixel. Changing it in the finished file leaves the
         // data as it was.
         p[3] = 8;
         return p;
       }(),
       "(8 bits per pixel, 4 planes)"},
      {"801 wide", Pcx(with([](PcxHeader& h) { h.xmax = 800, h.line = 101; })),
       "801 x 600 pixels, larger"},
      {"601 high", Pcx(with([](PcxHeader& h) { h.ymax = 600; })), "800 x 601"},
      {"Xmax below Xmin", Pcx(with([](PcxHeader& h) { h.xmin = 5, h.xmax = 4; })),
       "no picture size"},
      {"Ymax 65535, Ymin 0", Pcx(with([](PcxHeader& h) { h.ymax = 65535; }), Data(10)),
       "larger than 800 x 600"},
      {"line too short", Pcx(with([](PcxHeader& h) { h.line = 99; })),
       "99 bytes per line, too few for 800"},
      {"line past the edge", Pcx(with([](PcxHeader& h) { h.xmin = 8, h.xmax = 407, h.line = 94; })),
       "right edge"},
      {"truncated",
       [] {
         auto p = Pcx(PcxHeader{});
         p.pop_back();
         return p;
       }(),
       "truncated"},
      {"cut in a run",
       [] {
         // C1 01 is a complete run of one byte; FF then announces 63 bytes, but the file ends
         // before their value.
         auto p = Pcx(PcxHeader{}, {0xC1, 1, 0xFF});
         return p;
       }(),
       "truncated"},
  };
  for (const auto& c : cases) {
    const std::string problem = PcxProblem(c.pcx);
    // Accepted cases need their own check: an empty string is found in every string, so the search
    // below would pass whatever the refusal said.
    if (c.problem.empty()) {
      EXPECT_EQ(problem, "") << c.name;
    } else {
      EXPECT_NE(problem.find(c.problem), std::string::npos) << c.name << ": " << problem;
    }
  }
}

// A picture of 13 x 3 pixels (a line that ends inside a byte, an odd number of nibbles) in a
// layout: `bits` per pixel in `planes` planes, each line run-length encoded, even in length.
// Colour of (x, y): (5x + 3y) modulo the layout's colours and 16, unless `colour` says.
struct Layout {
  uint8_t bits;
  uint8_t planes;
};
constexpr int kWidth = 13, kHeight = 3;

uint8_t Colour(Layout l, int x, int y) {
  // The cap keeps the 8-bit layout within 16 colours. Pixel (1, 0) is 5 with three planes (5 % 8)
  // but 1 with one plane (5 % 2).
  const unsigned count = std::min(1u << (l.bits * l.planes), 16u);
  return static_cast<uint8_t>((5 * x + 3 * y) % count);
}

// The 16 colours the picture is to show in, all different.
std::array<uint8_t, 48> Colours() {
  std::array<uint8_t, 48> c{};
  // The values run from 1 to 236 in steps of 5, so none wraps and none equals the fillers 0xEE and
  // 0x77 used in InLayout().
  for (size_t i = 0; i < c.size(); ++i) c[i] = static_cast<uint8_t>(i * 5 + 1);
  return c;
}

std::vector<uint8_t> InLayout(Layout l, const std::function<uint8_t(int, int)>& colour = {}) {
  PcxHeader h;
  h.bits = l.bits;
  h.planes = l.planes;
  h.xmax = kWidth - 1;
  h.ymax = kHeight - 1;
  // Rounds up to whole bytes, then to an even count: 13 pixels take 2 bytes at 1 bit, 7 made 8 at
  // 4 bits, and 13 made 14 at 8 bits.
  h.line = static_cast<uint16_t>(((kWidth * l.bits + 7) / 8 + 1) & ~1);
  // With 8 bits per pixel the colours are those of the palette at the end, not the header's.
  const bool end_palette = l.bits == 8;
  if (!end_palette) h.palette = Colours();
  // A wrong palette on purpose: a conversion that took the header's colours would fail the
  // comparison with Colours().
  if (end_palette) h.palette.fill(0xEE);
  std::vector<uint8_t> data;
  for (int y = 0; y < kHeight; ++y) {
    for (int p = 0; p < l.planes; ++p) {
      std::vector<uint8_t> line(h.line, 0);
      for (int x = 0; x < kWidth; ++x) {
        const uint8_t c = colour ? colour(x, y) : Colour(l, x, y);
        if (l.bits == 8) line[x] = c;
        // The left pixel of a pair is in the high nibble, so even x is shifted by 4.
        if (l.bits == 4) line[x / 2] |= static_cast<uint8_t>(c << (x % 2 ? 0 : 4));
        // Each plane takes one bit of the colour, plane 0 the lowest, and the leftmost pixel is
        // the top bit of its byte. Colour 5 sets the pixel in planes 0 and 2.
        if (l.bits == 1 && (c >> p & 1)) line[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
      }
      picshow_test::EncodeLine(data, line);
    }
  }
  std::vector<uint8_t> pcx = MakePcx(h, data);
  if (end_palette) {
    // The palette at the end is a 0x0C marker and 256 colours of 3 bytes, so the marker stands 769
    // bytes before the end. Sixteen real colours come first, then 720 bytes of filler.
    pcx.push_back(0x0C);
    const std::array<uint8_t, 48> first = Colours();
    pcx.insert(pcx.end(), first.begin(), first.end());
    pcx.resize(pcx.size() + 768 - 48, 0x77);
  }
  return pcx;
}

TEST(UserPictureTest, EveryLayoutOfSixteenColoursIsDrawnThroughThePlanes) {
  for (const Layout l :
       {Layout{1, 4}, Layout{1, 1}, Layout{1, 2}, Layout{1, 3}, Layout{4, 1}, Layout{8, 1}}) {
    const std::string name =
        std::to_string(l.bits) + " bits, " + std::to_string(l.planes) + " planes";
    const std::vector<uint8_t> pcx = InLayout(l);
    ASSERT_EQ(PcxProblem(pcx), "") << name;
    const std::vector<uint8_t> planar = PlanarPcx(pcx);
    if (l.bits == 1 && l.planes == 4) {
      EXPECT_EQ(planar, pcx) << "the VGA's own layout as it is";
    }
    EXPECT_EQ(PcxProblem(planar), "") << name;
    // Bytes 3 and 65 of the header are the bits per pixel and the number of planes; the 16-colour
    // palette starts at byte 16.
    EXPECT_EQ(planar[3], 1) << name;
    EXPECT_EQ(planar[65], 4) << name;
    const std::array<uint8_t, 48> colours = Colours();
    EXPECT_TRUE(std::equal(colours.begin(), colours.end(), planar.begin() + 16)) << name;
    EXPECT_EQ(ExtentOnScreen(planar), (PictureExtent{0, 0, kWidth, kHeight})) << name;
    // A new PC for each layout, so pixels left by the previous one cannot make this one pass.
    SvgaPc pc(SvgaModel(Chip::kTrident));
    BindPc bind(pc);
    DrawPcxPlanar(planar, 0);
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x)
        ASSERT_EQ(pc.Pixel(x, y), Colour(l, x, y)) << name << " at " << x << "," << y;
  }
}

TEST(UserPictureTest, PicturesOfOtherLayoutsOrMoreColoursAreRefusedWithAdvice) {
  // Removes n bytes that end from_end bytes before the end. cut(bytes, 769, 3) takes the last
  // three bytes of picture data and leaves marker and palette whole; cut(bytes, 0, bytes.size() -
  // 200) keeps just the first 200 bytes.
  auto cut = [](std::vector<uint8_t> pcx, size_t from_end, size_t n) {
    pcx.erase(pcx.end() - static_cast<long>(from_end + n), pcx.end() - static_cast<long>(from_end));
    return pcx;
  };
  auto set = [](std::vector<uint8_t> pcx, size_t at, uint8_t v) {
    pcx[at] = v;
    return pcx;
  };
  const std::vector<uint8_t> bytes = InLayout({8, 1});
  // Colours 0 to 15 are allowed. The first case puts 16 in the very last pixel, so the check must
  // read the picture to its end. In "colour 255" the values are x * 20, and the reason must name
  // the highest, 12 * 20 = 240, not the first one over 15.
  const struct {
    const char* name;
    std::vector<uint8_t> pcx;
    std::string problem;
    // True where saving the picture in another form would help, false for files that are damaged
    // or inconsistent.
    bool advice;  // the refusal says how to make a picture that is shown
  } cases[] = {
      {"colour 16 in one pixel",
       InLayout({8, 1},
                [](int x, int y) { return static_cast<uint8_t>(x == 12 && y == 2 ? 16 : 3); }),
       "use colour 16 of its palette, more than 16 colours", true},
      {"colour 255", InLayout({8, 1}, [](int x, int) { return static_cast<uint8_t>(x * 20); }),
       "colour 240", true},
      {"no palette marker", set(bytes, bytes.size() - 769, 0x00), "no 256-colour palette", false},
      {"shorter than a palette", cut(bytes, 0, bytes.size() - 200), "no 256-colour palette", false},
      {"data cut before the palette", cut(bytes, 769, 3), "truncated", false},
      {"24-bit colour", set(bytes, 65, 3), "(8 bits per pixel, 3 planes)", true},
      {"2 bits per pixel (CGA)", set(InLayout({4, 1}), 3, 2), "(2 bits per pixel, 1 plane)", true},
      {"4 bits in 2 planes", set(InLayout({4, 1}), 65, 2), "(4 bits per pixel, 2 planes)", true},
      {"4 bits, lines too short", set(InLayout({4, 1}), 66, 6), "6 bytes per line, too few for 13",
       false},
      {"8 bits, lines too short", set(bytes, 66, 12), "12 bytes per line, too few for 13", false},
      {"8 bits, 801 wide",
       [] {
         PcxHeader h;
         h.bits = 8;
         h.planes = 1;
         h.xmax = 800;
         h.line = 802;
         // There is neither data nor palette, yet the size must be the reason given, so it has to
         // be checked before either of them is missed.
         return MakePcx(h, {});
       }(),
       "801 x 1 pixels, larger than 800 x 600", true},
  };
  for (const auto& c : cases) {
    const std::string problem = PcxProblem(c.pcx);
    EXPECT_NE(problem.find(c.problem), std::string::npos) << c.name << ": " << problem;
    // Compared both ways: advice on a damaged file fails the test just as missing advice does.
    EXPECT_EQ(problem.find(kConvertAdvice) != std::string::npos, c.advice)
        << c.name << ": " << problem;
  }
}

TEST(UserPictureTest, TheVgaLayoutIsDrawnWhereItsHeaderPutsIt) {
  PcxHeader h;
  // The extent follows as 10 * 8 = 80 for the left edge, 409 - 10 + 1 = 400 for the width and 60 -
  // 50 + 1 = 11 for the height.
  h.xmin = 10, h.xmax = 409, h.ymin = 50, h.ymax = 60, h.line = 50;
  // Rows from the top of the screen, each from byte Xmin: pixel 80.
  EXPECT_EQ(ExtentOnScreen(Pcx(h)), (PictureExtent{80, 0, 400, 11}));
}

TEST(UserPictureTest, FilesThatAreNoPictureAreRefusedWithoutWaiting) {
  // The process id keeps test runs at the same time out of each other's directory.
  const std::string dir =
      std::filesystem::temp_directory_path() / ("picshow_user_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string good = dir + "/good picture.pcx", fifo = dir + "/fifo", big = dir + "/big.pcx";
  const std::vector<uint8_t> pcx = Pcx(PcxHeader{});
  // The temporary stream is closed at the end of the statement, so the file is complete before it
  // is read.
  std::ofstream(good, std::ios::binary)
      .write(reinterpret_cast<const char*>(pcx.data()), static_cast<std::streamsize>(pcx.size()));
  // Files too large to be read: said so, or what their header says against them.
  const std::string photo = dir + "/photo.pcx";
  std::vector<uint8_t> true_colour = Pcx(PcxHeader{});
  true_colour[3] = 8;
  true_colour[65] = 3;
  for (const auto& [path, header] : {std::pair{big, pcx}, std::pair{photo, true_colour}}) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(header.data()), 128);
    // Extends the 128-byte header to one byte over the limit without writing the rest. The first
    // file has an acceptable header, so its size is the reason; the second is refused for its
    // layout.
    std::filesystem::resize_file(path, kMaxPictureFileBytes + 1);
  }
  // Nothing writes to this FIFO, so an ordinary blocking open for reading would hang the test.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::vector<uint8_t> bytes;
  EXPECT_EQ(ReadPictureFile(good, bytes), "");
  EXPECT_EQ(bytes, pcx);
  const std::pair<std::string, std::string> refused[] = {
      {dir + "/missing.pcx", "No such file"},
      {dir, "is a directory"},
      {fifo, "not a regular file"},
      {"/dev/zero", "not a regular file"},
      {big, "too large"},
      {photo, "(8 bits per pixel, 3 planes); convert"},
  };
  for (const auto& [path, reason] : refused) {
    EXPECT_NE(ReadPictureFile(path, bytes).find(reason), std::string::npos) << path;
    // The buffer still holds the good picture at the first refusal, which shows that a failed read
    // empties it.
    EXPECT_TRUE(bytes.empty()) << path;
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace picshow
