#include "picshow/pcx_planar.h"

#include "picshow/platform/pc_bus.h"
#include "picshow/platform/vga_registers.h"

namespace picshow {
namespace {

constexpr uint16_t kRowStride = 100;  // bytes per plane line of the 800-pixel mode
constexpr size_t kHeaderSize = 128;

void SetMapMask(uint8_t planes) { WriteRegister(kSequencerIndex, kMapMask, planes); }

}  // namespace

void DrawPcxPlanar(std::span<const uint8_t> picture, uint16_t page) {
  const size_t size = picture.size();
  // Header fields; a file too short to hold one reads as zeros there.
  auto byte_at = [&](size_t i) -> uint8_t { return i < size ? picture[i] : 0; };
  auto word_at = [&](size_t i) { return static_cast<uint16_t>(byte_at(i) | byte_at(i + 1) << 8); };

  if (byte_at(2) == 1) {
    // Write mode 0, no set/reset, no rotation or logical function, all bits: every byte
    // written lands unchanged in each plane that the Map Mask enables.
    SetMapMask(0x0F);
    WriteRegister(kGraphicsIndex, kEnableSetReset, 0x00);
    WriteRegister(kGraphicsIndex, kColourCompare, 0x00);
    WriteRegister(kGraphicsIndex, kDataRotate, 0x00);    // no rotation, no function
    WriteRegister(kGraphicsIndex, kGraphicsMode, 0x00);  // write mode 0
    WriteRegister(kGraphicsIndex, kBitMask, 0xFF);
    WriteRegister(kGraphicsIndex, kColourDontCare, 0x0F);

    const uint16_t xmin = word_at(4);
    const uint16_t ymin = word_at(6);
    const uint16_t ymax = word_at(10);
    const uint8_t plane_count = byte_at(65);
    const uint16_t line = word_at(66);
    // 1 shifted left by the plane count, kept to 8 bits.
    const uint8_t end_mask = plane_count < 8 ? static_cast<uint8_t>(1u << plane_count) : 0;
    const uint16_t segment = static_cast<uint16_t>(0xA000 + page * 0x800);

    uint16_t d = xmin;  // destination offset, wraps within the page's window
    uint16_t y = ymin;
    uint16_t k = 0;  // bytes written to the current plane line
    uint8_t q = 1;   // the plane being written, as a Map Mask bit
    SetMapMask(q);
    size_t s = kHeaderSize;

    // The next plane's line of the same row, or after the last plane the next row in
    // plane 0. Tells whether a row was completed.
    auto next_plane_line = [&]() {
      d = static_cast<uint16_t>(d - line);
      q = static_cast<uint8_t>(q << 1);
      SetMapMask(q);
      k = 0;
      if (q != end_mask) return false;
      q = 1;
      SetMapMask(q);
      ++y;
      d = static_cast<uint16_t>(d + kRowStride);
      return true;
    };

    while (s < size) {
      const uint8_t c = picture[s];
      if (c < 0xC1) {  // a literal; C0h too, a run of length 0 does not exist
        PokeByte(segment, d, c);
        ++d;
        ++s;
        ++k;
      } else {
        if (s + 1 >= size) break;  // the run's value lies beyond the data
        const unsigned n = c - 0xC0u;
        const uint8_t v = picture[s + 1];
        for (unsigned i = 0; i < n; ++i) {
          PokeByte(segment, d, v);
          ++d;
          ++k;
          // A run goes on across the end of a plane line; the end test waits until the
          // run is complete.
          if (k == line && i + 1 < n) next_plane_line();
        }
        s += 2;
      }
      if (k < line) continue;
      if (next_plane_line() && y > ymax) break;
    }
  }

  // End state: all four planes enabled, no set/reset, no function, all bits.
  SetMapMask(0x0F);
  WriteRegister(kGraphicsIndex, kEnableSetReset, 0x00);
  WriteRegister(kGraphicsIndex, kDataRotate, 0x00);
  WriteRegister(kGraphicsIndex, kBitMask, 0xFF);
}

}  // namespace picshow
