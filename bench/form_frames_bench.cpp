// Frames of appform's real form screen as the terminal host sends them: the form drawn
// through the console's ANSI driver on the emulated PC, then each step of its fade-in
// (every cell's colour changes) and a single typed character. Reports CPU time and the
// bytes each frame writes, in the three colour modes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "appform/console/ansi_driver.h"
#include "appform/console/text_pc.h"
#include "appform/fades.h"
#include "appform/screens/ansi_screen.h"
#include "terminal/renderer.h"

namespace {

using Frame = std::vector<term::RenderCell>;

// What the screen shows: each cell's colours through the attribute palette and the DAC,
// as the terminal host computes them.
Frame Shown(const appform::TextPc& pc) {
  std::array<term::Rgb, 16> colour;
  for (size_t i = 0; i < colour.size(); ++i) {
    const auto e = pc.DacEntry(static_cast<uint8_t>(pc.attribute_palette[i] & 0x3F));
    colour[i] = {term::Dac6To8(e[0]), term::Dac6To8(e[1]), term::Dac6To8(e[2])};
  }
  Frame f(pc.cells.size());
  for (size_t i = 0; i < f.size(); ++i) {
    const appform::Cell c = pc.cells[i];
    f[i] = {c.ch, colour[c.attr & 0x0F], colour[(c.attr >> 4) & 0x07], (c.attr & 0x80) != 0};
  }
  return f;
}

// Keeps the frame of every timed wait (one per fade step) on a clock that jumps ahead.
class RecordingHost final : public appform::Host {
 public:
  explicit RecordingHost(appform::VirtualClock& clock) : clock_(clock) {}
  void Wait(appform::TextPc& pc, std::optional<uint64_t> deadline_ms) override {
    if (!deadline_ms) return;
    if (recording) frames.push_back(Shown(pc));
    clock_.AdvanceTo(*deadline_ms);
  }
  bool recording = false;
  std::vector<Frame> frames;

 private:
  appform::VirtualClock& clock_;
};

// The form drawn while the palette is black, then faded in, as the program does it:
// the form at full colour and the frames of the 75 fade steps.
const std::pair<Frame, std::vector<Frame>>& FormFadeIn() {
  static const auto made = [] {
    appform::VirtualClock clock;
    RecordingHost host(clock);
    appform::TextPc pc(clock, host);
    appform::AnsiDriver driver(pc);
    driver.Install();
    appform::SetCurrentPc(&pc);
    appform::SavePalette();
    appform::FadeOut();
    appform::WriteAnsiScreen(appform::FormScreen);
    host.recording = true;
    appform::FadeIn();
    appform::RestorePalette();
    Frame full = Shown(pc);
    appform::SetCurrentPc(nullptr);
    return std::make_pair(std::move(full), std::move(host.frames));
  }();
  return made;
}

void BM_FormFadeFrame(benchmark::State& state) {
  const auto mode = static_cast<term::ColourMode>(state.range(0));
  const auto& steps = FormFadeIn().second;
  term::Renderer r(appform::kColumns, appform::kRows, mode);
  const term::CursorState cursor{1, 25, true};
  std::string out;
  r.Frame(steps[0], cursor, out);
  size_t i = 1, bytes = 0, frames = 0, max_bytes = 0;
  for (auto _ : state) {
    out.clear();
    r.Frame(steps[i], cursor, out);
    benchmark::DoNotOptimize(out.data());
    bytes += out.size();
    max_bytes = std::max(max_bytes, out.size());
    ++frames;
    i = i % (steps.size() - 1) + 1;  // the steps in order, then from the start again
  }
  state.counters["bytes_per_frame"] = static_cast<double>(bytes) / static_cast<double>(frames);
  state.counters["max_bytes"] = static_cast<double>(max_bytes);
}
BENCHMARK(BM_FormFadeFrame)->Arg(static_cast<int>(term::ColourMode::kTrueColour))
    ->Arg(static_cast<int>(term::ColourMode::k256))
    ->Arg(static_cast<int>(term::ColourMode::k16))
    ->ArgName("mode_true_256_16");

// One character typed into the Name slot: its cell and the cursor change.
void BM_FormOneCellFrame(benchmark::State& state) {
  const Frame& full = FormFadeIn().first;
  term::Renderer r(appform::kColumns, appform::kRows, term::ColourMode::kTrueColour);
  std::string out;
  constexpr int kRow = 8, kFirst = 11, kLast = 34;
  r.Frame(full, {kFirst, kRow, true}, out);
  Frame typed = full;
  // The echo is in the console's colour, light grey (DAC entry 7) on black.
  const term::RenderCell echo{'Q', {170, 170, 170}, {0, 0, 0}, false};
  size_t max_bytes = 0;
  int col = kFirst;
  for (auto _ : state) {
    term::RenderCell& cell = typed[static_cast<size_t>((kRow - 1) * appform::kColumns + col - 1)];
    cell = echo;
    out.clear();
    r.Frame(typed, {col + 1, kRow, true}, out);
    benchmark::DoNotOptimize(out.data());
    max_bytes = std::max(max_bytes, out.size());
    if (++col > kLast) {
      col = kFirst;
      typed = full;
      out.clear();
      r.Frame(typed, {kFirst, kRow, true}, out);
    }
  }
  state.counters["max_bytes_per_frame"] = static_cast<double>(max_bytes);
}
BENCHMARK(BM_FormOneCellFrame);

}  // namespace

BENCHMARK_MAIN();
