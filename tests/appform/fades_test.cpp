/*
 * Checks the palette fades by what they send to the DAC ports and by the palettes they leave
 * behind. A recording host stands in for real time: a port monitor collects writes, and a wait
 * closes the current list and jumps the virtual clock to the deadline. One fade is 75 such steps
 * of 24 ms. The saved palette is the target of a fade in and the work palette is the moving state,
 * so SavePalette, or setting both directly, has to come before a fade.
 */
#include "appform/fades.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "appform/program_run.h"

namespace appform {
namespace {

struct PortWrite {
  uint16_t port;
  uint8_t value;
};

// Records the port writes between waits: one list per wait, with the wait's length.
class TraceHost final : public Host {
 public:
  explicit TraceHost(VirtualClock& clock) : clock_(clock) {}
  void Wait(TextPc&, std::optional<uint64_t> deadline_ms) override {
    steps.push_back(pending);
    // The length is taken before the clock moves; after AdvanceTo the difference would be 0. The
    // deadline is dereferenced unchecked, so this host serves timed waits, not open-ended waits
    // for a key.
    waits_ms.push_back(*deadline_ms - clock_.NowMs());
    pending.clear();
    clock_.AdvanceTo(*deadline_ms);
  }
  std::vector<std::vector<PortWrite>> steps;
  std::vector<uint64_t> waits_ms;
  std::vector<PortWrite> pending;

 private:
  VirtualClock& clock_;
};

// The declaration order matters, since the host needs the clock, the PC needs both and the run
// needs the PC. The monitor captures this, so a copied or moved object would still log into the
// first one.
struct FadePc {
  FadePc() {
    pc.port_write_monitor = [this](uint16_t port, uint8_t value) {
      host.pending.push_back({port, value});
    };
  }
  VirtualClock clock;
  TraceHost host{clock};
  TextPc pc{clock, host};
  ProgramRun run{pc};
};

bool AllZero(const Palette& p) {
  for (uint8_t v : p) {
    if (v != 0) return false;
  }
  return true;
}

Palette Dac(const TextPc& pc) { return pc.dac.rgb; }

TEST(Fades, EachStepWritesEveryEntryWithItsIndexThenWaits24Ms) {
  for (auto fade : {&FadeOut, &FadeIn}) {
    FadePc f;
    SavePalette();
    // Saving reads the DAC, and the monitor sees writes alone, so 256 index writes show up but
    // none of the 768 component reads. They are cleared so that they don't count towards the first
    // step.
    ASSERT_TRUE(f.host.pending.size() == 256u) << "one read-index write per entry";
    f.host.pending.clear();
    fade();
    ASSERT_EQ(f.host.steps.size(), 75u);
    for (size_t step = 0; step < 75; ++step) {
      const std::vector<PortWrite>& w = f.host.steps[step];
      // An entry takes four writes, its index and three components, and 256 times 4 is 1024. Entry
      // i therefore starts at w[4 * i].
      ASSERT_EQ(w.size(), 1024u) << "step " << step + 1;
      for (int i = 0; i < 256; ++i) {
        ASSERT_EQ(w[4 * i].port, 0x3C8);
        ASSERT_EQ(w[4 * i].value, i);
        for (int c = 1; c <= 3; ++c) ASSERT_EQ(w[4 * i + c].port, 0x3C9);
      }
      EXPECT_EQ(f.host.waits_ms[step], 24u);
    }
    EXPECT_TRUE(f.host.pending.empty()) << "nothing after the last wait";
    EXPECT_EQ(f.clock.NowMs(), 1800u);
  }
}

TEST(Fades, HideAndShowLeaveTheStatesOfTheTable) {
  FadePc f;
  f.pc.dac.rgb[3 * 255] = 63;  // entry 255 takes part like every other
  f.pc.dac.rgb[3 * 255 + 2] = 17;
  const Palette start = Dac(f.pc);

  SavePalette();
  EXPECT_EQ(SavedPalette(), start);
  EXPECT_EQ(WorkPalette(), start);
  EXPECT_EQ(Dac(f.pc), start);

  FadeOut();
  EXPECT_EQ(SavedPalette(), start);
  EXPECT_TRUE(AllZero(WorkPalette()));
  EXPECT_TRUE(AllZero(Dac(f.pc)));

  FadeIn();
  EXPECT_EQ(WorkPalette(), start);
  EXPECT_EQ(Dac(f.pc), start);

  // The DAC is overwritten behind the fades' back, so the checks below pass only if RestorePalette
  // really writes the saved colours.
  f.pc.dac.rgb.fill(9);
  RestorePalette();
  EXPECT_EQ(Dac(f.pc), start);
  EXPECT_EQ(WorkPalette(), start);
}

TEST(Fades, AnAlreadyBlackPaletteStaysBlackAndStillTakesItsTime) {
  FadePc f;
  f.pc.dac.rgb.fill(0);
  SavePalette();
  FadeOut();
  EXPECT_TRUE(AllZero(WorkPalette())) << "no component wraps below 0";
  EXPECT_TRUE(AllZero(Dac(f.pc)));
  EXPECT_EQ(f.clock.NowMs(), 1800u);
}

struct ComponentCase {
  uint8_t saved, work, after_fade_in, after_fade_out;
};

// The arithmetic on single components, with palettes set directly (values above 63 can
// only come from a DAC that gives them; ours keeps 6 bits).
TEST(Fades, ComponentArithmetic) {
  // A component moves by at most one per step, so at most 75 per fade. Saved 200 and work 100 rise
  // to 175 and fall back to 100; 255 falls to 180. A work value above the saved one, as in 10 and
  // 40, stays put on the way in.
  const ComponentCase cases[] = {
      {63, 0, 63, 0},  {40, 10, 40, 0},      {10, 40, 40, 0},  // above S: never lowered
      {200, 0, 75, 0}, {200, 100, 175, 100}, {255, 255, 255, 180}, {0, 0, 0, 0},
  };
  for (const ComponentCase& c : cases) {
    FadePc f;
    SavedPalette().fill(0);
    WorkPalette().fill(0);
    SavedPalette()[3 * 255 + 1] = c.saved;
    WorkPalette()[3 * 255 + 1] = c.work;
    FadeIn();
    EXPECT_EQ(WorkPalette()[3 * 255 + 1], c.after_fade_in) << int(c.saved) << "/" << int(c.work);
    // The DAC drops the upper two bits while the work palette keeps them: 75 is stored there as
    // 11, and 175 as 47.
    EXPECT_EQ(f.pc.dac.rgb[3 * 255 + 1], c.after_fade_in & 0x3F);
    // Sets the start of the fade out explicitly, so a failed check of the fade in doesn't spoil
    // the next one.
    WorkPalette()[3 * 255 + 1] = c.after_fade_in;
    FadeOut();
    EXPECT_EQ(WorkPalette()[3 * 255 + 1], c.after_fade_out) << int(c.saved) << "/" << int(c.work);
    EXPECT_EQ(SavedPalette()[3 * 255 + 1], c.saved) << "fades never change the saved palette";
  }
}

TEST(Fades, TheDacStartsWithTheTextModeColours) {
  FadePc f;
  const struct {
    uint8_t entry, r, g, b;
  } colours[] = {
      {0x00, 0, 0, 0},    {0x01, 0, 0, 42},   {0x04, 42, 0, 0},   {0x05, 42, 0, 42},
      {0x07, 42, 42, 42}, {0x14, 42, 21, 0},  {0x38, 21, 21, 21}, {0x39, 21, 21, 63},
      {0x3C, 63, 21, 21}, {0x3D, 63, 21, 63}, {0x3F, 63, 63, 63},
  };
  for (const auto& c : colours) {
    EXPECT_EQ(f.pc.DacEntry(c.entry), (std::array<uint8_t, 3>{c.r, c.g, c.b})) << int(c.entry);
  }
}

}  // namespace
}  // namespace appform
