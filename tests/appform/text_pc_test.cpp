// The emulated PC's timed waits: the host's own overhead does not stretch a run of waits.
#include "appform/console/text_pc.h"

#include <gtest/gtest.h>

namespace appform {
namespace {

// A host that oversleeps every timed wait by a fixed lag, as a real terminal host does
// when it wakes up late and draws a frame.
class LateHost final : public Host {
 public:
  explicit LateHost(uint64_t lag) : lag_(lag) {}
  VirtualClock clock;
  void Wait(TextPc&, std::optional<uint64_t> deadline) override {
    if (deadline) clock.AdvanceTo(*deadline + lag_);
  }

 private:
  uint64_t lag_;
};

TEST(TextPcWait, BackToBackWaitsKeepThePcsPaceWhateverTheHostsLag) {
  struct Case {
    uint64_t lag;
    uint64_t pause_between;  // program time spent elsewhere (a key wait) between the runs
    uint64_t expected_end;
  };
  for (const Case& c : {Case{0, 0, 1800}, Case{1, 0, 1801}, Case{3, 0, 1803},
                        // A pause longer than the slack starts a new chain.
                        Case{1, 50, 1801 + 50 + 1801}}) {
    LateHost host(c.lag);
    TextPc pc(host.clock, host);
    for (int step = 0; step < 75; ++step) pc.WaitMs(24);
    if (c.pause_between > 0) {
      host.clock.Advance(c.pause_between);
      for (int step = 0; step < 75; ++step) pc.WaitMs(24);
    }
    EXPECT_EQ(host.clock.NowMs(), c.expected_end) << "lag " << c.lag;
  }
}

// The screen's 16 colours go through the attribute palette to the DAC entries the ports
// set; a text mode set loads the default palette and DAC again.
TEST(TextPcColours, ScreenShowsPaletteThroughDac) {
  LateHost host(0);
  TextPc pc(host.clock, host);
  EXPECT_EQ(pc.ScreenColours(), vga::kDefaultColours);
  // DAC entry 3Ch is light red's; written through 3C8h/3C9h (upper bits dropped).
  pc.Out(0x3C8, 0x3C);
  for (uint8_t v : {0x40, 0x3F, 0x15}) pc.Out(0x3C9, v);
  EXPECT_EQ(pc.ScreenColours()[12], (vga::Rgb{0, 255, 85}));
  for (size_t i = 0; i < 16; ++i) {
    if (i == 12) continue;
    EXPECT_EQ(pc.ScreenColours()[i], vga::kDefaultColours[i]) << i;
  }
  pc.attribute_palette[1] = 0x3C;
  EXPECT_EQ(pc.ScreenColours()[1], (vga::Rgb{0, 255, 85}));
  pc.BiosSetMode(3);
  EXPECT_EQ(pc.ScreenColours(), vga::kDefaultColours);
}

}  // namespace
}  // namespace appform
