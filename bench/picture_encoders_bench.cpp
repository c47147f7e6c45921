// The embedded picture as the terminal receives it: encode time and bytes for sixel, kitty
// and block symbols; our sixel encoder beside libsixel's and libchafa's sixel output on the
// same indexed picture in the same process. After the benchmarks a table gives each
// encoder's time and bytes as a ratio to ours and says whether its colours are exact (the
// output decoded by libsixel, every pixel within the percent scale's rounding of the picture).
#include <benchmark/benchmark.h>
#include <chafa.h>
#include <sixel.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "picshow/display/displayed_image.h"
#include "picshow/display/pc_model.h"
#include "picshow/find_picture.h"
#include "picshow/pcx_planar.h"
#include "picshow/picture/data_image.h"
#include "picshow/platform/pc_bus.h"
#include "picshow/svga_setup.h"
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

const term::RgbImage& DisplayRgb() {
  static const term::RgbImage rgb = term::ToRgb(Display());
  return rgb;
}

// The last output of each sixel encoder, checked for exact colours after the runs.
std::map<std::string, std::string>& SixelOutputs() {
  static std::map<std::string, std::string> outputs;
  return outputs;
}

void BM_Sixel(benchmark::State& state) {
  std::string out;
  for (auto _ : state) {
    out = term::EncodeSixel(Display());
    benchmark::DoNotOptimize(out);
  }
  state.counters["bytes"] = static_cast<double>(out.size());
  SixelOutputs()["BM_Sixel"] = out;
}
BENCHMARK(BM_Sixel)->Unit(benchmark::kMillisecond);

// libsixel with the picture's own 16 colours as its palette and the indexed pixels as they
// are (no quantising, no dithering).
int AppendSixel(char* data, int size, void* priv) {
  static_cast<std::string*>(priv)->append(data, static_cast<size_t>(size));
  return 0;
}

void BM_SixelLibsixel(benchmark::State& state) {
  const term::IndexedImage& image = Display();
  std::vector<unsigned char> palette;
  for (const term::Rgb& c : image.palette) palette.insert(palette.end(), {c.r, c.g, c.b});
  std::vector<unsigned char> pixels(image.pixels.begin(), image.pixels.end());
  std::string out;
  sixel_output_t* output = nullptr;
  sixel_dither_t* dither = nullptr;
  if (SIXEL_FAILED(sixel_output_new(&output, AppendSixel, &out, nullptr)) ||
      SIXEL_FAILED(sixel_dither_new(&dither, static_cast<int>(image.palette.size()), nullptr))) {
    state.SkipWithError("libsixel: no output or dither");
    return;
  }
  sixel_dither_set_palette(dither, palette.data());
  sixel_dither_set_pixelformat(dither, SIXEL_PIXELFORMAT_PAL8);
  for (auto _ : state) {
    out.clear();
    sixel_encode(pixels.data(), image.width, image.height, 8, dither, output);
    benchmark::DoNotOptimize(out);
  }
  state.counters["bytes"] = static_cast<double>(out.size());
  SixelOutputs()["BM_SixelLibsixel"] = out;
  sixel_dither_unref(dither);
  sixel_output_unref(output);
}
BENCHMARK(BM_SixelLibsixel)->Unit(benchmark::kMillisecond);

// libchafa's sixel canvas over 80 x 25 cells of 10 x 24 pixels (800 x 600), no dithering, from
// the picture's RGB pixels.
void BM_SixelChafa(benchmark::State& state) {
  const term::RgbImage& rgb = DisplayRgb();
  ChafaTermDb* db = chafa_term_db_get_default();
  ChafaTermInfo* info = chafa_term_db_get_fallback_info(db);
  ChafaCanvasConfig* config = chafa_canvas_config_new();
  chafa_canvas_config_set_pixel_mode(config, CHAFA_PIXEL_MODE_SIXELS);
  chafa_canvas_config_set_canvas_mode(config, CHAFA_CANVAS_MODE_TRUECOLOR);
  chafa_canvas_config_set_dither_mode(config, CHAFA_DITHER_MODE_NONE);
  chafa_canvas_config_set_geometry(config, 80, 25);
  chafa_canvas_config_set_cell_geometry(config, 10, 24);
  std::string out;
  for (auto _ : state) {
    ChafaCanvas* canvas = chafa_canvas_new(config);
    chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGB8, rgb.pixels.data(), rgb.width, rgb.height,
                                 rgb.width * 3);
    GString* s = chafa_canvas_print(canvas, info);
    out.assign(s->str, s->len);
    g_string_free(s, TRUE);
    chafa_canvas_unref(canvas);
    benchmark::DoNotOptimize(out);
  }
  state.counters["bytes"] = static_cast<double>(out.size());
  SixelOutputs()["BM_SixelChafa"] = out;
  chafa_canvas_config_unref(config);
  chafa_term_info_unref(info);
}
BENCHMARK(BM_SixelChafa)->Unit(benchmark::kMillisecond);

// kitty: the picture at its own size and scaled to 640 x 480 by picking pixels; "ratio" is
// the bytes against the same pixels sent uncompressed in base64.
void BM_Kitty(benchmark::State& state) {
  const term::PixelSize size{static_cast<int>(state.range(0)), static_cast<int>(state.range(1))};
  std::string out;
  for (auto _ : state) {
    out.clear();
    term::EncodeKitty(Display(), size, {}, out);
    benchmark::DoNotOptimize(out);
  }
  state.counters["bytes"] = static_cast<double>(out.size());
  state.counters["ratio"] = static_cast<double>(out.size()) / (size.width * size.height * 4.0);
}
BENCHMARK(BM_Kitty)->Args({800, 600})->Args({640, 480})->Unit(benchmark::kMillisecond);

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

// The largest channel difference between the decoded sixel and the picture, or -1 when it
// does not decode to a picture of the same size.
int SixelColourError(const std::string& sixel) {
  unsigned char* pixels = nullptr;
  unsigned char* palette = nullptr;
  int w = 0, h = 0, n = 0;
  std::string copy = sixel;
  if (SIXEL_FAILED(sixel_decode_raw(reinterpret_cast<unsigned char*>(copy.data()),
                                    static_cast<int>(copy.size()), &pixels, &w, &h, &palette, &n,
                                    nullptr)))
    return -1;
  const term::RgbImage& rgb = DisplayRgb();
  int worst = -1;
  if (w >= rgb.width && h >= rgb.height) {
    worst = 0;
    for (int y = 0; y < rgb.height; ++y)
      for (int x = 0; x < rgb.width; ++x) {
        const unsigned char* c = palette + 3 * pixels[static_cast<size_t>(y) * w + x];
        const uint8_t* p = rgb.pixels.data() + (static_cast<size_t>(y) * rgb.width + x) * 3;
        for (int k = 0; k < 3; ++k) worst = std::max(worst, std::abs(c[k] - p[k]));
      }
  }
  free(pixels);
  free(palette);
  return worst;
}

// Console output as usual, and each run kept for the table of ratios.
class Reporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      // Single runs, or the median of repetitions.
      if (!r.aggregate_name.empty() && r.aggregate_name != "median") continue;
      const auto bytes = r.counters.find("bytes");
      results[r.run_name.str()] = {r.GetAdjustedRealTime(),
                                   bytes == r.counters.end() ? 0.0 : double(bytes->second)};
    }
  }
  std::map<std::string, std::pair<double, double>> results;  // ms, bytes
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto ours = reporter.results.find("BM_Sixel");
  if (ours == reporter.results.end()) return 0;
  std::printf(
      "\nsixel, 800 x 600, 16 colours    time ms   x ours     bytes   x ours   colour error\n");
  for (const char* name : {"BM_Sixel", "BM_SixelLibsixel", "BM_SixelChafa"}) {
    const auto it = reporter.results.find(name);
    if (it == reporter.results.end()) continue;
    const auto [ms, bytes] = it->second;
    std::printf("%-30s %9.2f %8.1f %9.0f %8.2f   %d\n", name, ms, ms / ours->second.first, bytes,
                bytes / ours->second.second, SixelColourError(SixelOutputs()[name]));
  }
  std::printf(
      "(colour error: largest channel difference of the decoded sixel, 0-255; "
      "-1: does not decode to the picture's size)\n");
  benchmark::Shutdown();
  return 0;
}
