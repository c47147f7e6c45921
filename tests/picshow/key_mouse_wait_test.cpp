/*
 * Runs the keyboard poll, the mouse reset and reading, the keyboard flush and the wait for a key
 * or button against a simulated PC. Each test builds an SvgaPc and binds it with BindPc before
 * calling the functions under test, which take no PC argument. Input is put in at once or
 * scheduled for a later moment of the simulated clock. Tests that involve the mouse also open a
 * ProgramRun, so that no mouse flag carries over from another case.
 */
#include "picshow/key_mouse_wait.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "picshow/platform/pc_bus.h"
#include "picshow/program_run.h"

namespace picshow {
namespace {

PcModel WithMouse(Mouse mouse) {
  PcModel m = PlainVga();
  m.mouse = mouse;
  return m;
}

TEST(PollKey, KeyValues) {
  struct Case {
    uint8_t ch, scan;
    // A nonzero character code comes back unsigned, so FFh gives 255 and not -1. With character 0
    // the scan code comes back negated: F1, scan 3Bh, gives -59.
    int16_t value;
  };
  const Case cases[] = {
      {'a', 0x1E, 'a'},    {0x0D, 0x1C, 0x0D}, {0xFF, 0x00, 255}, {0x00, 0x3B, -0x3B},  // F1
      {0x00, 0x48, -0x48},                                                              // cursor up
      {0xE0, 0x48, 0xE0},  // grey cursor up of the enhanced keyboard: character code E0h
      {0x00, 0x00, 0},     // the all-zero keystroke reads like no key, but is consumed
  };
  for (const Case& c : cases) {
    SvgaPc pc;
    BindPc bind(pc);
    pc.PushKey(c.ch, c.scan);
    EXPECT_EQ(PollKey(), c.value) << int(c.ch) << "/" << int(c.scan);
    EXPECT_EQ(pc.KeysWaiting(), 0u);
  }
}

TEST(PollKey, NoKeyReadsNothing) {
  SvgaPc pc;
  BindPc bind(pc);
  // Nothing but the first poll runs before the second, so an empty poll must itself let simulated
  // time pass.
  pc.ScheduleKey(50, 'x', 0x2D);
  EXPECT_EQ(PollKey(), 0);  // the poll finds none; meanwhile the key arrives
  EXPECT_EQ(PollKey(), 'x');
}

TEST(MouseReset, DriverAndMouse) {
  struct Case {
    Mouse mouse;
    uint16_t status;
    uint8_t present;
  };
  for (const Case& c : {Case{Mouse::kNoDriver, 0, 0}, Case{Mouse::kNoMouse, 0, 0},
                        Case{Mouse::kPresent, 0xFFFF, 0xFF}}) {
    SvgaPc pc(WithMouse(c.mouse));
    BindPc bind(pc);
    ProgramRun state;  // fresh program state
    pc.SetMouse(1, 10, 20);
    // Neither outcome stores 55h, so the check below proves that the flag is written even when the
    // result is 0.
    MousePresent() = 0x55;
    EXPECT_EQ(MouseReset(), c.status);  // with no driver, INT 33h is never called
    EXPECT_EQ(MousePresent(), c.present);
    EXPECT_FALSE(pc.mouse_pointer_shown());
    const MouseReading m = MouseState();
    EXPECT_EQ(m.buttons, c.present ? 1 : 0);
    EXPECT_EQ(m.x, c.present ? 10 : 0);
    EXPECT_EQ(m.y, c.present ? 20 : 0);
  }
}

TEST(MouseState, KeepsOnlyThreeButtonBits) {
  SvgaPc pc(WithMouse(Mouse::kPresent));
  BindPc bind(pc);
  ProgramRun state;  // fresh program state
  MouseReset();
  // Every bit except the lowest three is set, so a reading that let any higher bit through would
  // not be 0.
  pc.SetMouse(0xFFF8);
  EXPECT_EQ(MouseState().buttons, 0);
  pc.SetMouse(0x0004);
  EXPECT_EQ(MouseState().buttons, 4);
}

TEST(FlushKeyboard, EmptiesTheBufferWithInterruptsBackOn) {
  SvgaPc pc;
  BindPc bind(pc);
  pc.PushKey('a', 0x1E);
  pc.PushKey('b', 0x30);
  PollKey();  // head moves on from the first slot
  FlushKeyboard();
  // Head and tail of the BIOS keyboard buffer: equal pointers mean empty, and 1Eh is its first
  // slot. Without the poll above, the head would still be there and its reset would go unnoticed.
  EXPECT_EQ(PeekWord(0x40, 0x1A), 0x1E);
  EXPECT_EQ(PeekWord(0x40, 0x1C), 0x1E);
  EXPECT_TRUE(pc.interrupts_enabled());
  EXPECT_EQ(pc.KeysWaiting(), 0u);
}

// Events: keys (ch, scan) and mouse buttons at times; the wait ends at `ends_at` with
// `keys_left` keystrokes still in the buffer.
struct Event {
  uint64_t at;
  bool key;
  uint8_t ch, scan;
  // Bit mask: 2 is the right button, 4 the middle one, 0 a report with none pressed.
  uint16_t buttons;
};
Event Key(uint64_t at, uint8_t ch, uint8_t scan) { return {at, true, ch, scan, 0}; }
Event Buttons(uint64_t at, uint16_t b) { return {at, false, 0, 0, b}; }

struct WaitCase {
  std::string name;
  Mouse mouse;
  std::vector<Event> events;
  std::optional<uint64_t> ends_at;  // none: the input runs out first
  size_t keys_left = 0;
};

class WaitTest : public testing::TestWithParam<WaitCase> {};

TEST_P(WaitTest, EndsOnKeyOrButton) {
  const WaitCase& c = GetParam();
  SvgaPc pc(WithMouse(c.mouse));
  BindPc bind(pc);
  // MouseReset is not called here, so the wait has to find out by itself whether a mouse is
  // present.
  ProgramRun state;  // fresh program state
  for (const Event& e : c.events) {
    if (e.key)
      pc.ScheduleKey(e.at, e.ch, e.scan);
    else
      pc.ScheduleMouse(e.at, e.buttons);
  }
  if (c.ends_at) {
    WaitKeyOrButton();
    EXPECT_EQ(pc.now_ms(), *c.ends_at);
    EXPECT_EQ(pc.KeysWaiting(), c.keys_left);
  } else {
    // With no event left to come, the simulation throws ProgramExit, which keeps an endless wait
    // from hanging the test.
    EXPECT_THROW(WaitKeyOrButton(), ProgramExit);
    EXPECT_TRUE(pc.input_exhausted());
  }
}

// In the last case the button and both keys arrive at 15: the pass takes 'k' although the button
// alone would end the wait, and 'l' stays, hence one key left.
INSTANTIATE_TEST_SUITE_P(
    Cases, WaitTest,
    testing::Values(
        WaitCase{
            "NoDriverOnlyAKeyEndsIt", Mouse::kNoDriver, {Buttons(10, 1), Key(40, 'q', 0x10)}, 40},
        WaitCase{
            "NoMouseOnlyAKeyEndsIt", Mouse::kNoMouse, {Buttons(10, 2), Key(40, 'q', 0x10)}, 40},
        WaitCase{"NoDriverNoKeyWaitsOn", Mouse::kNoDriver, {Buttons(10, 1)}, std::nullopt},
        WaitCase{"KeysTypedBeforeAreDropped",
                 Mouse::kNoDriver,
                 {Key(0, 'a', 0x1E), Key(0, 'b', 0x30), Key(70, 'c', 0x2E)},
                 70},
        WaitCase{"HeldButtonEndsItAtOnce", Mouse::kPresent, {Buttons(0, 1)}, 0},
        WaitCase{"MiddleButton", Mouse::kPresent, {Buttons(5, 4)}, 5},
        WaitCase{"RightButton", Mouse::kPresent, {Buttons(5, 2)}, 5},
        WaitCase{"MovingIsNotAButton",
                 Mouse::kPresent,
                 {Buttons(5, 0), Buttons(9, 0), Key(30, ' ', 0x39)},
                 30},
        WaitCase{"ExtendedKey", Mouse::kPresent, {Key(20, 0x00, 0x3B)}, 20},
        WaitCase{"AllZeroKeystrokeIsConsumedAndIgnored",
                 Mouse::kNoDriver,
                 {Key(10, 0, 0), Key(20, 'z', 0x2C)},
                 20},
        WaitCase{"KeyWithButtonInOnePassIsConsumed",
                 Mouse::kPresent,
                 {Buttons(15, 1), Key(15, 'k', 0x25), Key(15, 'l', 0x26)},
                 15,
                 1}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace picshow
