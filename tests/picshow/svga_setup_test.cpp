#include "picshow/svga_setup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

#include "pc_recording.h"
#include "picshow/platform/pc_bus.h"
#include "picshow/program_run.h"

namespace picshow {
namespace {

struct Board {
  std::string name;
  PcModel model;
  uint16_t flags;                 // what the probes record
  std::optional<VideoCall> call;  // the mode-set call, none when SetSvgaMode yields 0
  uint8_t mode_byte;              // 0040:0049 afterwards
};

// The BIOS extensions a board carries besides its chip's own.
struct Extensions {
  bool vesa = false;
  bool everex = false;
};

PcModel With(Chip chip, Extensions bios = {}) {
  PcModel m = SvgaModel(chip);
  m.vesa_bios = bios.vesa;
  m.everex_bios = bios.everex;
  return m;
}

PcModel AheadB() {
  PcModel m = SvgaModel(Chip::kAhead);
  m.ahead_b = true;
  return m;
}

std::vector<Board> Boards() {
  auto bios = [](uint8_t mode) { return VideoCall{mode, 0, 0, 0}; };
  return {
      {"PlainVga", PlainVga(), 0, std::nullopt, 3},
      {"Ati", With(Chip::kAti), kFamilyAti, bios(0x54), 0x54},
      {"Compaq", With(Chip::kCompaq), kFamilyCompaq, std::nullopt, 3},
      {"Ncr", With(Chip::kNcr), kFamilyNcr, bios(0x58), 0x58},
      {"Trident", With(Chip::kTrident), kFamilyTrident, bios(0x5B), 0x5B},
      {"VideoSeven", With(Chip::kVideoSeven), kFamilyVideoSeven, VideoCall{0x6F05, 0x62, 0, 0},
       0x62},
      {"Genoa", With(Chip::kGenoa), kFamilyGenoa, bios(0x79), 0x79},
      {"Cirrus", With(Chip::kCirrus), kFamilyCirrus, std::nullopt, 3},
      {"Paradise", With(Chip::kParadise), kFamilyParadise, bios(0x58), 0x58},
      {"ChipsTech", With(Chip::kChipsTech), kFamilyChipsTech, bios(0x70), 0x70},
      {"Et4000", With(Chip::kTsengEt4000), kFamilyTseng, bios(0x29), 0x29},
      {"Et3000", With(Chip::kTsengEt3000), kFamilyTseng, bios(0x29), 0x29},
      {"AheadA", With(Chip::kAhead), kFamilyAhead, bios(0x71), 0x71},
      {"AheadB", AheadB(), kFamilyAhead, bios(0x71), 0x71},
      {"Oak", With(Chip::kOak), kFamilyOak, bios(0x52), 0x52},
      // A VESA BIOS always sets the mode through 4F02h, whatever chip is recognised.
      {"VesaOnly", With(Chip::kNone, {.vesa = true}), kFamilyVesa, VideoCall{0x4F02, 0x6A, 0, 0},
       0x6A},
      {"VesaTrident", With(Chip::kTrident, {.vesa = true}), kFamilyVesa | kFamilyTrident,
       VideoCall{0x4F02, 0x6A, 0, 0}, 0x6A},
      {"VesaCompaq", With(Chip::kCompaq, {.vesa = true}), kFamilyVesa | kFamilyCompaq,
       VideoCall{0x4F02, 0x6A, 0, 0}, 0x6A},
      {"VesaCirrus", With(Chip::kCirrus, {.vesa = true}), kFamilyVesa | kFamilyCirrus,
       VideoCall{0x4F02, 0x6A, 0, 0}, 0x6A},
      // Everex: its own call when the chip comes after it in the mode table, the chip's
      // call when the chip comes before.
      {"EverexAlone", With(Chip::kNone, {.everex = true}), kFamilyEverex,
       VideoCall{0x0070, 0x02, 0, 0}, 0x70},
      {"EverexTrident", With(Chip::kTrident, {.everex = true}), kFamilyEverex | kFamilyTrident,
       VideoCall{0x0070, 0x02, 0, 0}, 0x70},
      {"EverexParadise", With(Chip::kParadise, {.everex = true}), kFamilyEverex | kFamilyParadise,
       VideoCall{0x0070, 0x02, 0, 0}, 0x70},
      {"EverexGenoa", With(Chip::kGenoa, {.everex = true}), kFamilyEverex | kFamilyGenoa,
       bios(0x79), 0x79},
      {"VesaEverexGenoa", With(Chip::kGenoa, {.vesa = true, .everex = true}),
       kFamilyVesa | kFamilyEverex | kFamilyGenoa, VideoCall{0x4F02, 0x6A, 0, 0}, 0x6A},
  };
}

bool WroteInTurn(const PcRecording& rec, PortWrite first, PortWrite second) {
  const auto& w = rec.port_writes;
  for (size_t i = 0; i + 1 < w.size(); ++i)
    if (w[i] == first && w[i + 1] == second) return true;
  return false;
}

class SvgaSetupTest : public testing::TestWithParam<Board> {};

TEST_P(SvgaSetupTest, RecognisesFamilyAndSetsMode) {
  const Board& b = GetParam();
  SvgaPc pc(b.model);
  BindPc bind(pc);
  ProgramRun state;  // fresh program state
  PcRecording rec(pc);
  const uint16_t result = SetSvgaMode();
  EXPECT_EQ(SvgaFamily(), b.flags);
  // The probes' own BIOS calls come first; a mode set is the last call, if any.
  auto is_mode_set = [](const VideoCall& c) {
    return (c.ax >> 8) == 0x00 || c.ax == 0x4F02 || c.ax == 0x6F05;
  };
  const auto sets = std::count_if(rec.video_calls.begin(), rec.video_calls.end(), is_mode_set);
  if (b.call) {
    ASSERT_EQ(sets, 1);
    ASSERT_TRUE(is_mode_set(rec.video_calls.back()));
    EXPECT_EQ(rec.video_calls.back().ax, b.call->ax);
    EXPECT_EQ(rec.video_calls.back().bx & 0xFF, b.call->bx);
    EXPECT_EQ(result, b.mode_byte);
    EXPECT_TRUE(pc.planar_800x600);
  } else {
    EXPECT_EQ(sets, 0);
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(pc.planar_800x600);
  }
  EXPECT_EQ(pc.current_mode(), b.mode_byte);
}

INSTANTIATE_TEST_SUITE_P(Boards, SvgaSetupTest, testing::ValuesIn(Boards()),
                         [](const auto& info) { return info.param.name; });

// Each family's board answers its own probe and no other one.
TEST(SvgaProbes, EachBoardAnswersOnlyItsOwnProbe) {
  struct Case {
    PcModel model;
    int own;  // order of the probe that must succeed, 0 for none
  };
  const Case cases[] = {
      {PlainVga(), 0},
      {With(Chip::kNone, {.vesa = true}), 1},
      {With(Chip::kAti), 2},
      {With(Chip::kNone, {.everex = true}), 3},
      {With(Chip::kCompaq), 4},
      {With(Chip::kNcr), 5},
      {With(Chip::kTrident), 6},
      {With(Chip::kVideoSeven), 7},
      {With(Chip::kGenoa), 8},
      {With(Chip::kCirrus), 9},
      {With(Chip::kParadise), 10},
      {With(Chip::kChipsTech), 11},
      {With(Chip::kTsengEt4000), 12},
      {With(Chip::kTsengEt3000), 12},
      {With(Chip::kAhead), 13},
      {AheadB(), 13},
      {With(Chip::kOak), 14},
  };
  for (const Case& c : cases) {
    for (int order = 1; order <= 14; ++order) {
      SvgaPc pc(c.model);
      BindPc bind(pc);
      EXPECT_EQ(RunSvgaProbe(order), order == c.own)
          << "board answering probe " << c.own << ", probe " << order;
    }
  }
}

TEST(SvgaProbes, TridentVersionsOutsideTwoToSixAreNotRecognised) {
  for (int version : {0, 1, 2, 6, 7, 0xFF}) {
    PcModel m = SvgaModel(Chip::kTrident);
    m.trident_version = static_cast<uint8_t>(version);
    SvgaPc pc(m);
    BindPc bind(pc);
    ProgramRun state;  // fresh program state
    DetectSvgaFamily();
    EXPECT_EQ(SvgaFamily() == kFamilyTrident, version >= 2 && version <= 6) << version;
  }
}

// The registers the probes write outright keep the written values; those they only test
// get their values back.
TEST(SvgaProbes, RegistersLeftChangedByTheProbes) {
  {
    SvgaPc pc(SvgaModel(Chip::kNcr));
    BindPc bind(pc);
    ProgramRun state;  // fresh program state
    DetectSvgaFamily();
    EXPECT_EQ(pc.sequencer[0x05], 0x01);
  }
  {
    SvgaPc pc(SvgaModel(Chip::kParadise));
    BindPc bind(pc);
    ProgramRun state;  // fresh program state
    PokeByte(0xB800, 0, 0x5A);
    DetectSvgaFamily();
    EXPECT_EQ(pc.graphics[0x0F], 0x05);
    EXPECT_EQ(pc.graphics[0x09], 0x00);    // bank 0 selected again
    EXPECT_EQ(PeekByte(0xB800, 0), 0x5A);  // the bank test's bytes are given back
  }
  {
    SvgaPc pc(SvgaModel(Chip::kCirrus));
    BindPc bind(pc);
    ProgramRun state;  // fresh program state
    WriteRegister(0x3D4, 0x0C, 0x12);
    DetectSvgaFamily();
    EXPECT_EQ(pc.crtc[0x0C], 0x12);
    EXPECT_EQ(pc.sequencer[0x06], 0x01);  // the chip's code was written last
  }
  {
    SvgaPc pc(SvgaModel(Chip::kTsengEt4000));
    BindPc bind(pc);
    ProgramRun state;  // fresh program state
    PcRecording rec(pc);
    DetectSvgaFamily();
    EXPECT_TRUE(WroteInTurn(rec, {0x3BF, 0x03}, {0x3D8, 0xA0}));
  }
  {
    // A plain VGA goes through every probe: the Ahead probe writes GC 0Fh, the Tseng
    // probe (CRTC 33h failing) writes no key.
    SvgaPc pc(PlainVga());
    BindPc bind(pc);
    ProgramRun state;  // fresh program state
    PcRecording rec(pc);
    DetectSvgaFamily();
    EXPECT_EQ(SvgaFamily(), 0);
    EXPECT_TRUE(WroteInTurn(rec, {0x3CE, 0x0F}, {0x3CF, 0x20}));
    EXPECT_FALSE(WroteInTurn(rec, {0x3BF, 0x03}, {0x3D8, 0xA0}));
  }
  {
    SvgaPc pc(SvgaModel(Chip::kOak));
    BindPc bind(pc);
    ProgramRun state;  // fresh program state
    WriteRegister(0x3DE, 0x11, 0xA5);
    DetectSvgaFamily();
    EXPECT_EQ(ReadRegister(0x3DE, 0x11), 0xA5);
  }
}

TEST(RegisterBits, PassOnlyWhenEveryMaskedBitSetsAndClears) {
  SvgaPc pc(SvgaModel(Chip::kTsengEt4000));  // CRTC 33h keeps only its low four bits
  BindPc bind(pc);
  WriteRegister(0x3D4, 0x33, 0x05);
  EXPECT_TRUE(TestRegisterBits(0x3D4, 0x33, 0x0F));
  EXPECT_FALSE(TestRegisterBits(0x3D4, 0x33, 0x1F));
  EXPECT_FALSE(TestRegisterBits(0x3D4, 0x40, 0x01));  // absent: reads FFh
  EXPECT_EQ(ReadRegister(0x3D4, 0x33), 0x05);
  EXPECT_FALSE(TestPortBits(0x3CD, 0xFF));  // the segment register is still locked
  PortOut(0x3BF, 0x03);
  PortOut(0x3D8, 0xA0);
  EXPECT_TRUE(TestPortBits(0x3CD, 0xFF));
}

TEST(DisplayServices, BlankingPaletteAndDac) {
  SvgaPc pc(SvgaModel(Chip::kTrident));
  BindPc bind(pc);
  DisplayOff();
  EXPECT_FALSE(pc.refresh_on);
  SetPaletteRegister(6, 6);
  SetDacRegister(6, 63, 48, 0);
  EXPECT_EQ(pc.attribute_palette[6], 6);
  EXPECT_EQ(pc.dac[18], 63);
  EXPECT_EQ(pc.dac[19], 48);
  EXPECT_EQ(pc.dac[20], 0);
  DisplayOn();
  EXPECT_TRUE(pc.refresh_on);
}

// What the screen shows goes through the attribute palette to the DAC: colour 6 starts as
// brown (DAC entry 14h); pointed at entry 6 it shows that entry, and a later change of
// entry 14h no longer reaches it. A mode set brings the default colours back.
TEST(DisplayServices, ScreenColoursFollowPaletteAndDac) {
  SvgaPc pc(SvgaModel(Chip::kTrident));
  BindPc bind(pc);
  EXPECT_EQ(pc.ScreenColours(), vga::kDefaultColours);
  EXPECT_EQ(pc.ScreenColours()[6], (vga::Rgb{170, 85, 0}));
  SetDacRegister(0x14, 63, 0, 63);
  EXPECT_EQ(pc.ScreenColours()[6], (vga::Rgb{255, 0, 255}));
  SetPaletteRegister(6, 6);
  SetDacRegister(6, 63, 48, 0);
  SetDacRegister(0x14, 0, 0, 0);
  EXPECT_EQ(pc.ScreenColours()[6], (vga::Rgb{255, vga::Dac6To8(48), 0}));
  Regs r;
  r.ax = 0x005B;
  Int10(r);
  EXPECT_EQ(pc.ScreenColours(), vga::kDefaultColours);
}

}  // namespace
}  // namespace picshow
