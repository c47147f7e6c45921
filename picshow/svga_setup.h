// Recognising the Super VGA family, setting the 800 x 600 16-colour planar mode, blanking
// the display and setting the attribute palette and the DAC.
#pragma once

#include <cstdint>

namespace picshow {

// The families the probes can record, one flag each.
enum SvgaFlag : uint16_t {
  kFamilyVesa = 1u << 0,
  kFamilyAti = 1u << 1,
  kFamilyEverex = 1u << 2,
  kFamilyCompaq = 1u << 3,
  kFamilyNcr = 1u << 4,
  kFamilyTrident = 1u << 5,
  kFamilyVideoSeven = 1u << 6,
  kFamilyGenoa = 1u << 7,
  kFamilyCirrus = 1u << 8,
  kFamilyParadise = 1u << 9,
  kFamilyChipsTech = 1u << 10,
  kFamilyTseng = 1u << 11,
  kFamilyAhead = 1u << 12,
  kFamilyOak = 1u << 13,
};

// The flags recorded by the last DetectSvgaFamily: the current run's (ProgramRun).
uint16_t& SvgaFamily();

bool TestRegisterBits(uint16_t port, uint8_t index, uint8_t mask);
bool TestPortBits(uint16_t port, uint8_t mask);
void DetectSvgaFamily();
// 0 when no mode-set call was made, else the BIOS's current-mode byte after the call.
uint16_t SetSvgaMode();
void DisplayOff();
void DisplayOn();
void SetPaletteRegister(uint8_t index, uint8_t value);
void SetDacRegister(uint16_t index, uint8_t red, uint8_t green, uint8_t blue);

// One probe of the recognition sequence, for tests: runs it alone and tells whether it
// succeeded. order is 1 to 14.
bool RunSvgaProbe(int order);

}  // namespace picshow
