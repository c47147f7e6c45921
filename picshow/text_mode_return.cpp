#include "picshow/text_mode_return.h"

#include <array>
#include <utility>

#include "picshow/platform/pc_bus.h"
#include "picshow/platform/vga_registers.h"

namespace picshow {

namespace {

// The codes of the BIOS display-combination service (INT 10h AX=1A00h), 0 to 12.
constexpr std::array<AdapterEntry, 13> kDisplayCombination{{
    {0, 0},  // 0 no display
    {1, 1},  // 1 MDA, monochrome
    {2, 2},  // 2 CGA, colour
    {0, 0},  // 3 reserved
    {3, 3},  // 4 EGA, colour
    {3, 1},  // 5 EGA, monochrome
    {0, 0},  // 6 PGA
    {5, 4},  // 7 VGA, analog monochrome
    {5, 5},  // 8 VGA, analog colour
    {0, 0},  // 9 reserved
    {4, 3},  // 10 MCGA, digital colour
    {4, 4},  // 11 MCGA, analog monochrome
    {4, 5},  // 12 MCGA, analog colour
}};

AdapterEntry FromCode(uint8_t code) {
  return code < kDisplayCombination.size() ? kDisplayCombination[code] : AdapterEntry{};
}

enum Pending : uint8_t { kEgaProbe = 1, kCgaProbe = 2, kMonoProbe = 4 };

// A 6845-type CRTC answers at this index port when its cursor-location-low register
// keeps a value written to it; the register gets its value back.
bool CrtcPresent(uint16_t index_port) {
  const uint8_t saved = ReadRegister(index_port, kCursorLocationLow);
  WriteRegister(index_port, kCursorLocationLow, 0x66);
  const bool present = ReadRegister(index_port, kCursorLocationLow) == 0x66;
  WriteRegister(index_port, kCursorLocationLow, saved);
  return present;
}

}  // namespace

void IdentifyAdapter() {
  PrimaryAdapter() = {};
  SecondaryAdapter() = {};
  uint8_t pending = kEgaProbe | kCgaProbe | kMonoProbe;

  Regs r;
  r.ax = 0x1A00;
  Int10(r);
  if (r.al() == 0x1A) {
    const AdapterEntry active = FromCode(r.bl());
    const AdapterEntry alternate = FromCode(r.bh());
    pending = (active.adapter_class == 1 || alternate.adapter_class == 1) ? kMonoProbe : 0;
    PrimaryAdapter() = active;
    SecondaryAdapter() = alternate;
    if (active.display == 1) std::swap(PrimaryAdapter(), SecondaryAdapter());
  }

  if (pending & kEgaProbe) {
    Regs e;
    e.ax = 0x1200;
    e.bx = 0x0010;
    Int10(e);
    if (e.bl() != 0x10) {
      unsigned s = e.cl() >> 1;
      if (s >= 3) s -= 3;
      if (s == 0) {
        PrimaryAdapter() = {2, 3};
        pending &= static_cast<uint8_t>(~kCgaProbe);
      } else if (s == 1) {
        PrimaryAdapter() = {3, 3};
        pending &= static_cast<uint8_t>(~kCgaProbe);
      } else {
        SecondaryAdapter() = {1, 3};
        pending &= static_cast<uint8_t>(~kMonoProbe);
      }
    }
  }

  if ((pending & kCgaProbe) && CrtcPresent(kCrtcIndex)) PrimaryAdapter() = {2, 2};

  if ((pending & kMonoProbe) && CrtcPresent(kMonoCrtcIndex)) {
    // Bit 7 of the status port follows the vertical retrace on the Hercules cards and
    // never changes on an MDA.
    const uint8_t first = PortIn(kMonoStatus) & 0x80;
    bool changed = false;
    for (int i = 0; i < 32768 && !changed; ++i) changed = (PortIn(kMonoStatus) & 0x80) != first;
    if (!changed) {
      SecondaryAdapter() = {1, 1};
    } else {
      const uint8_t id = PortIn(kMonoStatus) & 0x70;
      if (id == 0)
        SecondaryAdapter() = {6, 1};
      else if (!(id & 0x10))
        SecondaryAdapter() = {7, 1};
      else
        PrimaryAdapter() = {8, 3};
    }
  }

  if (pending != 0 && PeekWord(0x0040, 0x0063) != kCrtcIndex)
    std::swap(PrimaryAdapter(), SecondaryAdapter());
}

std::optional<uint8_t> TextModeFor(AdapterEntry adapter) {
  switch (adapter.adapter_class) {
    case 0:
      return std::nullopt;
    case 1:
      return 7;
    case 2:
      return 3;
    case 3:
      return adapter.display == 1 ? 7 : 3;
    case 4:
    case 5:
      return 3;
    default:
      return 7;  // the Hercules family
  }
}

// With the BIOS in 40-column mode 0 nothing is set; from every other mode (all graphics
// modes among them) the adapter's text mode is set, which also clears the screen.
void SetTextMode() {
  Regs r;
  r.ax = 0x0F00;
  Int10(r);
  if (r.al() == 0) return;
  IdentifyAdapter();
  const std::optional<uint8_t> mode = TextModeFor(PrimaryAdapter());
  if (!mode) return;
  Regs m;
  m.ax = *mode;  // AH=00h, AL=mode
  Int10(m);
}

}  // namespace picshow
