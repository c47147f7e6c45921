#include "appform/fades.h"

#include "appform/console/direct_console.h"

namespace appform {

namespace {

// VGA DAC ports: the read index, the write index, and the data port through which an
// entry passes as red, green, blue.
constexpr uint16_t kDacReadIndex = 0x3C7;
constexpr uint16_t kDacWriteIndex = 0x3C8;
constexpr uint16_t kDacData = 0x3C9;

void WriteEntry(TextPc& pc, int i, const Palette& from) {
  // The DAC advances its index after blue by itself; the index is still written for
  // every entry, so each write stands on its own.
  pc.Out(kDacWriteIndex, static_cast<uint8_t>(i));
  pc.Out(kDacData, from[3 * i]);
  pc.Out(kDacData, from[3 * i + 1]);
  pc.Out(kDacData, from[3 * i + 2]);
}

// The 75 steps of a fade: each step moves every component of WorkPalette one unit with
// `step` (which sees the saved value beside it), writes all 256 entries to the DAC and
// waits 24 ms, so each step is one frame on the screen.
template <class Step>
void FadeSteps(Step step) {
  TextPc& pc = CurrentPc();
  Palette& work = WorkPalette();
  const Palette& saved = SavedPalette();
  for (int n = 1; n <= kFadeSteps; ++n) {
    for (int i = 0; i < 256; ++i) {
      for (int c = 0; c < 3; ++c) step(work[3 * i + c], saved[3 * i + c]);
      WriteEntry(pc, i, work);
    }
    pc.WaitMs(kFadeStepMs);
  }
}

}  // namespace

void SavePalette() {
  TextPc& pc = CurrentPc();
  Palette& saved = SavedPalette();
  for (int i = 0; i < 256; ++i) {
    pc.Out(kDacReadIndex, static_cast<uint8_t>(i));
    saved[3 * i] = pc.In(kDacData);
    saved[3 * i + 1] = pc.In(kDacData);
    saved[3 * i + 2] = pc.In(kDacData);
  }
  WorkPalette() = saved;
}

void RestorePalette() {
  TextPc& pc = CurrentPc();
  for (int i = 0; i < 256; ++i) WriteEntry(pc, i, SavedPalette());
}

void FadeOut() {
  FadeSteps([](uint8_t& v, uint8_t) {
    if (v > 0) --v;
  });
}

void FadeIn() {
  FadeSteps([](uint8_t& v, uint8_t saved) {
    if (v < saved) ++v;
  });
}

}  // namespace appform
