#include "picshow/svga_setup.h"

#include <array>

#include "picshow/platform/pc_bus.h"
#include "picshow/platform/vga_registers.h"

namespace picshow {

namespace {

// ---- The probes, one per family ------------------------------------------------------------

bool ProbeVesa() {
  // The BIOS fills a 256-byte information block at ES:DI; the program's buffer for it
  // lies in its own data segment.
  Regs r;
  r.ax = 0x4F00;
  r.es = 0x1000;
  r.di = 0x0000;
  Int10(r);
  return r.ax == 0x004F;
}

bool ProbeAti() { return PeekByte(0xC000, 0x0040) == '3' && PeekByte(0xC000, 0x0041) == '1'; }

bool ProbeEverex() {
  Regs r;
  r.ax = 0x7000;
  r.bx = 0;
  Int10(r);
  return r.al() == 0x70;
}

bool ProbeCompaq() {
  Regs r;
  r.ax = 0xBF03;
  r.bx = 0;
  r.cx = 0;
  Int10(r);
  return r.ax == 0xBF03 && (r.cl() & 0x40) != 0;
}

// The NCR extension registers answer only while sequencer register 05h unlocks them.
// The writes to register 05h stay.
bool ProbeNcr() {
  if (!TestRegisterBits(kSequencerIndex, kNcrExtensionLock, 0xFF)) return false;
  WriteRegister(kSequencerIndex, kNcrExtensionLock, 0x00);
  if (TestRegisterBits(kSequencerIndex, kNcrExtension, 0xFF)) return false;
  WriteRegister(kSequencerIndex, kNcrExtensionLock, 0x01);
  return TestRegisterBits(kSequencerIndex, kNcrExtension, 0xFF);
}

bool ProbeTrident() {
  const uint8_t version = ReadRegister(kSequencerIndex, kTridentVersion);
  return version >= 2 && version <= 6;
}

bool ProbeVideoSeven() {
  Regs r;
  r.ax = 0x6F00;
  r.bx = 0;
  Int10(r);
  return r.bx == 0x5637;
}

bool ProbeGenoa() {
  return TestRegisterBits(kCrtcIndex, kGenoaCrtcExtension, 0x03) &&
         TestRegisterBits(kSequencerIndex, kGenoaSequencerExtension, 0x3F);
}

// Cirrus Logic: the chip's code in CRTC 1Fh (read with CRTC 0Ch at 0) unlocks the
// extensions when written to sequencer register 06h, which then reads 1; its two halves
// exchanged lock them (reads 0). Register 06h keeps the last value written.
bool ProbeCirrus() {
  const uint8_t saved = ReadRegister(kCrtcIndex, kStartAddressHigh);
  WriteRegister(kCrtcIndex, kStartAddressHigh, 0x00);
  const uint8_t id = ReadRegister(kCrtcIndex, kCirrusIdentification);
  const uint8_t swapped = static_cast<uint8_t>((id << 4) | (id >> 4));
  WriteRegister(kSequencerIndex, kCirrusExtensionEnable, swapped);
  bool ok = ReadRegister(kSequencerIndex, kCirrusExtensionEnable) == 0;
  if (ok) {
    WriteRegister(kSequencerIndex, kCirrusExtensionEnable, id);
    ok = ReadRegister(kSequencerIndex, kCirrusExtensionEnable) == 1;
  }
  WriteRegister(kCrtcIndex, kStartAddressHigh, saved);
  return ok;
}

// Paradise: graphics-controller register 09h selects the bank seen in the window. Two
// banks holding two different bytes at B800:0000 at the same time prove the banking.
bool ParadiseBankTest() {
  bool ok = true;
  for (const uint16_t pattern : {uint16_t{0x1234}, uint16_t{0x4321}}) {
    const uint8_t lo = static_cast<uint8_t>(pattern);
    const uint8_t hi = static_cast<uint8_t>(pattern >> 8);
    WriteRegister(kGraphicsIndex, kParadiseBank, 1);
    const uint8_t saved1 = PeekByte(0xB800, 0);
    PokeByte(0xB800, 0, lo);
    WriteRegister(kGraphicsIndex, kParadiseBank, 0);
    const uint8_t saved0 = PeekByte(0xB800, 0);
    PokeByte(0xB800, 0, hi);
    WriteRegister(kGraphicsIndex, kParadiseBank, 1);
    const bool ok1 = PeekByte(0xB800, 0) == lo;
    WriteRegister(kGraphicsIndex, kParadiseBank, 0);
    const bool ok0 = PeekByte(0xB800, 0) == hi;
    PokeByte(0xB800, 0, saved0);
    WriteRegister(kGraphicsIndex, kParadiseBank, 1);
    PokeByte(0xB800, 0, saved1);
    WriteRegister(kGraphicsIndex, kParadiseBank, 0);
    ok = ok && ok1 && ok0;
  }
  return ok;
}

bool ProbeParadise() {
  if (ReadRegister(kGraphicsIndex, kParadiseBank) != 0) return false;
  WriteRegister(kGraphicsIndex, kParadiseLock, kParadiseUnlock);  // stays written
  return ParadiseBankTest();
}

bool ProbeChipsTech() {
  Regs r;
  r.ax = 0x5F00;
  r.bx = 0;
  Int10(r);
  return r.al() == 0x5F;
}

// Tseng Labs: the ET4000 has CRTC 33h and, once the key (03h to 3BFh, A0h to 3D8h) is
// given, an 8-bit segment register at 3CDh; the ET3000 has CRTC 25h and 6 segment bits.
bool ProbeTseng() {
  if (TestRegisterBits(kCrtcIndex, kTsengEt4000Extension, 0x0F)) {
    PortOut(kHerculesConfig, kTsengKeyFirst);
    PortOut(kColourModeControl, kTsengKeySecond);
    return TestPortBits(kTsengSegment, 0xFF);
  }
  return TestRegisterBits(kCrtcIndex, kTsengEt3000Extension, 0x1F) &&
         TestPortBits(kTsengSegment, 0x3F);
}

bool ProbeAhead() {
  WriteRegister(kGraphicsIndex, kAheadEnable, kAheadEnableValue);
  const uint8_t v = PortIn(kGraphicsData);
  return v == 0x20 || v == 0x21;
}

bool ProbeOak() { return TestRegisterBits(kOakIndex, kOakProbeRegister, 0xFF); }

struct Probe {
  uint16_t flag;
  bool (*run)();
  bool stop;  // a success ends the probing
};

constexpr std::array<Probe, 14> kProbes{{
    {kFamilyVesa, ProbeVesa, false},
    {kFamilyAti, ProbeAti, true},
    {kFamilyEverex, ProbeEverex, false},
    {kFamilyCompaq, ProbeCompaq, true},
    {kFamilyNcr, ProbeNcr, true},
    {kFamilyTrident, ProbeTrident, true},
    {kFamilyVideoSeven, ProbeVideoSeven, true},
    {kFamilyGenoa, ProbeGenoa, true},
    {kFamilyCirrus, ProbeCirrus, true},
    {kFamilyParadise, ProbeParadise, true},
    {kFamilyChipsTech, ProbeChipsTech, true},
    {kFamilyTseng, ProbeTseng, true},
    {kFamilyAhead, ProbeAhead, true},
    {kFamilyOak, ProbeOak, true},
}};

enum class ModeCall : uint8_t { kNone, kVesa, kBios, kEverex, kVideoSeven };

struct ModeEntry {
  uint16_t flag;
  ModeCall call;
  uint16_t mode;
};

// The first flag set, in this order, decides how the 800 x 600 16-colour mode is set.
constexpr std::array<ModeEntry, 13> kModeTable{{
    {kFamilyVesa, ModeCall::kVesa, 0x006A},
    {kFamilyCompaq, ModeCall::kNone, 0},
    {kFamilyGenoa, ModeCall::kBios, 0x79},
    {kFamilyNcr, ModeCall::kBios, 0x58},
    {kFamilyOak, ModeCall::kBios, 0x52},
    {kFamilyAhead, ModeCall::kBios, 0x71},
    {kFamilyEverex, ModeCall::kEverex, 0x02},
    {kFamilyAti, ModeCall::kBios, 0x54},
    {kFamilyTrident, ModeCall::kBios, 0x5B},
    {kFamilyVideoSeven, ModeCall::kVideoSeven, 0x62},
    {kFamilyChipsTech, ModeCall::kBios, 0x70},
    {kFamilyParadise, ModeCall::kBios, 0x58},
    {kFamilyTseng, ModeCall::kBios, 0x29},
}};

}  // namespace

// The bits under the mask can be set and cleared; the port gets its value back either way.
bool TestPortBits(uint16_t port, uint8_t mask) {
  const uint8_t saved = PortIn(port);
  PortOut(port, mask);
  bool ok = (PortIn(port) & mask) == mask;
  if (ok) {
    PortOut(port, 0x00);
    ok = (PortIn(port) & mask) == 0;
  }
  PortOut(port, saved);
  return ok;
}

bool TestRegisterBits(uint16_t port, uint8_t index, uint8_t mask) {
  PortOut(port, index);
  return TestPortBits(static_cast<uint16_t>(port + 1), mask);
}

bool RunSvgaProbe(int order) { return kProbes.at(static_cast<size_t>(order - 1)).run(); }

void DetectSvgaFamily() {
  SvgaFamily() = 0;
  for (const Probe& probe : kProbes) {
    if (!probe.run()) continue;
    SvgaFamily() |= probe.flag;
    if (probe.stop) return;
  }
}

uint16_t SetSvgaMode() {
  DetectSvgaFamily();
  for (const ModeEntry& entry : kModeTable) {
    if (!(SvgaFamily() & entry.flag)) continue;
    Regs r;
    switch (entry.call) {
      case ModeCall::kNone:
        return 0;
      case ModeCall::kVesa:
        r.ax = 0x4F02;
        r.bx = entry.mode;
        break;
      case ModeCall::kBios:
        r.ax = entry.mode;  // AH=00h, AL=mode
        break;
      case ModeCall::kEverex:
        r.ax = 0x0070;
        r.set_bl(static_cast<uint8_t>(entry.mode));
        break;
      case ModeCall::kVideoSeven:
        r.ax = 0x6F05;
        r.set_bl(static_cast<uint8_t>(entry.mode));
        break;
    }
    Int10(r);
    return PeekByte(0x0040, 0x0049);
  }
  return 0;  // no family with the mode (none at all, or Cirrus Logic alone)
}

// Video refresh control: the display shows nothing while memory and palette stay intact.
void DisplayOff() {
  Regs r;
  r.ax = 0x1201;
  r.set_bl(0x36);
  Int10(r);
}

void DisplayOn() {
  Regs r;
  r.ax = 0x1200;
  r.set_bl(0x36);
  Int10(r);
}

void SetPaletteRegister(uint8_t index, uint8_t value) {
  Regs r;
  r.ax = 0x1000;
  r.set_bl(index);
  r.set_bh(value);
  Int10(r);
}

void SetDacRegister(uint16_t index, uint8_t red, uint8_t green, uint8_t blue) {
  Regs r;
  r.ax = 0x1010;
  r.bx = index;
  r.set_dh(red);
  r.set_ch(green);
  r.set_cl(blue);
  Int10(r);
}

}  // namespace picshow
