// Frames of an 80 x 25 text screen: a fade step (every cell's colour changes) and a
// single typed character. Reports CPU time and the bytes each frame writes.
#include <benchmark/benchmark.h>

#include <array>
#include <random>
#include <string>
#include <vector>

#include "terminal/renderer.h"

namespace {

constexpr int kCols = 80, kRows = 25;

// A form-like screen: runs of text and line drawing in a handful of attributes on black,
// as the ANSI screens draw them.
std::vector<std::pair<uint8_t, uint8_t>> FormLikeScreen() {
  std::mt19937 rng(7);
  std::vector<std::pair<uint8_t, uint8_t>> cells;
  const std::array<uint8_t, 8> attrs = {0x07, 0x0F, 0x08, 0x0B, 0x09, 0x05, 0x0D, 0x04};
  while (cells.size() < kCols * kRows) {
    const uint8_t attr = attrs[rng() % attrs.size()];
    const size_t run = 1 + rng() % 12;
    for (size_t i = 0; i < run && cells.size() < kCols * kRows; ++i) {
      const uint32_t k = rng() % 10;
      const uint8_t ch = k < 3   ? 0x20
                         : k < 5 ? 0xC4
                         : k < 6 ? 0xDB
                                 : static_cast<uint8_t>('a' + rng() % 26);
      cells.emplace_back(ch, attr);
    }
  }
  return cells;
}

// The default VGA text palette in 6-bit DAC values.
constexpr std::array<std::array<uint8_t, 3>, 16> kDac = {{
    {0, 0, 0},
    {0, 0, 42},
    {0, 42, 0},
    {0, 42, 42},
    {42, 0, 0},
    {42, 0, 42},
    {42, 21, 0},
    {42, 42, 42},
    {21, 21, 21},
    {21, 21, 63},
    {21, 63, 21},
    {21, 63, 63},
    {63, 21, 21},
    {63, 21, 63},
    {63, 63, 21},
    {63, 63, 63},
}};

// The screen at fade step `step` of 75 (palette scaled towards black).
std::vector<term::RenderCell> FadeStep(const std::vector<std::pair<uint8_t, uint8_t>>& screen,
                                       int step) {
  std::vector<term::RenderCell> out;
  out.reserve(screen.size());
  auto colour = [step](uint8_t index) {
    const auto& e = kDac[index & 15];
    auto ch = [step](uint8_t v) { return term::Dac6To8(static_cast<uint8_t>(v * step / 75)); };
    return term::Rgb{ch(e[0]), ch(e[1]), ch(e[2])};
  };
  for (auto [ch, attr] : screen)
    out.push_back({ch, colour(attr & 15), colour((attr >> 4) & 7), (attr & 0x80) != 0});
  return out;
}

void BM_FadeFrame(benchmark::State& state) {
  const auto mode = static_cast<term::ColourMode>(state.range(0));
  const auto screen = FormLikeScreen();
  std::vector<std::vector<term::RenderCell>> steps;
  for (int s = 1; s <= 75; ++s) steps.push_back(FadeStep(screen, s));
  term::Renderer r(kCols, kRows, mode);
  std::string out;
  r.Frame(steps[0], {1, 25, true}, out);
  size_t i = 1, bytes = 0, frames = 0, max_bytes = 0;
  for (auto _ : state) {
    out.clear();
    r.Frame(steps[i], {1, 25, true}, out);
    benchmark::DoNotOptimize(out.data());
    bytes += out.size();
    max_bytes = std::max(max_bytes, out.size());
    ++frames;
    i = i % 74 + 1;  // steps 1..74 and back: every frame changes every colour
  }
  state.counters["bytes_per_frame"] = static_cast<double>(bytes) / static_cast<double>(frames);
  state.counters["max_bytes"] = static_cast<double>(max_bytes);
}
BENCHMARK(BM_FadeFrame)
    ->Arg(static_cast<int>(term::ColourMode::kTrueColour))
    ->Arg(static_cast<int>(term::ColourMode::k256))
    ->Arg(static_cast<int>(term::ColourMode::k16))
    ->ArgName("mode_true_256_16");

// Worst case: every cell a different colour from its neighbours.
void BM_EveryCellDistinct(benchmark::State& state) {
  std::vector<term::RenderCell> a(kCols * kRows), b(kCols * kRows);
  for (size_t k = 0; k < a.size(); ++k) {
    a[k] = {'x',
            {static_cast<uint8_t>(k), static_cast<uint8_t>(k * 7), 9},
            {0, static_cast<uint8_t>(k * 3), 0},
            false};
    b[k] = {'x',
            {static_cast<uint8_t>(k + 1), static_cast<uint8_t>(k * 7), 9},
            {0, static_cast<uint8_t>(k * 3 + 1), 0},
            false};
  }
  term::Renderer r(kCols, kRows, term::ColourMode::kTrueColour);
  std::string out;
  r.Frame(a, {1, 1, true}, out);
  bool flip = false;
  size_t bytes = 0;
  for (auto _ : state) {
    out.clear();
    r.Frame(flip ? a : b, {1, 1, true}, out);
    benchmark::DoNotOptimize(out.data());
    bytes = out.size();
    flip = !flip;
  }
  state.counters["bytes_per_frame"] = static_cast<double>(bytes);
}
BENCHMARK(BM_EveryCellDistinct);

void BM_OneCellFrame(benchmark::State& state) {
  const auto screen = FadeStep(FormLikeScreen(), 75);
  term::Renderer r(kCols, kRows, term::ColourMode::kTrueColour);
  std::string out;
  r.Frame(screen, {11, 8, true}, out);
  auto typed = screen;
  size_t bytes = 0;
  int col = 11;
  for (auto _ : state) {
    // One character typed into a slot: its cell and the cursor change.
    typed[static_cast<size_t>(7 * kCols + col - 1)] = {'Q', {255, 255, 255}, {0, 0, 170}, false};
    out.clear();
    r.Frame(typed, {col + 1, 8, true}, out);
    benchmark::DoNotOptimize(out.data());
    bytes = std::max(bytes, out.size());
    col = col < 34 ? col + 1 : 11;
    if (col == 11) {
      typed = screen;
      r.Frame(typed, {11, 8, true}, out);
    }
  }
  state.counters["max_bytes_per_frame"] = static_cast<double>(bytes);
}
BENCHMARK(BM_OneCellFrame);

}  // namespace

BENCHMARK_MAIN();
