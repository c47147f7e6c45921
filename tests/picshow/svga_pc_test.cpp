// The emulated VGA: the registers the Super VGA families add (what each keeps, what it
// ignores, what unlocks it), write mode 0 through the planar window, and the BIOS
// keyboard buffer.
#include "picshow/platform/svga_pc.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>

#include "picshow/platform/pc_bus.h"
#include "picshow/platform/vga_registers.h"

namespace picshow {
namespace {

struct Unlock {
  uint8_t index;  // a register of the same file
  uint8_t value;
};

struct RegisterCase {
  std::string name;
  PcModel model;
  uint16_t index_port;
  uint8_t index;
  uint8_t write;
  uint8_t reads;  // after the write (while still locked, when there is a lock)
  std::optional<Unlock> unlock{};
  uint8_t reads_unlocked = 0;  // after the unlock and the same write again
};

PcModel AheadB() {
  PcModel m = SvgaModel(Chip::kAhead);
  m.ahead_b = true;
  return m;
}

std::vector<RegisterCase> Cases() {
  return {
      {"NcrLockRegister", SvgaModel(Chip::kNcr), kSequencerIndex, kNcrExtensionLock, 0x5A, 0x5A},
      {"NcrExtensionLocked", SvgaModel(Chip::kNcr), kSequencerIndex, kNcrExtension, 0xA5, 0x00,
       Unlock{kNcrExtensionLock, 0x01}, 0xA5},
      {"TridentVersionReadOnly", SvgaModel(Chip::kTrident), kSequencerIndex, kTridentVersion, 0x00,
       0x03},
      {"GenoaSequencer", SvgaModel(Chip::kGenoa), kSequencerIndex, kGenoaSequencerExtension, 0x3F,
       0x3F},
      {"GenoaCrtc", SvgaModel(Chip::kGenoa), kCrtcIndex, kGenoaCrtcExtension, 0x03, 0x03},
      {"CirrusUnlockedByItsCode", SvgaModel(Chip::kCirrus), kSequencerIndex, kCirrusExtensionEnable,
       0xA8, 0x01},
      {"CirrusLockedByOtherValues", SvgaModel(Chip::kCirrus), kSequencerIndex,
       kCirrusExtensionEnable, 0x8A, 0x00},
      {"CirrusIdReadOnly", SvgaModel(Chip::kCirrus), kCrtcIndex, kCirrusIdentification, 0x00, 0xA8},
      {"ParadiseLockKeepsThreeBits", SvgaModel(Chip::kParadise), kGraphicsIndex, kParadiseLock,
       0xFF, 0x07},
      {"ParadiseBankLocked", SvgaModel(Chip::kParadise), kGraphicsIndex, kParadiseBank, 0xFF, 0x00,
       Unlock{kParadiseLock, kParadiseUnlock}, 0x7F},
      {"Et4000KeepsFourBits", SvgaModel(Chip::kTsengEt4000), kCrtcIndex, kTsengEt4000Extension,
       0xFF, 0x0F},
      {"Et3000", SvgaModel(Chip::kTsengEt3000), kCrtcIndex, kTsengEt3000Extension, 0xFF, 0xFF},
      {"AheadA", SvgaModel(Chip::kAhead), kGraphicsIndex, kAheadEnable, kAheadEnableValue, 0x20},
      {"AheadB", AheadB(), kGraphicsIndex, kAheadEnable, kAheadEnableValue, 0x21},
      {"AheadOtherValue", AheadB(), kGraphicsIndex, kAheadEnable, 0x05, 0x05},
      {"OakOwnFile", SvgaModel(Chip::kOak), kOakIndex, kOakProbeRegister, 0xC3, 0xC3},
  };
}

class FamilyRegisterTest : public testing::TestWithParam<RegisterCase> {};

TEST_P(FamilyRegisterTest, AnswersAsTheChipDoes) {
  const RegisterCase& c = GetParam();
  SvgaPc pc(c.model);
  BindPc bind(pc);
  WriteRegister(c.index_port, c.index, c.write);
  EXPECT_EQ(ReadRegister(c.index_port, c.index), c.reads);
  if (c.unlock) {
    WriteRegister(c.index_port, c.unlock->index, c.unlock->value);
    WriteRegister(c.index_port, c.index, c.write);
    EXPECT_EQ(ReadRegister(c.index_port, c.index), c.reads_unlocked);
  }
}

// A plain VGA has none of these registers: nothing drives the bus, so they read FFh
// whatever was written.
TEST_P(FamilyRegisterTest, AbsentOnAPlainVga) {
  const RegisterCase& c = GetParam();
  SvgaPc pc(PlainVga());
  BindPc bind(pc);
  if (c.unlock) WriteRegister(c.index_port, c.unlock->index, c.unlock->value);
  WriteRegister(c.index_port, c.index, c.write);
  EXPECT_EQ(ReadRegister(c.index_port, c.index), 0xFF);
}

INSTANTIATE_TEST_SUITE_P(Families, FamilyRegisterTest, testing::ValuesIn(Cases()),
                         [](const auto& info) { return info.param.name; });

// Write mode 0: each plane that the Map Mask enables gets the byte rotated right, or the
// Set/Reset bit as a whole byte, combined with its latch, merged with the latch under the
// Bit Mask.
struct PlanarWriteCase {
  std::string name;
  uint8_t map_mask, enable_set_reset, set_reset, data_rotate, bit_mask;
  uint8_t written;
  std::array<uint8_t, 4> planes;  // after the write; each latch held 0x0F, 0x33, 0x55, 0xF0
};

TEST(PlanarWrite, Mode0CombinesByteLatchesAndMasks) {
  constexpr std::array<uint8_t, 4> kLatches = {0x0F, 0x33, 0x55, 0xF0};
  const PlanarWriteCase cases[] = {
      {"Replace", 0x0F, 0x00, 0x00, 0x00, 0xFF, 0xA6, {0xA6, 0xA6, 0xA6, 0xA6}},
      {"MapMaskSparesPlanes", 0x05, 0x00, 0x00, 0x00, 0xFF, 0xA6, {0xA6, 0x33, 0xA6, 0xF0}},
      {"RotateRightByThree",
       0x0F,
       0x00,
       0x00,
       kRotateCount.With(3),
       0xFF,
       0x81,
       {0x30, 0x30, 0x30, 0x30}},
      {"And", 0x0F, 0x00, 0x00, kLogicalFunction.With(1), 0xFF, 0x3C, {0x0C, 0x30, 0x14, 0x30}},
      {"Or", 0x0F, 0x00, 0x00, kLogicalFunction.With(2), 0xFF, 0x3C, {0x3F, 0x3F, 0x7D, 0xFC}},
      {"Xor", 0x0F, 0x00, 0x00, kLogicalFunction.With(3), 0xFF, 0x3C, {0x33, 0x0F, 0x69, 0xCC}},
      {"SetResetPlanes", 0x0F, 0x0A, 0x02, 0x00, 0xFF, 0x3C, {0x3C, 0xFF, 0x3C, 0x00}},
      {"BitMaskKeepsLatchBits", 0x0F, 0x00, 0x00, 0x00, 0xF0, 0xFF, {0xFF, 0xF3, 0xF5, 0xF0}},
      {"RotateThenXorUnderMask",
       0x0F,
       0x00,
       0x00,
       static_cast<uint8_t>(kRotateCount.With(4) | kLogicalFunction.With(3)),
       0x3C,
       0x0F,
       {0x3F, 0x03, 0x65, 0xC0}},
  };
  for (const PlanarWriteCase& c : cases) {
    SvgaPc pc(SvgaModel(Chip::kNone));
    BindPc bind(pc);
    for (size_t i = 0; i < 4; ++i) pc.planes[i][10] = kLatches[i];
    PeekByte(0xA000, 10);  // loads the latches
    WriteRegister(kSequencerIndex, kMapMask, c.map_mask);
    WriteRegister(kGraphicsIndex, kEnableSetReset, c.enable_set_reset);
    WriteRegister(kGraphicsIndex, kSetReset, c.set_reset);
    WriteRegister(kGraphicsIndex, kDataRotate, c.data_rotate);
    WriteRegister(kGraphicsIndex, kBitMask, c.bit_mask);
    PokeByte(0xA000, 10, c.written);
    for (size_t i = 0; i < 4; ++i)
      EXPECT_EQ(pc.planes[i][10], c.planes[i]) << c.name << " plane " << i;
  }
}

// The buffer holds 15 keys (one slot always stays free), hands them out in the order
// typed, and goes round its 16 slots.
TEST(KeyboardBuffer, FifteenKeysInOrderRoundTheRing) {
  SvgaPc pc;
  BindPc bind(pc);
  uint8_t next_typed = 1, next_read = 1;
  for (int round = 0; round < 3; ++round) {
    for (int n = 0; n < 16 && pc.KeysWaiting() < 15; ++n, ++next_typed)
      pc.PushKey(next_typed, static_cast<uint8_t>(next_typed + 1));
    pc.PushKey(0xEE, 0xEE);  // no room: dropped
    EXPECT_EQ(pc.KeysWaiting(), 15u) << "round " << round;
    for (int n = 0; n < 11; ++n) {  // leaves the head at another slot each round
      Regs r;
      r.ax = 0x0000;
      Int16(r);
      EXPECT_EQ(r.al(), next_read) << "round " << round;
      EXPECT_EQ(r.ah(), static_cast<uint8_t>(next_read + 1)) << "round " << round;
      ++next_read;
    }
    EXPECT_EQ(pc.KeysWaiting(), 4u) << "round " << round;
    EXPECT_EQ(PeekWord(0x40, 0x1A), 0x1E + (round + 1) * 11 * 2 % 32) << "round " << round;
  }
}

}  // namespace
}  // namespace picshow
