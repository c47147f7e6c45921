#include "picshow/platform/svga_pc.h"

#include <algorithm>
#include <new>
#include <optional>
#include <stdexcept>

#include "picshow/platform/vga_registers.h"

namespace picshow {

// The register files behind the index/data port pairs.
enum class RegisterFile : uint8_t { kSequencer, kGraphics, kCrtc };

namespace {

// Linear addresses of the regions the PC gives a meaning to.
constexpr uint32_t kVgaWindow = 0xA0000;   // 64 KiB planar window
constexpr uint32_t kTextColour = 0xB8000;  // colour text buffer, 32 KiB
constexpr uint32_t kTextMono = 0xB0000;    // monochrome text buffer
constexpr uint32_t kVideoRom = 0xC0000;    // 32 KiB video BIOS
constexpr uint32_t kVideoRomEnd = 0xC8000;

// BIOS data area offsets (segment 0040h), and the keyboard buffer's slots as offsets in
// that segment: 16 slots of two bytes (character code, scan code) from 001Eh to 003Dh.
constexpr uint32_t kBdaKbdHead = 0x41A;  // the slot of the next key to read
constexpr uint32_t kBdaKbdTail = 0x41C;  // the slot the next key typed goes to
constexpr uint16_t kKbdFirstSlot = 0x1E;
constexpr uint16_t kKbdEnd = 0x3E;
constexpr uint16_t kKbdSlots = (kKbdEnd - kKbdFirstSlot) / 2;
constexpr uint32_t kBdaCrtcBase = 0x463;
constexpr uint32_t kInt33Vector = 0x33 * 4;

// How a register that a family adds answers.
enum class Answer : uint8_t {
  kAbsent,          // no register: reads FFh, ignores writes
  kStored,          // reads what was written (the bits under the write mask)
  kTridentVersion,  // reads the chip's version; ignores writes
  kCirrusEnable,    // a write of the chip's code reads back 1, any other value 0
  kCirrusId,        // reads the chip's code mixed with the start address high byte
                    // (CRTC 0Ch); ignores writes
  kAheadEnable,     // stored, but 20h reads back as 20h on the "A" chip, 21h on the "B"
};

// A register is writable only while another register of the same file holds a value.
struct Lock {
  uint8_t index = 0;
  uint8_t value = 0;
};

struct AddedRegister {
  RegisterFile file = RegisterFile::kSequencer;
  uint8_t index = 0;
  Answer answer = Answer::kAbsent;
  uint8_t write_mask = 0xFF;
  std::optional<Lock> lock{};
};

// The 64 KiB segment register at 3CDh.
enum class SegmentPort : uint8_t { kNone, kOpen, kKeyed /* after the Tseng Labs key */ };

}  // namespace

// What a Super VGA family adds to the VGA: its registers (with their locks), the mode
// number its BIOS gives the 800 x 600 16-colour mode (through INT 10h AH=00h), its own
// BIOS service, and its other ports and memory.
struct ChipFamily {
  Chip chip = Chip::kNone;
  uint8_t mode_800x600 = 0;  // 0: none, or set through a call of its own
  std::array<AddedRegister, 2> registers{};
  uint8_t bios_function = 0;  // INT 10h AH of the family's own service; 0 none
  SegmentPort segment = SegmentPort::kNone;
  bool own_register_file = false;   // an index/data pair at 3DEh/3DFh
  bool banked_text_window = false;  // B800h shows 256 KiB in 4 KiB banks (graphics 09h)
  bool ati_rom = false;             // " 761295520" at C000:0031 and "31" at C000:0040
};

namespace {

using enum RegisterFile;

// One entry per chip; the plain VGA's adds nothing.
constexpr std::array<ChipFamily, 14> kFamilies{{
    {Chip::kNone},
    {.chip = Chip::kAti, .mode_800x600 = 0x54, .ati_rom = true},
    {.chip = Chip::kCompaq, .bios_function = 0xBF},
    {.chip = Chip::kNcr,
     .mode_800x600 = 0x58,
     .registers = {{{kSequencer, kNcrExtensionLock, Answer::kStored},
                    {kSequencer, kNcrExtension, Answer::kStored, 0xFF,
                     Lock{kNcrExtensionLock, 0x01}}}}},
    {.chip = Chip::kTrident,
     .mode_800x600 = 0x5B,
     .registers = {{{kSequencer, kTridentVersion, Answer::kTridentVersion}}}},
    {.chip = Chip::kVideoSeven, .bios_function = 0x6F},
    {.chip = Chip::kGenoa,
     .mode_800x600 = 0x79,
     .registers = {{{kSequencer, kGenoaSequencerExtension, Answer::kStored},
                    {kCrtc, kGenoaCrtcExtension, Answer::kStored}}}},
    {.chip = Chip::kCirrus,
     .registers = {{{kSequencer, kCirrusExtensionEnable, Answer::kCirrusEnable},
                    {kCrtc, kCirrusIdentification, Answer::kCirrusId}}}},
    {.chip = Chip::kParadise,
     .mode_800x600 = 0x58,
     .registers = {{{kGraphics, kParadiseLock, Answer::kStored, 0x07},
                    {kGraphics, kParadiseBank, Answer::kStored, 0x7F,
                     Lock{kParadiseLock, kParadiseUnlock}}}},
     .banked_text_window = true},
    {.chip = Chip::kChipsTech, .mode_800x600 = 0x70, .bios_function = 0x5F},
    {.chip = Chip::kTsengEt4000,
     .mode_800x600 = 0x29,
     .registers = {{{kCrtc, kTsengEt4000Extension, Answer::kStored, 0x0F}}},
     .segment = SegmentPort::kKeyed},
    {.chip = Chip::kTsengEt3000,
     .mode_800x600 = 0x29,
     .registers = {{{kCrtc, kTsengEt3000Extension, Answer::kStored}}},
     .segment = SegmentPort::kOpen},
    {.chip = Chip::kAhead,
     .mode_800x600 = 0x71,
     .registers = {{{kGraphics, kAheadEnable, Answer::kAheadEnable}}}},
    {.chip = Chip::kOak, .mode_800x600 = 0x52, .own_register_file = true},
}};

const ChipFamily& FamilyOf(Chip chip) {
  for (const ChipFamily& f : kFamilies)
    if (f.chip == chip) return f;
  throw std::logic_error("a chip with no entry in the family table");
}

// The register a family adds at this index of this file, if any.
const AddedRegister* Added(const ChipFamily& family, RegisterFile file, uint8_t index) {
  for (const AddedRegister& r : family.registers)
    if (r.answer != Answer::kAbsent && r.file == file && r.index == index) return &r;
  return nullptr;
}

uint8_t LastStandard(RegisterFile file) {
  switch (file) {
    case kSequencer:
      return kSeqLastStandard;
    case kGraphics:
      return kGraphicsLastStandard;
    case kCrtc:
      return kCrtcLastStandard;
  }
  return 0;
}

constexpr uint8_t kVesaMode800x600 = 0x6A;
constexpr uint8_t kVideoSevenMode = 0x62;
constexpr uint8_t kEverexMode = 0x02;
constexpr uint8_t kEverexModeByte = 0x70;  // what the Everex BIOS records at 0040:0049

bool IsStandardVgaMode(uint8_t m) { return m <= 0x07 || (m >= 0x0D && m <= 0x13); }

}  // namespace

PcModel SvgaModel(Chip chip) {
  PcModel m;
  m.chip = chip;
  return m;
}

PcModel PlainVga() { return PcModel{}; }

SvgaPc::SvgaPc(const PcModel& model, Host* host)
    : model_(model),
      family_(FamilyOf(model.chip)),
      host_(host),
      ram_(static_cast<uint8_t*>(std::calloc(size_t{1} << 20, 1))) {
  if (!ram_) throw std::bad_alloc();
  if (family_.banked_text_window) banked_vram_.assign(256 * 1024, 0);
  ram_[kBdaMode] = model_.initial_mode;
  SetRamWord(kBdaCrtcBase, model_.crtc_base);
  SetRamWord(kBdaKbdHead, kKbdFirstSlot);
  SetRamWord(kBdaKbdTail, kKbdFirstSlot);
  if (model_.mouse != Mouse::kNoDriver) {  // the driver's entry point, F000:1234 say
    ram_[kInt33Vector] = 0x34;
    ram_[kInt33Vector + 1] = 0x12;
    ram_[kInt33Vector + 2] = 0x00;
    ram_[kInt33Vector + 3] = 0xF0;
  }
  // The video BIOS: ROM signature, and the identification text every board puts near
  // the start; ATI's carries "31" at offset 40h.
  if (model_.vga) {
    ram_[kVideoRom] = 0x55;
    ram_[kVideoRom + 1] = 0xAA;
    ram_[kVideoRom + 2] = 0x40;
    const char* text = family_.ati_rom ? " 761295520" : "VGA BIOS  ";
    std::copy(text, text + 10, ram_.get() + kVideoRom + 0x31);
    if (family_.ati_rom) {
      ram_[kVideoRom + 0x40] = '3';
      ram_[kVideoRom + 0x41] = '1';
    }
  } else {
    std::fill(ram_.get() + kVideoRom, ram_.get() + kVideoRomEnd, uint8_t{0xFF});
  }
  sequencer[kMapMask] = 0x0F;
  graphics[kBitMask] = 0xFF;
  graphics[kColourDontCare] = 0x0F;
  crtc[kStartAddressHigh] = 0x00;
  SetMode(model_.initial_mode, VideoMemory::kClear);
}

// ---- Memory -----------------------------------------------------------------------------

uint8_t* SvgaPc::MemoryAt(uint32_t linear, Access access) {
  linear &= 0xFFFFF;  // the address line A20 is off: addresses wrap at 1 MiB
  if (family_.banked_text_window && linear >= kTextColour && linear < kTextColour + 0x8000) {
    // The Paradise chip maps this part of the window through its bank register
    // (graphics controller 09h), in 4 KiB steps.
    const uint32_t bank = graphics[kParadiseBank];
    return &banked_vram_[(linear - kTextColour + bank * 4096) % banked_vram_.size()];
  }
  if (access == Access::kWrite && linear >= kVideoRom && linear < kVideoRomEnd)
    return nullptr;  // ROM
  return &ram_[linear];
}

uint8_t SvgaPc::ReadByte(uint16_t seg, uint16_t off) {
  const uint32_t linear = ((uint32_t{seg} << 4) + off) & 0xFFFFF;
  if (model_.vga && linear >= kVgaWindow && linear < kVgaWindow + kPlaneSize)
    return ReadPlanar(linear - kVgaWindow);
  return *MemoryAt(linear, Access::kRead);
}

void SvgaPc::WriteByte(uint16_t seg, uint16_t off, uint8_t v) {
  const uint32_t linear = ((uint32_t{seg} << 4) + off) & 0xFFFFF;
  if (model_.vga && linear >= kVgaWindow && linear < kVgaWindow + kPlaneSize)
    return WritePlanar(linear - kVgaWindow, v);
  if (uint8_t* p = MemoryAt(linear, Access::kWrite)) *p = v;
}

uint16_t SvgaPc::ReadWord(uint16_t seg, uint16_t off) {
  const uint8_t low = ReadByte(seg, off);
  const uint8_t high = ReadByte(seg, static_cast<uint16_t>(off + 1));
  return static_cast<uint16_t>(low | high << 8);
}

void SvgaPc::WriteWord(uint16_t seg, uint16_t off, uint16_t v) {
  WriteByte(seg, off, static_cast<uint8_t>(v));
  WriteByte(seg, static_cast<uint16_t>(off + 1), static_cast<uint8_t>(v >> 8));
}

// A read fills the four latches and returns the plane that Read Map Select (GC 04h)
// names (read mode 0).
uint8_t SvgaPc::ReadPlanar(uint32_t offset) {
  for (int i = 0; i < 4; ++i) latches_[i] = planes[i][offset];
  return latches_[kReadMap.Of(graphics[kReadMapSelect])];
}

// Write mode 0: the byte is rotated (GC 03h bits 0-2), replaced by the Set/Reset value in
// the planes that Enable Set/Reset (GC 01h) names, combined with the latch by the logical
// function (GC 03h bits 3-4), and merged with the latch under the Bit Mask (GC 08h); the
// planes that the Map Mask (sequencer 02h) enables take the result. The other write modes
// are not used by the program and behave as mode 0 here.
void SvgaPc::WritePlanar(uint32_t offset, uint8_t v) {
  const uint8_t map_mask = sequencer[kMapMask];
  const uint8_t enable_set_reset = graphics[kEnableSetReset];
  const uint8_t data_rotate = graphics[kDataRotate];
  const uint8_t bit_mask = graphics[kBitMask];
  if (enable_set_reset == 0 && data_rotate == 0 && bit_mask == 0xFF) {
    // The common set-up: the byte goes unchanged to every enabled plane.
    for (int i = 0; i < 4; ++i)
      if (map_mask & (1 << i)) planes[i][offset] = v;
    return;
  }
  const unsigned rot = kRotateCount.Of(data_rotate);
  const uint8_t data = static_cast<uint8_t>((v >> rot) | (v << ((8 - rot) & 7)));
  const auto function = static_cast<LogicalFunction>(kLogicalFunction.Of(data_rotate));
  for (int i = 0; i < 4; ++i) {
    if (!(map_mask & (1 << i))) continue;
    uint8_t value =
        (enable_set_reset & (1 << i)) ? ((graphics[kSetReset] & (1 << i)) ? 0xFF : 0x00) : data;
    switch (function) {
      case LogicalFunction::kReplace:
        break;
      case LogicalFunction::kAnd:
        value &= latches_[i];
        break;
      case LogicalFunction::kOr:
        value |= latches_[i];
        break;
      case LogicalFunction::kXor:
        value ^= latches_[i];
        break;
    }
    planes[i][offset] =
        static_cast<uint8_t>((value & bit_mask) | (latches_[i] & static_cast<uint8_t>(~bit_mask)));
  }
}

uint8_t SvgaPc::Pixel(int x, int row) const {
  const size_t off = static_cast<size_t>(row) * 100 + static_cast<size_t>(x / 8);
  if (off >= kPlaneSize) return 0;
  const int bit = 7 - x % 8;
  uint8_t colour = 0;
  for (int i = 0; i < 4; ++i) colour |= static_cast<uint8_t>(((planes[i][off] >> bit) & 1) << i);
  return colour;
}

// ---- Registers --------------------------------------------------------------------------

std::array<uint8_t, 256>& SvgaPc::File(RegisterFile file) {
  switch (file) {
    case kSequencer:
      return sequencer;
    case kGraphics:
      return graphics;
    case kCrtc:
      return crtc;
  }
  return crtc;
}

// A register that the adapter does not have reads FFh (nothing drives the bus) and
// ignores writes.
uint8_t SvgaPc::ReadIndexed(RegisterFile file, uint8_t index) {
  std::array<uint8_t, 256>& regs = File(file);
  if (index <= LastStandard(file)) return regs[index];
  const AddedRegister* added = Added(family_, file, index);
  if (!added) return 0xFF;
  switch (added->answer) {
    case Answer::kAbsent:
      return 0xFF;
    case Answer::kStored:
    case Answer::kCirrusEnable:
      return regs[index];
    case Answer::kTridentVersion:
      return model_.trident_version;
    case Answer::kCirrusId:
      return static_cast<uint8_t>(model_.cirrus_id ^ crtc[kStartAddressHigh]);
    case Answer::kAheadEnable:
      return regs[index] == kAheadEnableValue
                 ? static_cast<uint8_t>(kAheadEnableValue | (model_.ahead_b ? 1 : 0))
                 : regs[index];
  }
  return 0xFF;
}

void SvgaPc::WriteIndexed(RegisterFile file, uint8_t index, uint8_t v) {
  std::array<uint8_t, 256>& regs = File(file);
  if (index <= LastStandard(file)) {
    regs[index] = v;
    return;
  }
  const AddedRegister* added = Added(family_, file, index);
  if (!added) return;
  if (added->lock && regs[added->lock->index] != added->lock->value) return;
  switch (added->answer) {
    case Answer::kAbsent:
    case Answer::kTridentVersion:
    case Answer::kCirrusId:
      return;
    case Answer::kStored:
    case Answer::kAheadEnable:
      regs[index] = v & added->write_mask;
      return;
    case Answer::kCirrusEnable:
      regs[index] = v == model_.cirrus_id ? 1 : 0;
      return;
  }
}

bool SvgaPc::SegmentPortOpen() const {
  return family_.segment == SegmentPort::kOpen ||
         (family_.segment == SegmentPort::kKeyed && tseng_key_step_ == 2);
}

uint8_t SvgaPc::In(uint16_t port) {
  switch (port) {
    case kSequencerIndex:
      return sequencer_index_;
    case kSequencerData:
      return model_.vga ? ReadIndexed(kSequencer, sequencer_index_) : 0xFF;
    case kGraphicsIndex:
      return graphics_index_;
    case kGraphicsData:
      return model_.vga ? ReadIndexed(kGraphics, graphics_index_) : 0xFF;
    case kCrtcIndex:
      return model_.colour_crtc ? crtc_index_ : 0xFF;
    case kCrtcData:
      if (!model_.colour_crtc) return 0xFF;
      if (!model_.vga) return crtc_index_ <= kLightPenLast ? crtc[crtc_index_] : 0xFF;  // a 6845
      return ReadIndexed(kCrtc, crtc_index_);
    case kMonoCrtcIndex:
      return model_.mono != MonoCard::kNone ? mono_crtc_index_ : 0xFF;
    case kMonoCrtcData:
      return model_.mono != MonoCard::kNone && mono_crtc_index_ <= kLightPenLast
                 ? mono_crtc_[mono_crtc_index_]
                 : 0xFF;
    case kMonoStatus: {
      if (model_.mono == MonoCard::kNone) return 0xFF;
      ++status_reads_;
      if (model_.mono == MonoCard::kMda) return 0x00;  // bit 7 never changes on an MDA
      // Hercules: the vertical retrace comes and goes as the program polls.
      const uint8_t in_retrace = ((status_reads_ / 64) & 1) ? 0 : 1;
      return static_cast<uint8_t>(kHerculesRetrace.With(in_retrace) |
                                  (model_.hercules_id & kHerculesId.mask()));
    }
    case kTsengSegment:
      return SegmentPortOpen() ? tseng_segment_ : 0xFF;
    case kOakIndex:
      return family_.own_register_file ? oak_index_ : 0xFF;
    case kOakData:
      return family_.own_register_file ? oak_regs_[oak_index_] : 0xFF;
    default:
      return 0xFF;
  }
}

void SvgaPc::Out(uint16_t port, uint8_t v) {
  if (port_write_monitor) port_write_monitor(port, v);
  switch (port) {
    case kSequencerIndex:
      sequencer_index_ = v;
      return;
    case kSequencerData:
      if (model_.vga) WriteIndexed(kSequencer, sequencer_index_, v);
      return;
    case kGraphicsIndex:
      graphics_index_ = v;
      return;
    case kGraphicsData:
      if (model_.vga) WriteIndexed(kGraphics, graphics_index_, v);
      return;
    case kCrtcIndex:
      if (model_.colour_crtc) crtc_index_ = v;
      return;
    case kCrtcData:
      if (!model_.colour_crtc) return;
      if (!model_.vga) {
        if (crtc_index_ <= kLightPenLast) crtc[crtc_index_] = v;
        return;
      }
      WriteIndexed(kCrtc, crtc_index_, v);
      return;
    case kMonoCrtcIndex:
      if (model_.mono != MonoCard::kNone) mono_crtc_index_ = v;
      return;
    case kMonoCrtcData:
      if (model_.mono != MonoCard::kNone && mono_crtc_index_ <= kLightPenLast)
        mono_crtc_[mono_crtc_index_] = v;
      return;
    // The Tseng Labs key: 03h to 3BFh, then A0h to 3D8h, opens the ET4000's extensions.
    case kHerculesConfig:
      tseng_key_step_ = v == kTsengKeyFirst ? 1 : 0;
      return;
    case kColourModeControl:
      tseng_key_step_ = (tseng_key_step_ >= 1 && v == kTsengKeySecond) ? 2 : 0;
      return;
    case kTsengSegment:
      if (SegmentPortOpen()) tseng_segment_ = v;
      return;
    case kOakIndex:
      if (family_.own_register_file) oak_index_ = v;
      return;
    case kOakData:
      if (family_.own_register_file) oak_regs_[oak_index_] = v;
      return;
    default:
      return;
  }
}

// ---- Video BIOS -------------------------------------------------------------------------

void SvgaPc::ClearVideo() {
  for (auto& plane : planes) plane.fill(0);
  for (uint32_t i = 0; i < 0x8000; i += 2) {
    ram_[kTextColour + i] = ram_[kTextMono + i] = 0x20;
    ram_[kTextColour + i + 1] = ram_[kTextMono + i + 1] = 0x07;
  }
}

// Sets a mode the adapter knows; returns false (and changes nothing) otherwise, as a BIOS
// does with a mode number it has no table for. The 16-colour modes load the default
// attribute palette and the 64 default DAC colours.
bool SvgaPc::SetMode(uint8_t mode, VideoMemory memory) {
  bool known;
  if (!model_.vga) {
    known = (mode == 7 && model_.mono != MonoCard::kNone) || (mode <= 6 && model_.colour_crtc);
  } else {
    known = IsStandardVgaMode(mode);
    if (!known && family_.mode_800x600 != 0 && mode == family_.mode_800x600)
      return Set800x600(mode, memory);
  }
  if (!known) return false;
  ram_[kBdaMode] = mode;
  planar_800x600 = false;
  if (memory == VideoMemory::kClear) ClearVideo();
  attribute_palette = vga::kDefaultAttributePalette;
  std::copy(vga::kDefaultDac.begin(), vga::kDefaultDac.end(), dac.begin());
  refresh_on = true;
  return true;
}

// Every family's BIOS sets the 800 x 600 16-colour mode as the VGA's 640 x 480 16-colour
// mode (12h) with its own timing and 100 bytes a line, and records its own number for it
// in the BIOS data area.
bool SvgaPc::Set800x600(uint8_t mode_byte, VideoMemory memory) {
  if (!SetMode(0x12, memory)) return false;
  ram_[kBdaMode] = mode_byte;
  planar_800x600 = true;
  return true;
}

void SvgaPc::Int10(Regs& r) {
  if (video_call_monitor) video_call_monitor(VideoCall{r.ax, r.bx, r.cx, r.dx});
  switch (r.ah()) {
    case 0x00:
      if (model_.everex_bios && (r.al() & 0x7F) == 0x70) {
        // Everex extended mode set: AL=70h, BL the Everex mode number.
        if (r.bl() == kEverexMode) Set800x600(kEverexModeByte, MemoryBit(r.al() & 0x80));
        return;
      }
      SetMode(r.al() & 0x7F, MemoryBit(r.al() & 0x80));
      return;
    case 0x0F:
      r.set_al(ram_[kBdaMode]);
      r.set_ah(planar_800x600 ? 100 : (ram_[kBdaMode] <= 1 ? 40 : 80));
      r.set_bh(0);
      return;
    case 0x10:
      if (!model_.vga) return;
      if (r.al() == 0x00 && r.bl() < 16) attribute_palette[r.bl()] = r.bh() & 0x3F;
      if (r.al() == 0x10) {
        const size_t i = (r.bx & 0xFF) * 3u;
        dac[i] = r.dh() & 0x3F;
        dac[i + 1] = r.ch() & 0x3F;
        dac[i + 2] = r.cl() & 0x3F;
      }
      return;
    case 0x12:
      if (r.bl() == 0x10 && model_.ega_switches) {
        r.set_bh(0);  // colour
        r.set_bl(3);  // 256 KiB
        r.set_ch(0);  // feature bits
        r.set_cl(*model_.ega_switches);
      } else if (r.bl() == 0x36 && model_.vga) {
        refresh_on = r.al() == 0x00;
        r.set_al(0x12);
      }
      return;
    case 0x1A:
      if (r.al() == 0x00 && model_.display_combination) {
        r.set_al(0x1A);
        r.set_bl((*model_.display_combination)[0]);
        r.set_bh((*model_.display_combination)[1]);
      }
      return;
    case 0x4F:
      if (!model_.vesa_bios) return;
      if (r.al() == 0x00) {
        // The information block: signature, version 1.2, the rest left zero.
        static constexpr uint8_t kHead[] = {'V', 'E', 'S', 'A', 0x02, 0x01};
        for (uint16_t i = 0; i < 256; ++i)
          WriteByte(r.es, static_cast<uint16_t>(r.di + i), i < sizeof kHead ? kHead[i] : 0);
        r.ax = 0x004F;
      } else if (r.al() == 0x02) {
        const bool ok = (r.bx & 0x3FFF) == kVesaMode800x600 && model_.vga &&
                        Set800x600(kVesaMode800x600, MemoryBit(r.bx & 0x8000));
        r.ax = ok ? 0x004F : 0x014F;
      }
      return;
    case 0x6F:  // Video Seven extensions
      if (family_.bios_function != 0x6F) return;
      if (r.al() == 0x00) r.bx = 0x5637;  // "V7"
      if (r.al() == 0x05 && r.bl() == kVideoSevenMode)
        Set800x600(kVideoSevenMode, VideoMemory::kClear);
      return;
    case 0x70:  // Everex: identify
      if (model_.everex_bios && r.al() == 0x00) {
        r.set_al(0x70);
        r.cx = 0x6780;  // board code
      }
      return;
    case 0x5F:  // Chips and Technologies: identify
      if (family_.bios_function == 0x5F && r.al() == 0x00) {
        r.set_al(0x5F);
        r.set_bl(0x10);  // chip version
      }
      return;
    case 0xBF:  // Compaq: environment; AX stays, CL bit 6 reports the advanced VGA
      if (family_.bios_function == 0xBF && r.al() == 0x03) r.set_cl(0x40 | 0x03);
      return;
    default:
      return;  // an unknown function returns the registers unchanged
  }
}

// ---- Keyboard ---------------------------------------------------------------------------

uint16_t SvgaPc::RamWord(uint32_t linear) const {
  return static_cast<uint16_t>(ram_[linear] | ram_[linear + 1] << 8);
}

void SvgaPc::SetRamWord(uint32_t linear, uint16_t v) {
  ram_[linear] = static_cast<uint8_t>(v);
  ram_[linear + 1] = static_cast<uint8_t>(v >> 8);
}

// The slot after this one, back to the first after the last.
uint16_t SvgaPc::NextKbdSlot(uint16_t slot) {
  const uint16_t next = static_cast<uint16_t>(slot + 2);
  return next >= kKbdEnd ? kKbdFirstSlot : next;
}

// A head or tail that a program moved outside the buffer leaves the BIOS with no key to
// give and no room to take one.
bool SvgaPc::IsKbdSlot(uint16_t slot) { return slot >= kKbdFirstSlot && slot < kKbdEnd; }

void SvgaPc::PushKey(uint8_t ch, uint8_t scan) {
  const uint16_t tail = RamWord(kBdaKbdTail);
  const uint16_t next = NextKbdSlot(tail);
  if (next == RamWord(kBdaKbdHead) || !IsKbdSlot(tail)) return;  // full: the BIOS beeps
  ram_[kBda + tail] = ch;
  ram_[kBda + tail + 1] = scan;
  SetRamWord(kBdaKbdTail, next);
}

size_t SvgaPc::KeysWaiting() {
  const int n = (RamWord(kBdaKbdTail) - RamWord(kBdaKbdHead)) / 2;
  return static_cast<size_t>(n < 0 ? n + kKbdSlots : n);
}

void SvgaPc::Int16(Regs& r) {
  const uint8_t fn = r.ah() & 0xEF;  // 10h/11h, the enhanced forms, as 00h/01h
  if (fn != 0x00 && fn != 0x01) return;
  for (;;) {
    const uint16_t head = RamWord(kBdaKbdHead);
    if (head == RamWord(kBdaKbdTail) || !IsKbdSlot(head)) {
      // A poll that finds nothing, right after a mouse read that found a button down,
      // is not idle: the program is about to act on the button.
      if (fn == 0x01 && buttons_seen_) {
        buttons_seen_ = false;
        r.zf = true;
        return;
      }
      Idle();
      if (fn == 0x01) {
        r.zf = true;
        return;
      }
      continue;
    }
    r.ax = RamWord(kBda + head);
    r.zf = false;
    if (fn == 0x00) SetRamWord(kBdaKbdHead, NextKbdSlot(head));
    return;
  }
}

// ---- Mouse driver -----------------------------------------------------------------------

void SvgaPc::SetMouse(uint16_t buttons, uint16_t x, uint16_t y) {
  mouse_buttons_ = buttons;
  mouse_x_ = x;
  mouse_y_ = y;
}

void SvgaPc::Int33(Regs& r) {
  if ((ram_[kInt33Vector + 2] | ram_[kInt33Vector + 3]) == 0)
    throw std::logic_error("INT 33h called through an empty vector");
  switch (r.ax) {
    case 0x0000:
      mouse_pointer_level_ = -1;  // the reset hides the pointer
      if (model_.mouse == Mouse::kPresent) {
        r.ax = 0xFFFF;
        r.bx = 2;
      } else {
        r.ax = 0;
      }
      return;
    case 0x0001:
      ++mouse_pointer_level_;
      return;
    case 0x0002:
      --mouse_pointer_level_;
      return;
    case 0x0003:
      if (model_.mouse != Mouse::kPresent) return;
      r.bx = mouse_buttons_;
      buttons_seen_ = (mouse_buttons_ & 7) != 0;
      r.cx = mouse_x_;
      r.dx = mouse_y_;
      return;
    default:
      return;
  }
}

// ---- Time and the input script ----------------------------------------------------------

void SvgaPc::ScheduleKey(uint64_t at_ms, uint8_t ch, uint8_t scan) {
  Schedule({at_ms, true, ch, scan, 0, 0, 0});
}

void SvgaPc::ScheduleMouse(uint64_t at_ms, uint16_t buttons, uint16_t x, uint16_t y) {
  Schedule({at_ms, false, 0, 0, buttons, x, y});
}

// Events at the same time keep the order in which they were scheduled.
void SvgaPc::Schedule(const Event& e) {
  script_.insert(std::upper_bound(script_.begin(), script_.end(), e,
                                  [](const Event& a, const Event& b) { return a.at_ms < b.at_ms; }),
                 e);
  Deliver();
}

void SvgaPc::EnableInterrupts() {
  interrupts_enabled_ = true;
  Deliver();
}

// The keyboard and mouse interrupts deliver what has arrived, while interrupts are enabled.
void SvgaPc::Deliver() {
  while (interrupts_enabled_ && !script_.empty() && script_.front().at_ms <= now_ms_) {
    const Event e = script_.front();
    script_.pop_front();
    if (e.key)
      PushKey(e.ch, e.scan);
    else
      SetMouse(e.buttons, e.x, e.y);
  }
}

void SvgaPc::Idle() {
  if (host_) return host_->Idle(*this);
  if (script_.empty()) {
    input_exhausted_ = true;
    throw ProgramExit{0};
  }
  now_ms_ = std::max(now_ms_, script_.front().at_ms);
  Deliver();
}

}  // namespace picshow
