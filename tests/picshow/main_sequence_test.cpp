#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "pc_recording.h"
#include "pcx_maker.h"
#include "picshow/find_picture.h"
#include "picshow/key_mouse_wait.h"
#include "picshow/pcx_planar.h"
#include "picshow/picture/data_image.h"
#include "picshow/platform/pc_bus.h"
#include "picshow/program_flow.h"
#include "picshow/program_run.h"
#include "picshow/svga_setup.h"

namespace picshow {
namespace {

// Stands in for the terminal: looks at the screen the first time the program waits for
// input, then presses a key.
class SnapshotHost : public Host {
 public:
  void Idle(SvgaPc& pc) override {
    if (++idles > 1) return;
    refresh_on = pc.refresh_on;
    planar = pc.planar_800x600;
    pixels.resize(800 * 600);
    for (int y = 0; y < 600; ++y)
      for (int x = 0; x < 800; ++x) pixels[static_cast<size_t>(y) * 800 + x] = pc.Pixel(x, y);
    palette = pc.attribute_palette;
    dac = pc.dac;
    pc.PushKey(0x1B, 0x01);
  }
  int idles = 0;
  bool refresh_on = false;
  bool planar = false;
  std::vector<uint8_t> pixels;
  std::array<uint8_t, 16> palette{};
  std::array<uint8_t, 768> dac{};
};

// Program data holding a container with the given PCX file behind 100 bytes of its own.
std::vector<uint8_t> DataWith(const std::vector<uint8_t>& pcx) {
  std::vector<uint8_t> d(100, 0x00);
  while ((d.size() + 1 + 7) % 16 != 0) d.push_back('=');
  d.push_back('=');
  while ((d.size() + 7) % 16 != 0) d.push_back('=');
  d.insert(d.end(), {'K', 'V', 'Z', 0, 0, 0, 0});
  d.insert(d.end(), 4096, ' ');
  d.insert(d.end(), pcx.begin(), pcx.end());
  return d;
}

TEST(ProgramFlow, ShowsTheEmbeddedPictureThenReturnsToText) {
  for (const PcModel& model : {SvgaModel(Chip::kTrident), [] {
                                 PcModel m = SvgaModel(Chip::kParadise);
                                 m.vesa_bios = true;
                                 m.mouse = Mouse::kPresent;
                                 return m;
                               }()}) {
    SnapshotHost host;
    SvgaPc pc(model, &host);
    BindPc bind(pc);
    EXPECT_EQ(RunPicshow(), 0);

    ASSERT_EQ(host.idles, 1);
    EXPECT_TRUE(host.refresh_on);
    EXPECT_TRUE(host.planar);
    // What the screen shows equals a decoding of the same file on a fresh display.
    const auto start = FindPicture();
    ASSERT_TRUE(start);
    const std::span<const uint8_t> pcx(DataImage + *start, kDataImageSize - *start);
    SvgaPc reference(SvgaModel(Chip::kTrident));
    {
      BindPc bind_ref(reference);
      DrawPcxPlanar(pcx, 0);
    }
    for (int y = 0; y < 600; ++y)
      for (int x = 0; x < 800; ++x)
        ASSERT_EQ(host.pixels[static_cast<size_t>(y) * 800 + x],
                  y < 562 ? reference.Pixel(x, y) : 0)
            << x << "," << y;
    for (uint8_t c = 0; c < 16; ++c) {
      EXPECT_EQ(host.palette[c], c);
      for (int i = 0; i < 3; ++i) EXPECT_EQ(host.dac[c * 3u + i], pcx[16 + 3u * c + i] / 4);
    }
    EXPECT_EQ(pc.current_mode(), 3);
    EXPECT_FALSE(pc.planar_800x600);
  }
}

TEST(ProgramFlow, HeaderColoursBecomeSixBitDacValues) {
  picshow_test::PcxHeader h;
  const uint8_t bytes[] = {255, 192, 128, 3, 4, 7};
  for (size_t i = 0; i < 48; ++i) h.palette[i] = bytes[i % 6];
  SnapshotHost host;
  SvgaPc pc(SvgaModel(Chip::kOak), &host);
  BindPc bind(pc);
  RunPicshow(DataWith(picshow_test::MakePcx(h, {0x01})));
  const uint8_t want[] = {63, 48, 32, 0, 1, 1};
  for (size_t i = 0; i < 48; ++i) EXPECT_EQ(host.dac[i], want[i % 6]) << i;
}

// A run's state is its own: a run inside a test's run finds none of the outer run's, the
// outer run finds its own again after it, and once the runs are over none is left.
TEST(ProgramFlow, EachRunHasStateOfItsOwn) {
  {
    ProgramRun outer;
    SvgaFamily() = kFamilyTrident;
    MousePresent() = 0x55;
    PrimaryAdapter() = {8, 3};
    SecondaryAdapter() = {6, 1};
    PcModel model = SvgaModel(Chip::kParadise);
    model.mouse = Mouse::kPresent;
    SnapshotHost host;
    SvgaPc pc(model, &host);
    BindPc bind(pc);
    EXPECT_EQ(RunPicshow(DataWith(picshow_test::MakePcx({}, {0x01}))), 0);
    EXPECT_EQ(host.idles, 1);
    EXPECT_EQ(SvgaFamily(), kFamilyTrident);
    EXPECT_EQ(MousePresent(), 0x55);
    EXPECT_EQ(PrimaryAdapter(), (AdapterEntry{8, 3}));
    EXPECT_EQ(SecondaryAdapter(), (AdapterEntry{6, 1}));
  }
  EXPECT_THROW(CurrentRun(), std::logic_error);
}

// Every path ends with exit code 0; what differs is how far the sequence went.
TEST(ProgramFlow, ExitCodeZeroOnEveryPath) {
  const std::vector<uint8_t> picture = DataWith(picshow_test::MakePcx({}, {0xC5, 0xFF}));
  struct Case {
    std::string name;
    PcModel model;
    std::vector<uint8_t> data;
    bool key;            // a key arrives while the program waits
    bool mode_set;       // the graphics mode was set
    uint8_t final_mode;  // the mode at the end
    bool drawn;          // pixel (0,0) is not colour 0 at the end (when no text mode cleared it)
  };
  const Case cases[] = {
      {"no family", PlainVga(), picture, true, false, 3, false},
      {"Compaq alone", SvgaModel(Chip::kCompaq), picture, true, false, 3, false},
      {"Cirrus alone", SvgaModel(Chip::kCirrus), picture, true, false, 3, false},
      {"Trident", SvgaModel(Chip::kTrident), picture, true, true, 3, true},
      {"no marker", SvgaModel(Chip::kTrident), std::vector<uint8_t>(20000, '='), true, true, 3,
       false},
      {"input runs out", SvgaModel(Chip::kAti), picture, false, true, 0x54, true},
      {"encoding 0", SvgaModel(Chip::kGenoa), DataWith([] {
         picshow_test::PcxHeader h;
         h.encoding = 0;
         return picshow_test::MakePcx(h, {0xC5, 0xFF});
       }()),
       true, true, 3, false},
      {"no adapter identified",
       [] {
         PcModel m = SvgaModel(Chip::kTrident);
         m.display_combination = std::array<uint8_t, 2>{0, 0};
         return m;
       }(),
       picture, true, true, 0x5B, true},
  };
  for (const Case& c : cases) {
    SvgaPc pc(c.model);
    BindPc bind(pc);
    if (c.key) pc.ScheduleKey(100, 'q', 0x10);
    PcRecording rec(pc);
    EXPECT_EQ(RunPicshow(c.data), 0) << c.name;
    bool mode_set = false;
    for (const VideoCall& call : rec.video_calls)
      mode_set |= call.ax == 0x005B || call.ax == 0x0054 || call.ax == 0x0079;
    EXPECT_EQ(mode_set, c.mode_set) << c.name;
    EXPECT_EQ(pc.current_mode(), c.final_mode) << c.name;
    EXPECT_EQ(pc.input_exhausted(), !c.key && c.mode_set) << c.name;
    if (c.final_mode != 3) {  // the picture stays until a text mode clears it
      EXPECT_EQ(pc.Pixel(0, 0) != 0, c.drawn) << c.name;
    }
    if (!c.mode_set) {  // ends right after the probes: no blanking, no text mode
      for (const VideoCall& call : rec.video_calls) EXPECT_NE(call.ax >> 8, 0x00) << c.name;
      EXPECT_TRUE(pc.refresh_on);
    }
  }
}

TEST(ProgramFlow, NoPictureLeavesColoursAndScreenBlack) {
  SnapshotHost host;
  SvgaPc pc(SvgaModel(Chip::kNcr), &host);
  BindPc bind(pc);
  const std::array<uint8_t, 768> defaults = [] {
    SvgaPc fresh(SvgaModel(Chip::kNcr));
    return fresh.dac;
  }();
  RunPicshow(std::vector<uint8_t>(12000, 0));
  EXPECT_TRUE(host.planar);
  EXPECT_EQ(host.dac, defaults);
  EXPECT_EQ(host.palette[6], 0x14);  // the mode's default palette, untouched
  for (uint8_t p : host.pixels) ASSERT_EQ(p, 0);
}

}  // namespace
}  // namespace picshow
