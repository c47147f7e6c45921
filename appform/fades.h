// The palette fades: every screen is drawn while the VGA DAC is black and faded in after.
// They work on the current run's PC (CurrentPc).
#pragma once

#include <array>
#include <cstdint>

#include "appform/console/text_pc.h"

namespace appform {

// 256 entries of red, green, blue in DAC order, each byte as the DAC gives it.
using Palette = std::array<uint8_t, 768>;

// The palette to return to (written only by SavePalette) and the one the fades compute:
// the current run's (ProgramRun).
Palette& SavedPalette();
Palette& WorkPalette();

#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
// A fuzzing build fades in 2 steps: every fade runs the same code for a few of its frames,
// so a whole run costs what its other screens do.
inline constexpr int kFadeSteps = 2;
#else
inline constexpr int kFadeSteps = 75;
#endif
inline constexpr uint16_t kFadeStepMs = 24;

void SavePalette();     // DAC -> SavedPalette, then WorkPalette = SavedPalette
void RestorePalette();  // SavedPalette -> DAC
void FadeOut();         // 75 steps towards black, 24 ms after each
void FadeIn();          // 75 steps towards SavedPalette, 24 ms after each

}  // namespace appform
