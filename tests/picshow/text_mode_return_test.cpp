/*
 * Checks which display adapters are identified on simulated PCs and which BIOS text mode follows
 * from that. Each table row pairs a PC model with the expected primary adapter, secondary adapter
 * and mode. The parameterised test starts a copy of the model in a graphics mode, runs
 * SetTextMode(), then reads the identification and the recorded video calls. The other tests take
 * the mapping from adapter to mode alone, a start in a text mode, and the clearing of picture
 * memory.
 */
#include "picshow/text_mode_return.h"

#include <gtest/gtest.h>

#include <string>

#include "pc_recording.h"
#include "picshow/platform/pc_bus.h"
#include "picshow/program_run.h"

namespace picshow {
namespace {

// Adapters as the identification sees them.
PcModel Vga(uint8_t active, uint8_t alternate, uint16_t crtc_base = 0x3D4) {
  PcModel m = PlainVga();
  m.display_combination = std::array<uint8_t, 2>{active, alternate};
  m.crtc_base = crtc_base;
  // Display code 1 stands for an MDA, so the card is fitted when either side names it: Vga(8, 1)
  // has one, Vga(8, 12) has none.
  m.mono = alternate == 1 || active == 1 ? MonoCard::kMda : MonoCard::kNone;
  return m;
}

// An adapter of the time before the display-combination service.
struct OldBoard {
  std::optional<uint8_t> ega_switches{};  // the EGA information call answers with these
  bool colour_crtc = false;               // a CRTC at 3D4h
  MonoCard mono = MonoCard::kNone;
  uint16_t crtc_base = 0x3D4;
  // The id is in bits 4 to 6, so 0x20 is id 2 and 0x50 is id 5.
  uint8_t hercules_id = 0;
};

PcModel Old(const OldBoard& b) {
  PcModel m;
  m.vga = false;
  // Without an answer from this service, the identification has to work from the EGA call, the
  // CRTC ports and the monochrome card described by the fields below.
  m.display_combination.reset();
  m.ega_switches = b.ega_switches;
  m.colour_crtc = b.colour_crtc;
  m.mono = b.mono;
  m.hercules_id = b.hercules_id;
  m.crtc_base = b.crtc_base;
  m.initial_mode = b.crtc_base == 0x3B4 ? 7 : 3;
  return m;
}

struct Case {
  std::string name;
  PcModel model;
  AdapterEntry primary, secondary;
  // Empty when no text mode may be set for the primary adapter.
  std::optional<uint8_t> text_mode;
};

// The CRTC base decides which of two entries comes first on the older boards. CgaAndMdaOnCga and
// CgaAndMdaOnMda have the same cards: base 3D4h puts the CGA first and gives mode 3, base 3B4h
// puts the MDA first and gives mode 7. HerculesId1OnMonoBase shows the exchange with a single
// entry: {8, 3} moves to second place, the primary is left at {0, 0}, and so no mode follows.
std::vector<Case> Cases() {
  return {
      {"VgaColour", Vga(8, 0), {5, 5}, {0, 0}, 3},
      {"VgaAnalogMono", Vga(7, 0), {5, 4}, {0, 0}, 3},
      {"VgaWithMdaColourActive", Vga(8, 1), {5, 5}, {1, 1}, 3},
      {"VgaWithMdaMonoActive", Vga(8, 1, 0x3B4), {1, 1}, {5, 5}, 7},
      {"MdaActiveWithVga", Vga(1, 8, 0x3B4), {1, 1}, {5, 5}, 7},
      // The display combination answered with no MDA: no probe is pending, so the BIOS's
      // CRTC base (3B4h, left by an earlier monochrome mode) exchanges nothing.
      {"VgaColourCrtcAtMonoBase", Vga(8, 0, 0x3B4), {5, 5}, {0, 0}, 3},
      {"VgaAnalogMonoCrtcAtMonoBase", Vga(7, 0, 0x3B4), {5, 4}, {0, 0}, 3},
      {"VgaWithMcgaCrtcAtMonoBase", Vga(8, 12, 0x3B4), {5, 5}, {4, 5}, 3},
      {"McgaColour", Vga(12, 0), {4, 5}, {0, 0}, 3},
      {"McgaDigital", Vga(10, 0), {4, 3}, {0, 0}, 3},
      {"CombinationEgaMono", Vga(5, 0), {0, 0}, {3, 1}, std::nullopt},
      {"CodeAbove12", Vga(13, 0), {0, 0}, {0, 0}, std::nullopt},
      {"CodeReserved", Vga(3, 0), {0, 0}, {0, 0}, std::nullopt},
      // EGA switch settings: CL >> 1, less 3 from 3 on.
      {"EgaSwitch0", Old({.ega_switches = 0x00, .colour_crtc = true}), {2, 3}, {0, 0}, 3},
      {"EgaSwitch6", Old({.ega_switches = 0x06, .colour_crtc = true}), {2, 3}, {0, 0}, 3},
      {"EgaSwitch1", Old({.ega_switches = 0x02, .colour_crtc = true}), {3, 3}, {0, 0}, 3},
      {"EgaSwitch9", Old({.ega_switches = 0x09, .colour_crtc = true}), {3, 3}, {0, 0}, 3},
      {"EgaMonoSwitchA", Old({.ega_switches = 0x0A, .crtc_base = 0x3B4}), {1, 3}, {0, 0}, 7},
      {"EgaSwitch4WithCga", Old({.ega_switches = 0x04, .colour_crtc = true}), {2, 2}, {1, 3}, 3},
      {"CgaOnly", Old({.colour_crtc = true}), {2, 2}, {0, 0}, 3},
      {"MdaOnly", Old({.mono = MonoCard::kMda, .crtc_base = 0x3B4}), {1, 1}, {0, 0}, 7},
      {"CgaAndMdaOnCga", Old({.colour_crtc = true, .mono = MonoCard::kMda}), {2, 2}, {1, 1}, 3},
      {"CgaAndMdaOnMda",
       Old({.colour_crtc = true, .mono = MonoCard::kMda, .crtc_base = 0x3B4}),
       {1, 1},
       {2, 2},
       7},
      {"Hercules",
       Old({.mono = MonoCard::kHercules, .crtc_base = 0x3B4, .hercules_id = 0x00}),
       {6, 1},
       {0, 0},
       7},
      {"HerculesId2",
       Old({.mono = MonoCard::kHercules, .crtc_base = 0x3B4, .hercules_id = 0x20}),
       {7, 1},
       {0, 0},
       7},
      {"HerculesId4",
       Old({.mono = MonoCard::kHercules, .crtc_base = 0x3B4, .hercules_id = 0x40}),
       {7, 1},
       {0, 0},
       7},
      {"HerculesId5OnCgaBase",
       Old({.mono = MonoCard::kHercules, .hercules_id = 0x50}),
       {8, 3},
       {0, 0},
       7},
      {"HerculesId1OnMonoBase",
       Old({.mono = MonoCard::kHercules, .crtc_base = 0x3B4, .hercules_id = 0x10}),
       {0, 0},
       {8, 3},
       std::nullopt},
      {"NoAdapter", Old({}), {0, 0}, {0, 0}, std::nullopt},
  };
}

class TextModeReturnTest : public testing::TestWithParam<Case> {};

TEST_P(TextModeReturnTest, IdentifiesAndSetsTextMode) {
  const Case& c = GetParam();
  PcModel model = c.model;
  model.initial_mode = 0x12;  // a graphics mode is current, as after the picture
  // Mode 12h needs a VGA; mode 6 is the graphics mode used for the older boards. This also
  // replaces the text mode that Old() chose.
  if (!model.vga) model.initial_mode = 6;
  SvgaPc pc(model);
  BindPc bind(pc);
  ProgramRun state;  // fresh program state
  PcRecording rec(pc);
  SetTextMode();
  EXPECT_EQ(PrimaryAdapter(), c.primary);
  EXPECT_EQ(SecondaryAdapter(), c.secondary);
  EXPECT_EQ(TextModeFor(PrimaryAdapter()), c.text_mode);
  const VideoCall& last = rec.video_calls.back();
  if (c.text_mode) {
    // The whole of AX is compared, so AH must be 00h (set mode) and bit 7 of AL must be clear;
    // with that bit set, an EGA or VGA BIOS would keep the old screen memory.
    EXPECT_EQ(last.ax, *c.text_mode);
  } else {
    EXPECT_NE(last.ax >> 8, 0x00) << "no mode may be set";
  }
}

// The row's name becomes part of the test's name, so names must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Adapters, TextModeReturnTest, testing::ValuesIn(Cases()),
                         [](const auto& info) { return info.param.name; });

TEST(TextModeFor, ClassAndDisplay) {
  struct Row {
    AdapterEntry adapter;
    std::optional<uint8_t> mode;
  };
  // Class 3 is where the display decides: display 1 gives mode 7, display 3 gives mode 3. Class 5
  // gives mode 3 even with display 1.
  const Row rows[] = {{{0, 5}, std::nullopt},
                      {{1, 1}, 7},
                      {{2, 2}, 3},
                      {{3, 1}, 7},
                      {{3, 3}, 3},
                      {{4, 4}, 3},
                      {{5, 1}, 3},
                      {{5, 4}, 3},
                      {{6, 1}, 7},
                      {{7, 1}, 7},
                      {{8, 3}, 7}};
  for (const Row& r : rows)
    EXPECT_EQ(TextModeFor(r.adapter), r.mode)
        << int(r.adapter.adapter_class) << "," << int(r.adapter.display);
}

// Mode 0 is already a text mode, so SetTextMode() must stop after asking for the current mode. A
// single recorded call also shows that no display-combination query was made.
TEST(SetTextMode, FortyColumnModeIsLeftAlone) {
  PcModel m = Vga(8, 0);
  m.initial_mode = 0;
  SvgaPc pc(m);
  BindPc bind(pc);
  ProgramRun state;  // fresh program state
  PcRecording rec(pc);
  SetTextMode();
  ASSERT_EQ(rec.video_calls.size(), 1u);  // only the current-mode query
  EXPECT_EQ(rec.video_calls[0].ax >> 8, 0x0F);
}

TEST(SetTextMode, ClearsTheScreenIntoTextMode) {
  SvgaPc pc(SvgaModel(Chip::kTrident));
  BindPc bind(pc);
  ProgramRun state;  // fresh program state
  Regs r;
  r.ax = 0x005B;
  Int10(r);
  // Marks picture memory after the graphics mode is set, so that setting it cannot wipe the mark.
  // The byte must read 0 once the text mode is in place.
  pc.planes[2][1234] = 0xFF;
  SetTextMode();
  EXPECT_EQ(pc.current_mode(), 3);
  EXPECT_FALSE(pc.planar_800x600);
  EXPECT_EQ(pc.planes[2][1234], 0);
}

}  // namespace
}  // namespace picshow
