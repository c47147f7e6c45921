// The embedded picture as the terminal receives it: encode time and bytes for sixel, kitty
// and block symbols. scripts/bench-pictures.sh sets these beside img2sixel and chafa.
#include <benchmark/benchmark.h>

#include "picshow/find_picture.h"
#include "picshow/pcx_planar.h"
#include "picshow/picture/data_image.h"
#include "picshow/platform/pc_bus.h"
#include "picshow/svga_setup.h"
#include "picshow/terminal_display.h"
#include "terminal/kitty_encoder.h"
#include "terminal/sixel_encoder.h"
#include "terminal/symbol_picture.h"

namespace {

// The display after the program's main sequence up to DisplayOn, on the terminal's PC.
const term::IndexedImage& Display() {
  static const term::IndexedImage image = [] {
    term::TerminalAbilities caps;
    caps.protocol = term::PictureProtocol::kSixel;
    picshow::SvgaPc pc(picshow::TerminalPcModel(caps));
    picshow::BindPc bind(pc);
    picshow::SetSvgaMode();
    const std::span<const uint8_t> data(picshow::DataImage, picshow::kDataImageSize);
    if (const auto start = picshow::FindPicture(data)) {
      const auto pcx = data.subspan(*start);
      for (uint8_t c = 0; c < 16; ++c) picshow::SetPaletteRegister(c, c);
      for (uint8_t c = 0; c < 16; ++c)
        picshow::SetDacRegister(c, pcx[16 + 3 * c] / 4, pcx[17 + 3 * c] / 4, pcx[18 + 3 * c] / 4);
      picshow::DrawPcxPlanar(pcx, 0);
    }
    return picshow::DisplayedImage(pc);
  }();
  return image;
}

void BM_Sixel(benchmark::State& state) {
  size_t bytes = 0;
  for (auto _ : state) {
    std::string out = term::EncodeSixel(Display());
    bytes = out.size();
    benchmark::DoNotOptimize(out);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_Sixel)->Unit(benchmark::kMillisecond);

void BM_Kitty(benchmark::State& state) {
  size_t bytes = 0;
  for (auto _ : state) {
    std::string out;
    term::EncodeKitty(term::ToRgb(Display()), {}, out);
    bytes = out.size();
    benchmark::DoNotOptimize(out);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_Kitty)->Unit(benchmark::kMillisecond);

// Block symbols for an 80 x 25 terminal of 8 x 16 cells, truecolor and 256 colours.
void BM_Symbols(benchmark::State& state) {
  const auto colours = static_cast<term::SymbolColours>(state.range(0));
  size_t bytes = 0;
  for (auto _ : state) {
    const auto rows = term::RenderSymbols(term::ToRgb(Display()), colours, {80, 25, {8, 16}});
    bytes = 0;
    for (const auto& r : rows) bytes += r.size() + 8;  // and the cursor move before each row
    benchmark::DoNotOptimize(rows);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_Symbols)
    ->Arg(static_cast<int>(term::SymbolColours::kTrueColour))
    ->Arg(static_cast<int>(term::SymbolColours::kIndexed256))
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
