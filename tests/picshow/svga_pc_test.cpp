// The registers the Super VGA families add to the emulated VGA: what each keeps, what it
// ignores, and what unlocks it.
#include "picshow/platform/svga_pc.h"

#include <gtest/gtest.h>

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
      {"TridentVersionReadOnly", SvgaModel(Chip::kTrident), kSequencerIndex, kTridentVersion, 0x00, 0x03},
      {"GenoaSequencer", SvgaModel(Chip::kGenoa), kSequencerIndex, kGenoaSequencerExtension, 0x3F, 0x3F},
      {"GenoaCrtc", SvgaModel(Chip::kGenoa), kCrtcIndex, kGenoaCrtcExtension, 0x03, 0x03},
      {"CirrusUnlockedByItsCode", SvgaModel(Chip::kCirrus), kSequencerIndex, kCirrusExtensionEnable, 0xA8, 0x01},
      {"CirrusLockedByOtherValues", SvgaModel(Chip::kCirrus), kSequencerIndex, kCirrusExtensionEnable, 0x8A, 0x00},
      {"CirrusIdReadOnly", SvgaModel(Chip::kCirrus), kCrtcIndex, kCirrusIdentification, 0x00, 0xA8},
      {"ParadiseLockKeepsThreeBits", SvgaModel(Chip::kParadise), kGraphicsIndex, kParadiseLock, 0xFF, 0x07},
      {"ParadiseBankLocked", SvgaModel(Chip::kParadise), kGraphicsIndex, kParadiseBank, 0xFF, 0x00,
       Unlock{kParadiseLock, kParadiseUnlock}, 0x7F},
      {"Et4000KeepsFourBits", SvgaModel(Chip::kTsengEt4000), kCrtcIndex, kTsengEt4000Extension, 0xFF, 0x0F},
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

}  // namespace
}  // namespace picshow
