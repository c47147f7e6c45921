// The VGA's colour facts, shared by both emulated PCs and by the terminal's 16-colour
// mapping.
//
// How a text or 16-colour pixel gets its colour on a VGA:
//
//   colour number 0-15 --attribute palette--> 6-bit DAC index --DAC--> 6-bit red, green, blue
//
// The 16 attribute palette registers are 6 bits wide; in the 16-colour modes with the
// colour select register at 0 (as every mode set leaves it) they give the DAC index
// directly. The DAC keeps 6 bits a component; a screen shows 0-63 as 0-100 % intensity.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace vga {

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

// A 6-bit DAC value (0-63) as an 8-bit channel: v * 255 / 63, rounded. The upper two
// bits are not part of the value, as the DAC drops them on a write.
constexpr uint8_t Dac6To8(uint8_t v) {
  v &= 0x3F;
  return static_cast<uint8_t>((v * 255 + 31) / 63);
}

// The attribute palette a mode set loads: the EGA's 16 colours as DAC entries 0-63
// (brown is entry 14h, the dark yellow 06h with its green halved).
inline constexpr std::array<uint8_t, 16> kDefaultAttributePalette = {
    0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F,
};

// DAC entries 0-63 after a mode set: entry i is the EGA colour rgbRGB of its six bits,
// bit 0 blue, 1 green, 2 red at 2Ah, bits 3-5 the same components at 15h.
constexpr std::array<uint8_t, 3> DefaultDacEntry(unsigned entry) {
  auto component = [entry](unsigned primary_bit) {
    return static_cast<uint8_t>(((entry >> primary_bit) & 1u) * 0x2A +
                                ((entry >> (primary_bit + 3)) & 1u) * 0x15);
  };
  return {component(2), component(1), component(0)};
}

inline constexpr unsigned kDefaultDacEntries = 64;

// The 64 default entries as the DAC holds them: red, green, blue of each in turn.
inline constexpr std::array<uint8_t, kDefaultDacEntries* 3> kDefaultDac = [] {
  std::array<uint8_t, kDefaultDacEntries * 3> dac{};
  for (unsigned i = 0; i < kDefaultDacEntries; ++i) {
    const std::array<uint8_t, 3> e = DefaultDacEntry(i);
    dac[i * 3] = e[0];
    dac[i * 3 + 1] = e[1];
    dac[i * 3 + 2] = e[2];
  }
  return dac;
}();

// The 16 colours a screen shows through an attribute palette and a DAC (red, green, blue
// of each entry in turn, 6 bits each; at least the 64 entries a palette register can name).
constexpr std::array<Rgb, 16> ColoursShown(const std::array<uint8_t, 16>& attribute_palette,
                                           std::span<const uint8_t> dac) {
  std::array<Rgb, 16> colours{};
  for (size_t i = 0; i < colours.size(); ++i) {
    const size_t at = static_cast<size_t>(attribute_palette[i] & 0x3F) * 3;
    colours[i] = {Dac6To8(dac[at]), Dac6To8(dac[at + 1]), Dac6To8(dac[at + 2])};
  }
  return colours;
}

// The 16 text colours with the default palette and DAC, colour number 0 black ... 15 white.
inline constexpr std::array<Rgb, 16> kDefaultColours =
    ColoursShown(kDefaultAttributePalette, kDefaultDac);

// ECMA-48 numbers its eight colours (SGR 30-37, 40-47) with bit 0 red and bit 2 blue; the
// PC's colour numbers have bit 0 blue and bit 2 red. Exchanging the two bits turns one
// into the other, both ways.
inline constexpr std::array<uint8_t, 8> kEcmaPcExchange = {0, 4, 2, 6, 1, 5, 3, 7};

// ECMA-48 colour number (0 black, 1 red, ... 7 white) -> PC colour number (0-7).
constexpr uint8_t PcColourFromEcma(uint8_t ecma) { return kEcmaPcExchange[ecma & 7]; }
// PC colour number (0 black, 1 blue, ... 7 light grey; bit 3 ignored) -> ECMA-48 number.
constexpr uint8_t EcmaColourFromPc(uint8_t pc) { return kEcmaPcExchange[pc & 7]; }

}  // namespace vga
