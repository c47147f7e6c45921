// The VGA's I/O ports and the indices of its register files, and the registers the Super
// VGA families add, by name: the emulated PC answers at them and the program reaches them.
//
// An indexed register file has an index port and a data port one above it:
//
//   sequencer            3C4h / 3C5h
//   graphics controller  3CEh / 3CFh
//   CRTC                 3D4h / 3D5h (colour), 3B4h / 3B5h (monochrome)
#pragma once

#include <cstdint>

namespace picshow {

// ---- Ports --------------------------------------------------------------------------------
inline constexpr uint16_t kSequencerIndex = 0x3C4;
inline constexpr uint16_t kSequencerData = 0x3C5;
inline constexpr uint16_t kGraphicsIndex = 0x3CE;
inline constexpr uint16_t kGraphicsData = 0x3CF;
inline constexpr uint16_t kCrtcIndex = 0x3D4;  // colour
inline constexpr uint16_t kCrtcData = 0x3D5;
inline constexpr uint16_t kMonoCrtcIndex = 0x3B4;
inline constexpr uint16_t kMonoCrtcData = 0x3B5;
inline constexpr uint16_t kMonoStatus = 0x3BA;      // bit 7 vertical retrace on the Hercules cards
inline constexpr uint16_t kHerculesConfig = 0x3BF;  // the first half of the Tseng Labs key
inline constexpr uint16_t kColourModeControl = 0x3D8;  // the second half of the Tseng Labs key
inline constexpr uint16_t kTsengSegment = 0x3CD;  // Tseng Labs: the 64 KiB segment in the window
inline constexpr uint16_t kOakIndex = 0x3DE;      // Oak: its own register file, data at 3DFh
inline constexpr uint16_t kOakData = 0x3DF;

// ---- Sequencer ----------------------------------------------------------------------------
inline constexpr uint8_t kSeqReset = 0x00;
inline constexpr uint8_t kSeqClockingMode = 0x01;
inline constexpr uint8_t kMapMask = 0x02;  // the planes a write reaches
inline constexpr uint8_t kCharacterMapSelect = 0x03;
inline constexpr uint8_t kMemoryMode = 0x04;
inline constexpr uint8_t kSeqLastStandard = kMemoryMode;

// ---- Graphics controller ------------------------------------------------------------------
inline constexpr uint8_t kSetReset = 0x00;
inline constexpr uint8_t kEnableSetReset = 0x01;
inline constexpr uint8_t kColourCompare = 0x02;
inline constexpr uint8_t kDataRotate = 0x03;     // kRotateCount, kLogicalFunction
inline constexpr uint8_t kReadMapSelect = 0x04;  // kReadMap
inline constexpr uint8_t kGraphicsMode = 0x05;   // kWriteMode
inline constexpr uint8_t kMiscellaneous = 0x06;
inline constexpr uint8_t kColourDontCare = 0x07;
inline constexpr uint8_t kBitMask = 0x08;
inline constexpr uint8_t kGraphicsLastStandard = kBitMask;

// ---- Fields of a register ----------------------------------------------------------------
// A field of an 8-bit register: `width` bits from bit `shift` up.
struct RegisterField {
  uint8_t shift;
  uint8_t width;

  constexpr uint8_t mask() const { return static_cast<uint8_t>(((1u << width) - 1u) << shift); }
  // The field's value in a register's value.
  constexpr uint8_t Of(uint8_t reg) const { return static_cast<uint8_t>((reg & mask()) >> shift); }
  // A register value with the field set to v (the other bits 0).
  constexpr uint8_t With(uint8_t v) const { return static_cast<uint8_t>((v << shift) & mask()); }
};

// Data Rotate (graphics 03h): how far write mode 0 rotates the processor's byte to the
// right, and how the result is combined with the latches.
inline constexpr RegisterField kRotateCount{0, 3};
inline constexpr RegisterField kLogicalFunction{3, 2};
enum class LogicalFunction : uint8_t { kReplace, kAnd, kOr, kXor };
// Read Map Select (graphics 04h): the plane a read in read mode 0 returns.
inline constexpr RegisterField kReadMap{0, 2};
// Graphics Mode (graphics 05h): the write mode.
inline constexpr RegisterField kWriteMode{0, 2};
// The Hercules status port (3BAh): the vertical retrace, and the card's identification.
inline constexpr RegisterField kHerculesRetrace{7, 1};
inline constexpr RegisterField kHerculesId{4, 3};

// ---- CRTC ---------------------------------------------------------------------------------
inline constexpr uint8_t kStartAddressHigh = 0x0C;
inline constexpr uint8_t kCursorLocationLow = 0x0F;
inline constexpr uint8_t kLightPenLast = 0x11;      // the 6845's registers end here
inline constexpr uint8_t kCrtcLastStandard = 0x18;  // line compare, the VGA's last

// ---- What the Super VGA families add ------------------------------------------------------
inline constexpr uint8_t kNcrExtensionLock = 0x05;         // sequencer: 01h unlocks 10h
inline constexpr uint8_t kNcrExtension = 0x10;             // sequencer
inline constexpr uint8_t kTridentVersion = 0x0B;           // sequencer, read-only
inline constexpr uint8_t kGenoaSequencerExtension = 0x06;  // sequencer
inline constexpr uint8_t kGenoaCrtcExtension = 0x2E;       // CRTC
inline constexpr uint8_t kCirrusExtensionEnable = 0x06;    // sequencer: the chip's code unlocks
inline constexpr uint8_t kCirrusIdentification = 0x1F;     // CRTC, read-only
inline constexpr uint8_t kParadiseBank = 0x09;             // graphics: 4 KiB bank in the window
inline constexpr uint8_t kParadiseLock = 0x0F;             // graphics: 05h unlocks 09h
inline constexpr uint8_t kParadiseUnlock = 0x05;
inline constexpr uint8_t kTsengEt4000Extension = 0x33;  // CRTC
inline constexpr uint8_t kTsengEt3000Extension = 0x25;  // CRTC
inline constexpr uint8_t kTsengKeyFirst = 0x03;         // to 3BFh
inline constexpr uint8_t kTsengKeySecond = 0xA0;        // then to 3D8h
inline constexpr uint8_t kAheadEnable = 0x0F;           // graphics: 20h reads back 20h or 21h
inline constexpr uint8_t kAheadEnableValue = 0x20;
inline constexpr uint8_t kOakProbeRegister = 0x11;  // Oak's register file

}  // namespace picshow
