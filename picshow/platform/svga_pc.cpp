#include "picshow/platform/svga_pc.h"

#include <algorithm>
#include <stdexcept>

namespace picshow {
namespace {

// Linear addresses of the regions the PC gives a meaning to.
constexpr uint32_t kVgaWindow = 0xA0000;   // 64 KiB planar window
constexpr uint32_t kTextColour = 0xB8000;  // colour text buffer, 32 KiB
constexpr uint32_t kTextMono = 0xB0000;    // monochrome text buffer
constexpr uint32_t kVideoRom = 0xC0000;    // 32 KiB video BIOS
constexpr uint32_t kVideoRomEnd = 0xC8000;

// BIOS data area offsets (segment 0040h) and the keyboard buffer's slots.
constexpr uint32_t kBdaKbdHead = 0x41A;
constexpr uint32_t kBdaKbdTail = 0x41C;
constexpr uint16_t kKbdFirstSlot = 0x1E;
constexpr uint16_t kKbdEnd = 0x3E;
constexpr uint32_t kBdaMode = 0x449;
constexpr uint32_t kBdaCrtcBase = 0x463;
constexpr uint32_t kInt33Vector = 0x33 * 4;

// Register sets behind the index/data port pairs.
enum RegSet : uint8_t { kSeq, kGc, kCrtc };

// The Super VGA modes a chip's own BIOS sets through INT 10h AH=00h: 800 x 600, 16 colours.
uint8_t ChipMode(Chip chip) {
  switch (chip) {
    case Chip::kAti: return 0x54;
    case Chip::kNcr: return 0x58;
    case Chip::kTrident: return 0x5B;
    case Chip::kGenoa: return 0x79;
    case Chip::kParadise: return 0x58;
    case Chip::kChipsTech: return 0x70;
    case Chip::kTsengEt4000:
    case Chip::kTsengEt3000: return 0x29;
    case Chip::kAhead: return 0x71;
    case Chip::kOak: return 0x52;
    default: return 0;  // no 800 x 600 16-colour mode, or set through a call of its own
  }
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
    : model_(model), host_(host), ram_(1u << 20, 0) {
  if (model_.chip == Chip::kParadise) paradise_vram_.assign(256 * 1024, 0);
  ram_[kBdaMode] = model_.initial_mode;
  ram_[kBdaCrtcBase] = static_cast<uint8_t>(model_.crtc_base);
  ram_[kBdaCrtcBase + 1] = static_cast<uint8_t>(model_.crtc_base >> 8);
  ram_[kBdaKbdHead] = ram_[kBdaKbdTail] = kKbdFirstSlot;
  if (model_.mouse != Mouse::kNoDriver) {  // the driver's entry point, F000:1234 say
    ram_[kInt33Vector] = 0x34;
    ram_[kInt33Vector + 1] = 0x12;
    ram_[kInt33Vector + 2] = 0x00;
    ram_[kInt33Vector + 3] = 0xF0;
  }
  // The video BIOS: ROM signature, and the identification text every board puts near
  // the start; ATI's carries "31" at offset 40h.
  if (model_.vga) {
    std::fill(ram_.begin() + kVideoRom, ram_.begin() + kVideoRomEnd, uint8_t{0});
    ram_[kVideoRom] = 0x55;
    ram_[kVideoRom + 1] = 0xAA;
    ram_[kVideoRom + 2] = 0x40;
    const char* text = model_.chip == Chip::kAti ? " 761295520" : "VGA BIOS  ";
    std::copy(text, text + 10, ram_.begin() + kVideoRom + 0x31);
    if (model_.chip == Chip::kAti) {
      ram_[kVideoRom + 0x40] = '3';
      ram_[kVideoRom + 0x41] = '1';
    }
  } else {
    std::fill(ram_.begin() + kVideoRom, ram_.begin() + kVideoRomEnd, uint8_t{0xFF});
  }
  sequencer[2] = 0x0F;
  graphics[8] = 0xFF;
  graphics[7] = 0x0F;
  crtc[0x0C] = 0x00;
  SetMode(model_.initial_mode, true);
  video_calls.clear();
}

// ---- Memory -----------------------------------------------------------------------------

uint8_t* SvgaPc::MemoryAt(uint32_t linear, bool for_write) {
  linear &= 0xFFFFF;  // the address line A20 is off: addresses wrap at 1 MiB
  if (model_.chip == Chip::kParadise && linear >= kTextColour && linear < kTextColour + 0x8000) {
    // The Paradise chip maps this part of the window through its bank register
    // (graphics controller 09h), in 4 KiB steps.
    const uint32_t bank = graphics[0x09];
    return &paradise_vram_[(linear - kTextColour + bank * 4096) % paradise_vram_.size()];
  }
  if (for_write && linear >= kVideoRom && linear < kVideoRomEnd) return nullptr;  // ROM
  return &ram_[linear];
}

uint8_t SvgaPc::ReadByte(uint16_t seg, uint16_t off) {
  const uint32_t linear = ((uint32_t{seg} << 4) + off) & 0xFFFFF;
  if (model_.vga && linear >= kVgaWindow && linear < kVgaWindow + kPlaneSize)
    return ReadPlanar(linear - kVgaWindow);
  return *MemoryAt(linear, false);
}

void SvgaPc::WriteByte(uint16_t seg, uint16_t off, uint8_t v) {
  const uint32_t linear = ((uint32_t{seg} << 4) + off) & 0xFFFFF;
  if (model_.vga && linear >= kVgaWindow && linear < kVgaWindow + kPlaneSize)
    return WritePlanar(linear - kVgaWindow, v);
  if (uint8_t* p = MemoryAt(linear, true)) *p = v;
}

uint16_t SvgaPc::ReadWord(uint16_t seg, uint16_t off) {
  return static_cast<uint16_t>(ReadByte(seg, off) |
                               ReadByte(seg, static_cast<uint16_t>(off + 1)) << 8);
}

void SvgaPc::WriteWord(uint16_t seg, uint16_t off, uint16_t v) {
  WriteByte(seg, off, static_cast<uint8_t>(v));
  WriteByte(seg, static_cast<uint16_t>(off + 1), static_cast<uint8_t>(v >> 8));
}

// A read fills the four latches and returns the plane that Read Map Select (GC 04h)
// names (read mode 0).
uint8_t SvgaPc::ReadPlanar(uint32_t offset) {
  for (int i = 0; i < 4; ++i) latches_[i] = planes[i][offset];
  return latches_[graphics[4] & 3];
}

// Write mode 0: the byte is rotated (GC 03h bits 0-2), replaced by the Set/Reset value in
// the planes that Enable Set/Reset (GC 01h) names, combined with the latch by the logical
// function (GC 03h bits 3-4), and merged with the latch under the Bit Mask (GC 08h); the
// planes that the Map Mask (sequencer 02h) enables take the result. The other write modes
// are not used by the program and behave as mode 0 here.
void SvgaPc::WritePlanar(uint32_t offset, uint8_t v) {
  const uint8_t map_mask = sequencer[2];
  if (graphics[1] == 0 && graphics[3] == 0 && graphics[8] == 0xFF) {
    // The common set-up: the byte goes unchanged to every enabled plane.
    for (int i = 0; i < 4; ++i)
      if (map_mask & (1 << i)) planes[i][offset] = v;
    return;
  }
  const unsigned rot = graphics[3] & 7;
  const uint8_t data = static_cast<uint8_t>((v >> rot) | (v << ((8 - rot) & 7)));
  const uint8_t bit_mask = graphics[8];
  const unsigned func = (graphics[3] >> 3) & 3;
  for (int i = 0; i < 4; ++i) {
    if (!(map_mask & (1 << i))) continue;
    uint8_t value = (graphics[1] & (1 << i)) ? ((graphics[0] & (1 << i)) ? 0xFF : 0x00) : data;
    switch (func) {
      case 1: value &= latches_[i]; break;
      case 2: value |= latches_[i]; break;
      case 3: value ^= latches_[i]; break;
      default: break;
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

// A register that the adapter does not have reads FFh (nothing drives the bus) and
// ignores writes.
uint8_t SvgaPc::ReadIndexed(uint8_t set, uint8_t index) {
  const Chip chip = model_.chip;
  switch (set) {
    case kSeq:
      if (index <= 4) return sequencer[index];
      if (chip == Chip::kNcr && (index == 0x05 || index == 0x10)) return sequencer[index];
      if (chip == Chip::kTrident && index == 0x0B) return model_.trident_version;
      if ((chip == Chip::kGenoa || chip == Chip::kCirrus) && index == 0x06) return sequencer[index];
      return 0xFF;
    case kGc:
      if (index <= 8) return graphics[index];
      if (chip == Chip::kParadise && (index == 0x09 || index == 0x0F)) return graphics[index];
      if (chip == Chip::kAhead && index == 0x0F)
        return graphics[index] == 0x20 ? static_cast<uint8_t>(0x20 | (model_.ahead_b ? 1 : 0))
                                       : graphics[index];
      return 0xFF;
    default:
      if (index <= 0x18) return crtc[index];
      if (chip == Chip::kGenoa && index == 0x2E) return crtc[index];
      // The Cirrus identification register reads the chip's code mixed with the start
      // address high byte (CRTC 0Ch), which is why the probe clears that register first.
      if (chip == Chip::kCirrus && index == 0x1F)
        return static_cast<uint8_t>(model_.cirrus_id ^ crtc[0x0C]);
      if (chip == Chip::kTsengEt4000 && index == 0x33) return crtc[index];
      if (chip == Chip::kTsengEt3000 && index == 0x25) return crtc[index];
      return 0xFF;
  }
}

void SvgaPc::WriteIndexed(uint8_t set, uint8_t index, uint8_t v) {
  const Chip chip = model_.chip;
  switch (set) {
    case kSeq:
      if (index <= 4) {
        sequencer[index] = v;
      } else if (chip == Chip::kNcr && index == 0x05) {
        sequencer[index] = v;
      } else if (chip == Chip::kNcr && index == 0x10) {
        // The extended registers are locked unless register 05h holds 1.
        if (sequencer[0x05] == 0x01) sequencer[index] = v;
      } else if (chip == Chip::kGenoa && index == 0x06) {
        sequencer[index] = v;
      } else if (chip == Chip::kCirrus && index == 0x06) {
        // Extension enable: the chip's code unlocks (reads 1), anything else locks (0).
        sequencer[index] = v == model_.cirrus_id ? 1 : 0;
      }
      return;
    case kGc:
      if (index <= 8) {
        graphics[index] = v;
      } else if (chip == Chip::kParadise && index == 0x0F) {
        graphics[index] = v & 0x07;  // the lock register keeps its three bits
      } else if (chip == Chip::kParadise && index == 0x09) {
        if (graphics[0x0F] == 0x05) graphics[index] = v & 0x7F;  // unlocked by 05h in 0Fh
      } else if (chip == Chip::kAhead && index == 0x0F) {
        graphics[index] = v;
      }
      return;
    default:
      if (index <= 0x18 || (chip == Chip::kGenoa && index == 0x2E) ||
          (chip == Chip::kTsengEt3000 && index == 0x25)) {
        crtc[index] = v;
      } else if (chip == Chip::kTsengEt4000 && index == 0x33) {
        crtc[index] = v & 0x0F;
      }
      return;
  }
}

uint8_t SvgaPc::In(uint16_t port) {
  switch (port) {
    case 0x3C4: return sequencer_index_;
    case 0x3C5: return model_.vga ? ReadIndexed(kSeq, sequencer_index_) : 0xFF;
    case 0x3CE: return graphics_index_;
    case 0x3CF: return model_.vga ? ReadIndexed(kGc, graphics_index_) : 0xFF;
    case 0x3D4: return model_.colour_crtc ? crtc_index_ : 0xFF;
    case 0x3D5:
      if (!model_.colour_crtc) return 0xFF;
      if (!model_.vga) return crtc_index_ <= 0x11 ? crtc[crtc_index_] : 0xFF;  // a 6845
      return ReadIndexed(kCrtc, crtc_index_);
    case 0x3B4: return model_.mono != MonoCard::kNone ? mono_crtc_index_ : 0xFF;
    case 0x3B5:
      return model_.mono != MonoCard::kNone && mono_crtc_index_ <= 0x11 ? mono_crtc_[mono_crtc_index_]
                                                                        : 0xFF;
    case 0x3BA: {
      if (model_.mono == MonoCard::kNone) return 0xFF;
      ++status_reads_;
      if (model_.mono == MonoCard::kMda) return 0x00;  // bit 7 never changes on an MDA
      // Hercules: bit 7 is the vertical retrace, bits 4-6 identify the card.
      const uint8_t retrace = ((status_reads_ / 64) & 1) ? 0x00 : 0x80;
      return static_cast<uint8_t>(retrace | (model_.hercules_id & 0x70));
    }
    case 0x3CD:
      if (model_.chip == Chip::kTsengEt3000) return tseng_segment_;
      if (model_.chip == Chip::kTsengEt4000 && tseng_key_step_ == 2) return tseng_segment_;
      return 0xFF;
    case 0x3DE: return model_.chip == Chip::kOak ? oak_index_ : 0xFF;
    case 0x3DF: return model_.chip == Chip::kOak ? oak_regs_[oak_index_] : 0xFF;
    default: return 0xFF;
  }
}

void SvgaPc::Out(uint16_t port, uint8_t v) {
  port_writes.emplace_back(port, v);
  switch (port) {
    case 0x3C4: sequencer_index_ = v; return;
    case 0x3C5: if (model_.vga) WriteIndexed(kSeq, sequencer_index_, v); return;
    case 0x3CE: graphics_index_ = v; return;
    case 0x3CF: if (model_.vga) WriteIndexed(kGc, graphics_index_, v); return;
    case 0x3D4: if (model_.colour_crtc) crtc_index_ = v; return;
    case 0x3D5:
      if (!model_.colour_crtc) return;
      if (!model_.vga) {
        if (crtc_index_ <= 0x11) crtc[crtc_index_] = v;
        return;
      }
      WriteIndexed(kCrtc, crtc_index_, v);
      return;
    case 0x3B4: if (model_.mono != MonoCard::kNone) mono_crtc_index_ = v; return;
    case 0x3B5:
      if (model_.mono != MonoCard::kNone && mono_crtc_index_ <= 0x11) mono_crtc_[mono_crtc_index_] = v;
      return;
    // The Tseng Labs key: 03h to 3BFh, then A0h to 3D8h, opens the ET4000's extensions.
    case 0x3BF: tseng_key_step_ = v == 0x03 ? 1 : 0; return;
    case 0x3D8: tseng_key_step_ = (tseng_key_step_ >= 1 && v == 0xA0) ? 2 : 0; return;
    case 0x3CD:
      if (model_.chip == Chip::kTsengEt3000) tseng_segment_ = v;
      if (model_.chip == Chip::kTsengEt4000 && tseng_key_step_ == 2) tseng_segment_ = v;
      return;
    case 0x3DE: if (model_.chip == Chip::kOak) oak_index_ = v; return;
    case 0x3DF: if (model_.chip == Chip::kOak) oak_regs_[oak_index_] = v; return;
    default: return;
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
bool SvgaPc::SetMode(uint8_t mode, bool clear) {
  bool known;
  bool planar = false;
  if (!model_.vga) {
    known = (mode == 7 && model_.mono != MonoCard::kNone) || (mode <= 6 && model_.colour_crtc);
  } else {
    known = IsStandardVgaMode(mode);
    const uint8_t chip_mode = ChipMode(model_.chip);
    if (!known && chip_mode != 0 && mode == chip_mode) known = planar = true;
  }
  if (!known) return false;
  ram_[kBdaMode] = mode;
  planar_800x600 = planar;
  if (clear) ClearVideo();
  static constexpr std::array<uint8_t, 16> kDefaultPalette{0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07,
                                                           0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};
  attribute_palette = kDefaultPalette;
  for (int i = 0; i < 64; ++i) {
    dac[i * 3 + 0] = static_cast<uint8_t>(((i >> 2) & 1) * 42 + ((i >> 5) & 1) * 21);
    dac[i * 3 + 1] = static_cast<uint8_t>(((i >> 1) & 1) * 42 + ((i >> 4) & 1) * 21);
    dac[i * 3 + 2] = static_cast<uint8_t>((i & 1) * 42 + ((i >> 3) & 1) * 21);
  }
  refresh_on = true;
  return true;
}

void SvgaPc::Int10(Regs& r) {
  video_calls.push_back({r.ax, r.bx, r.cx, r.dx});
  const Chip chip = model_.chip;
  switch (r.ah()) {
    case 0x00:
      if (model_.everex_bios && (r.al() & 0x7F) == 0x70) {
        // Everex extended mode set: AL=70h, BL the Everex mode number.
        if (r.bl() == kEverexMode && SetMode(0x12, !(r.al() & 0x80))) {
          ram_[kBdaMode] = kEverexModeByte;
          planar_800x600 = true;
        }
        return;
      }
      SetMode(r.al() & 0x7F, !(r.al() & 0x80));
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
        r.set_bh(0);     // colour
        r.set_bl(3);     // 256 KiB
        r.set_ch(0);     // feature bits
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
        const bool ok = (r.bx & 0x3FFF) == kVesaMode800x600 && model_.vga;
        if (ok) {
          SetMode(0x12, !(r.bx & 0x8000));
          ram_[kBdaMode] = kVesaMode800x600;
          planar_800x600 = true;
        }
        r.ax = ok ? 0x004F : 0x014F;
      }
      return;
    case 0x6F:  // Video Seven extensions
      if (chip != Chip::kVideoSeven) return;
      if (r.al() == 0x00) r.bx = 0x5637;  // "V7"
      if (r.al() == 0x05 && r.bl() == kVideoSevenMode && SetMode(0x12, true)) {
        ram_[kBdaMode] = kVideoSevenMode;
        planar_800x600 = true;
      }
      return;
    case 0x70:  // Everex: identify
      if (model_.everex_bios && r.al() == 0x00) {
        r.set_al(0x70);
        r.cx = 0x6780;  // board code
      }
      return;
    case 0x5F:  // Chips and Technologies: identify
      if (chip == Chip::kChipsTech && r.al() == 0x00) {
        r.set_al(0x5F);
        r.set_bl(0x10);  // chip version
      }
      return;
    case 0xBF:  // Compaq: environment; AX stays, CL bit 6 reports the advanced VGA
      if (chip == Chip::kCompaq && r.al() == 0x03) r.set_cl(0x40 | 0x03);
      return;
    default:
      return;  // an unknown function returns the registers unchanged
  }
}

// ---- Keyboard ---------------------------------------------------------------------------

void SvgaPc::PushKey(uint8_t ch, uint8_t scan) {
  const uint16_t tail = static_cast<uint16_t>(ram_[kBdaKbdTail] | ram_[kBdaKbdTail + 1] << 8);
  const uint16_t head = static_cast<uint16_t>(ram_[kBdaKbdHead] | ram_[kBdaKbdHead + 1] << 8);
  uint16_t next = static_cast<uint16_t>(tail + 2);
  if (next >= kKbdEnd) next = kKbdFirstSlot;
  if (next == head || tail < kKbdFirstSlot || tail >= kKbdEnd) return;  // full: the BIOS beeps
  ram_[0x400 + tail] = ch;
  ram_[0x400 + tail + 1] = scan;
  ram_[kBdaKbdTail] = static_cast<uint8_t>(next);
  ram_[kBdaKbdTail + 1] = static_cast<uint8_t>(next >> 8);
}

size_t SvgaPc::KeysWaiting() {
  const int head = ram_[kBdaKbdHead] | ram_[kBdaKbdHead + 1] << 8;
  const int tail = ram_[kBdaKbdTail] | ram_[kBdaKbdTail + 1] << 8;
  const int n = (tail - head) / 2;
  return static_cast<size_t>(n < 0 ? n + (kKbdEnd - kKbdFirstSlot) / 2 : n);
}

void SvgaPc::Int16(Regs& r) {
  const uint8_t fn = r.ah() & 0xEF;  // 10h/11h, the enhanced forms, as 00h/01h
  if (fn != 0x00 && fn != 0x01) return;
  for (;;) {
    uint16_t head = static_cast<uint16_t>(ram_[kBdaKbdHead] | ram_[kBdaKbdHead + 1] << 8);
    const uint16_t tail = static_cast<uint16_t>(ram_[kBdaKbdTail] | ram_[kBdaKbdTail + 1] << 8);
    if (head == tail || head < kKbdFirstSlot || head >= kKbdEnd) {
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
    r.ax = static_cast<uint16_t>(ram_[0x400 + head] | ram_[0x400 + head + 1] << 8);
    r.zf = false;
    if (fn == 0x00) {
      head = static_cast<uint16_t>(head + 2);
      if (head >= kKbdEnd) head = kKbdFirstSlot;
      ram_[kBdaKbdHead] = static_cast<uint8_t>(head);
      ram_[kBdaKbdHead + 1] = static_cast<uint8_t>(head >> 8);
    }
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
    case 0x0001: ++mouse_pointer_level_; return;
    case 0x0002: --mouse_pointer_level_; return;
    case 0x0003:
      if (model_.mouse != Mouse::kPresent) return;
      r.bx = mouse_buttons_;
      buttons_seen_ = (mouse_buttons_ & 7) != 0;
      r.cx = mouse_x_;
      r.dx = mouse_y_;
      return;
    default: return;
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
