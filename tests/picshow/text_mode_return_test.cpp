#include "picshow/text_mode_return.h"

#include <gtest/gtest.h>

#include <string>

#include "pc_recording.h"
#include "picshow/platform/pc_bus.h"

namespace picshow {
namespace {

// Adapters as the identification sees them.
PcModel Vga(uint8_t active, uint8_t alternate, uint16_t crtc_base = 0x3D4) {
  PcModel m = PlainVga();
  m.display_combination = std::array<uint8_t, 2>{active, alternate};
  m.crtc_base = crtc_base;
  m.mono = alternate == 1 || active == 1 ? MonoCard::kMda : MonoCard::kNone;
  return m;
}

PcModel Old(std::optional<uint8_t> ega_switches, bool colour_crtc, MonoCard mono, uint16_t crtc_base,
            uint8_t hercules_id = 0) {
  PcModel m;
  m.vga = false;
  m.display_combination.reset();
  m.ega_switches = ega_switches;
  m.colour_crtc = colour_crtc;
  m.mono = mono;
  m.hercules_id = hercules_id;
  m.crtc_base = crtc_base;
  m.initial_mode = crtc_base == 0x3B4 ? 7 : 3;
  return m;
}

struct Case {
  std::string name;
  PcModel model;
  AdapterEntry primary, secondary;
  std::optional<uint8_t> text_mode;
};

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
      {"EgaSwitch0", Old(0x00, true, MonoCard::kNone, 0x3D4), {2, 3}, {0, 0}, 3},
      {"EgaSwitch6", Old(0x06, true, MonoCard::kNone, 0x3D4), {2, 3}, {0, 0}, 3},
      {"EgaSwitch1", Old(0x02, true, MonoCard::kNone, 0x3D4), {3, 3}, {0, 0}, 3},
      {"EgaSwitch9", Old(0x09, true, MonoCard::kNone, 0x3D4), {3, 3}, {0, 0}, 3},
      {"EgaMonoSwitchA", Old(0x0A, false, MonoCard::kNone, 0x3B4), {1, 3}, {0, 0}, 7},
      {"EgaSwitch4WithCga", Old(0x04, true, MonoCard::kNone, 0x3D4), {2, 2}, {1, 3}, 3},
      {"CgaOnly", Old(std::nullopt, true, MonoCard::kNone, 0x3D4), {2, 2}, {0, 0}, 3},
      {"MdaOnly", Old(std::nullopt, false, MonoCard::kMda, 0x3B4), {1, 1}, {0, 0}, 7},
      {"CgaAndMdaOnCga", Old(std::nullopt, true, MonoCard::kMda, 0x3D4), {2, 2}, {1, 1}, 3},
      {"CgaAndMdaOnMda", Old(std::nullopt, true, MonoCard::kMda, 0x3B4), {1, 1}, {2, 2}, 7},
      {"Hercules", Old(std::nullopt, false, MonoCard::kHercules, 0x3B4, 0x00), {6, 1}, {0, 0}, 7},
      {"HerculesId2", Old(std::nullopt, false, MonoCard::kHercules, 0x3B4, 0x20), {7, 1}, {0, 0}, 7},
      {"HerculesId4", Old(std::nullopt, false, MonoCard::kHercules, 0x3B4, 0x40), {7, 1}, {0, 0}, 7},
      {"HerculesId5OnCgaBase", Old(std::nullopt, false, MonoCard::kHercules, 0x3D4, 0x50), {8, 3}, {0, 0}, 7},
      {"HerculesId1OnMonoBase", Old(std::nullopt, false, MonoCard::kHercules, 0x3B4, 0x10), {0, 0}, {8, 3}, std::nullopt},
      {"NoAdapter", Old(std::nullopt, false, MonoCard::kNone, 0x3D4), {0, 0}, {0, 0}, std::nullopt},
  };
}

class TextModeReturnTest : public testing::TestWithParam<Case> {};

TEST_P(TextModeReturnTest, IdentifiesAndSetsTextMode) {
  const Case& c = GetParam();
  PcModel model = c.model;
  model.initial_mode = 0x12;  // a graphics mode is current, as after the picture
  if (!model.vga) model.initial_mode = 6;
  SvgaPc pc(model);
  BindPc bind(pc);
  PcRecording rec(pc);
  SetTextMode();
  EXPECT_EQ(PrimaryAdapter, c.primary);
  EXPECT_EQ(SecondaryAdapter, c.secondary);
  EXPECT_EQ(TextModeFor(PrimaryAdapter), c.text_mode);
  const VideoCall& last = rec.video_calls.back();
  if (c.text_mode) {
    EXPECT_EQ(last.ax, *c.text_mode);
  } else {
    EXPECT_NE(last.ax >> 8, 0x00) << "no mode may be set";
  }
}

INSTANTIATE_TEST_SUITE_P(Adapters, TextModeReturnTest, testing::ValuesIn(Cases()),
                         [](const auto& info) { return info.param.name; });

TEST(TextModeFor, ClassAndDisplay) {
  struct Row {
    AdapterEntry adapter;
    std::optional<uint8_t> mode;
  };
  const Row rows[] = {{{0, 5}, std::nullopt}, {{1, 1}, 7}, {{2, 2}, 3}, {{3, 1}, 7}, {{3, 3}, 3},
                      {{4, 4}, 3}, {{5, 1}, 3}, {{5, 4}, 3}, {{6, 1}, 7}, {{7, 1}, 7}, {{8, 3}, 7}};
  for (const Row& r : rows)
    EXPECT_EQ(TextModeFor(r.adapter), r.mode) << int(r.adapter.adapter_class) << "," << int(r.adapter.display);
}

TEST(SetTextMode, FortyColumnModeIsLeftAlone) {
  PcModel m = Vga(8, 0);
  m.initial_mode = 0;
  SvgaPc pc(m);
  BindPc bind(pc);
  PcRecording rec(pc);
  SetTextMode();
  ASSERT_EQ(rec.video_calls.size(), 1u);  // only the current-mode query
  EXPECT_EQ(rec.video_calls[0].ax >> 8, 0x0F);
}

TEST(SetTextMode, ClearsTheScreenIntoTextMode) {
  SvgaPc pc(SvgaModel(Chip::kTrident));
  BindPc bind(pc);
  Regs r;
  r.ax = 0x005B;
  Int10(r);
  pc.planes[2][1234] = 0xFF;
  SetTextMode();
  EXPECT_EQ(pc.current_mode(), 3);
  EXPECT_FALSE(pc.planar_800x600);
  EXPECT_EQ(pc.planes[2][1234], 0);
}

}  // namespace
}  // namespace picshow
