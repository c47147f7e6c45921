// Frames of appform's real screens as the terminal host sends them: the form drawn through
// the console's ANSI driver on the emulated PC, then each step of its fade-in (every cell's
// colour changes), the whole intro (logo faded in, held, faded out, form faded in) and a
// single typed character. Reports CPU time and the bytes each frame writes, in direct
// colours (truecolor, 256, 16) and through the terminal's palette (OSC 4, Linux console).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "appform/console/ansi_driver.h"
#include "appform/console/text_pc.h"
#include "appform/fades.h"
#include "appform/program_run.h"
#include "appform/screens/ansi_screen.h"
#include "appform/text_helpers.h"
#include "terminal/renderer.h"

namespace {

// What the terminal is told at one wait: the cells with their colours both ways (RGB
// through the attribute palette and the DAC, and the colour numbers), the 16 colours, the
// cursor.
struct Shown {
  std::vector<term::RenderCell> cells;
  std::array<term::Rgb, 16> colours;
  term::CursorState cursor;
};

Shown ShownOf(const appform::TextPc& pc) {
  Shown s;
  s.colours = pc.ScreenColours();
  s.cells.resize(pc.cells.size());
  for (size_t i = 0; i < s.cells.size(); ++i) {
    const appform::Cell c = pc.cells[i];
    const uint8_t fg = c.attr & 0x0F, bg = (c.attr >> 4) & 0x07;
    s.cells[i] = {c.ch, s.colours[fg], s.colours[bg], (c.attr & 0x80) != 0, fg, bg};
  }
  s.cursor = {pc.cursor_col, pc.cursor_row, pc.CursorVisible()};
  return s;
}

// Keeps what every timed wait shows (one per fade step) on a clock that jumps ahead.
class RecordingHost final : public appform::Host {
 public:
  explicit RecordingHost(appform::VirtualClock& clock) : clock_(clock) {}
  void Wait(appform::TextPc& pc, std::optional<uint64_t> deadline_ms) override {
    if (!deadline_ms) return;
    if (recording) frames.push_back(ShownOf(pc));
    clock_.AdvanceTo(*deadline_ms);
  }
  bool recording = false;
  std::vector<Shown> frames;

 private:
  appform::VirtualClock& clock_;
};

struct Recording {
  std::vector<Shown> form_fade_in;  // the 75 steps of the form's fade-in
  Shown form;                       // the form at full colour
  std::vector<Shown> intro;         // every wait from the start to the form at full colour
};

// The program's opening as it runs it in entry mode: the screen faded out, the logo drawn
// while black, faded in, held two seconds, faded out; the form drawn while black, faded in.
const Recording& Recorded() {
  static const Recording made = [] {
    appform::VirtualClock clock;
    RecordingHost host(clock);
    appform::TextPc pc(clock, host);
    appform::AnsiDriver driver(pc);
    driver.Install();
    appform::ProgramRun run(pc);
    Recording r;
    host.recording = true;
    appform::SavePalette();
    appform::FadeOut();
    appform::CursorOff();
    appform::WriteAnsiScreen(appform::LogoScreen);
    appform::FadeIn();
    appform::RestorePalette();
    pc.WaitMs(2000);
    appform::CursorOn();
    appform::SavePalette();
    appform::FadeOut();
    appform::WriteAnsiScreen(appform::FormScreen);
    const size_t form_start = host.frames.size();
    appform::FadeIn();
    appform::RestorePalette();
    r.form = ShownOf(pc);
    r.form_fade_in.assign(host.frames.begin() + static_cast<std::ptrdiff_t>(form_start),
                          host.frames.end());
    r.intro = std::move(host.frames);
    r.intro.push_back(r.form);
    return r;
  }();
  return made;
}

// The ways the cells reach the terminal; the last one GNU screen's (16 colours, an erase only
// in the default colours).
constexpr term::RendererOptions kOutputs[] = {
    {term::ColourMode::kTrueColour, true, term::PaletteKind::kNone, true},
    {term::ColourMode::k256, true, term::PaletteKind::kNone, true},
    {term::ColourMode::k16, true, term::PaletteKind::kNone, true},
    {term::ColourMode::kTrueColour, true, term::PaletteKind::kOsc4, true},
    {term::ColourMode::k16, false, term::PaletteKind::kLinuxConsole, true},
    {term::ColourMode::kMonochrome, false, term::PaletteKind::kNone, false},
    {term::ColourMode::k16, false, term::PaletteKind::kNone, false},
};
#define ZZQM_OUTPUT_ARGS ->DenseRange(0, 6)->ArgName("true_256_16_osc4_linux_mono_screen")

void Draw(term::Renderer& r, const Shown& s, std::string& out) {
  r.SetPalette(s.colours);
  r.Frame(s.cells, s.cursor, out);
}

void BM_FormFadeFrame(benchmark::State& state) {
  const term::RendererOptions options = kOutputs[state.range(0)];
  const auto& steps = Recorded().form_fade_in;
  term::Renderer r(appform::kColumns, appform::kRows, options);
  std::string out;
  Draw(r, steps[0], out);
  size_t i = 1, bytes = 0, frames = 0, max_bytes = 0;
  for (auto _ : state) {
    out.clear();
    Draw(r, steps[i], out);
    benchmark::DoNotOptimize(out.data());
    bytes += out.size();
    max_bytes = std::max(max_bytes, out.size());
    ++frames;
    i = i % (steps.size() - 1) + 1;  // the steps in order, then from the start again
  }
  state.counters["bytes_per_frame"] = static_cast<double>(bytes) / static_cast<double>(frames);
  state.counters["max_bytes"] = static_cast<double>(max_bytes);
}
BENCHMARK(BM_FormFadeFrame) ZZQM_OUTPUT_ARGS;

// The whole intro from a fresh terminal: its bytes, its largest frame and the time a frame
// takes on average.
void BM_Intro(benchmark::State& state) {
  const term::RendererOptions options = kOutputs[state.range(0)];
  const auto& frames = Recorded().intro;
  size_t bytes = 0, max_bytes = 0, count = 0;
  std::string out;
  for (auto _ : state) {
    term::Renderer r(appform::kColumns, appform::kRows, options);
    bytes = 0;
    for (const Shown& s : frames) {
      out.clear();
      Draw(r, s, out);
      benchmark::DoNotOptimize(out.data());
      bytes += out.size();
      max_bytes = std::max(max_bytes, out.size());
    }
    count += frames.size();
  }
  state.counters["intro_bytes"] = static_cast<double>(bytes);
  state.counters["max_frame_bytes"] = static_cast<double>(max_bytes);
  state.counters["frames"] = static_cast<double>(frames.size());
  state.counters["time_per_frame"] = benchmark::Counter(
      static_cast<double>(count), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Intro) ZZQM_OUTPUT_ARGS;

// One character typed into the Name slot: its cell and the cursor change.
void BM_FormOneCellFrame(benchmark::State& state) {
  const Shown& full = Recorded().form;
  term::Renderer r(appform::kColumns, appform::kRows, kOutputs[state.range(0)]);
  std::string out;
  constexpr int kRow = 8, kFirst = 11, kLast = 34;
  Shown typed = full;
  typed.cursor = {kFirst, kRow, true};
  Draw(r, typed, out);
  // The echo is in the console's colour, light grey (DAC entry 7) on black.
  const term::RenderCell echo{'Q', {170, 170, 170}, {0, 0, 0}, false, 7, 0};
  size_t max_bytes = 0;
  int col = kFirst;
  for (auto _ : state) {
    typed.cells[static_cast<size_t>((kRow - 1) * appform::kColumns + col - 1)] = echo;
    typed.cursor = {col + 1, kRow, true};
    out.clear();
    Draw(r, typed, out);
    benchmark::DoNotOptimize(out.data());
    max_bytes = std::max(max_bytes, out.size());
    if (++col > kLast) {
      col = kFirst;
      typed = full;
      typed.cursor = {kFirst, kRow, true};
      out.clear();
      Draw(r, typed, out);
    }
  }
  state.counters["max_bytes_per_frame"] = static_cast<double>(max_bytes);
}
BENCHMARK(BM_FormOneCellFrame)->Arg(0)->Arg(3)->ArgName("true_osc4");

}  // namespace

BENCHMARK_MAIN();
