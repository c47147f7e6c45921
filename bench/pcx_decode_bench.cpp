// Decoding the embedded picture into the emulated planes, beside a plain copy of the same
// number of output bytes (4 planes x 562 rows x 100 bytes), the floor for any decoder.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "picshow/find_picture.h"
#include "picshow/pcx_planar.h"
#include "picshow/picture/data_image.h"
#include "picshow/platform/pc_bus.h"

namespace {

std::span<const uint8_t> EmbeddedPcx() {
  const auto start = picshow::FindPicture();
  if (!start) return {};
  // The span runs to the end of the data image, not of the picture, so its size also counts
  // whatever follows the picture.
  return {picshow::DataImage + *start, picshow::kDataImageSize - *start};
}

// Reads header bytes up to index 67 unchecked, so callers first make sure that the span holds the
// 128-byte PCX header.
size_t OutputBytes(std::span<const uint8_t> pcx) {
  // Both row bounds are inclusive, hence the + 1: bounds 0 and 561 give 562 rows.
  const size_t rows = static_cast<size_t>(pcx[10] | pcx[11] << 8) - (pcx[6] | pcx[7] << 8) + 1;
  return rows * pcx[65] * static_cast<size_t>(pcx[66] | pcx[67] << 8);
}

void BM_DecodeEmbeddedPicture(benchmark::State& state) {
  const auto pcx = EmbeddedPcx();
  if (pcx.size() < 128) return state.SkipWithError("no embedded picture");
  picshow::SvgaPc pc(picshow::SvgaModel(picshow::Chip::kTrident));
  picshow::BindPc bind(pc);
  for (auto _ : state) {
    picshow::DrawPcxPlanar(pcx, 0);
    // With 562 rows of 100 bytes a plane ends at offset 56199, so this keeps the last plane's
    // final byte observed.
    benchmark::DoNotOptimize(pc.planes[3][56199]);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * OutputBytes(pcx)));
  state.counters["input_bytes"] = static_cast<double>(pcx.size());
}
BENCHMARK(BM_DecodeEmbeddedPicture);

void BM_CopySameOutput(benchmark::State& state) {
  const auto pcx = EmbeddedPcx();
  if (pcx.size() < 128) return state.SkipWithError("no embedded picture");
  const size_t n = OutputBytes(pcx);
  // Both buffers are filled here, before timing starts, so the loop doesn't pay for first touching
  // their pages.
  std::vector<uint8_t> from(n, 0x5A), to(n);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), n);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * n));
}
BENCHMARK(BM_CopySameOutput);

}  // namespace

BENCHMARK_MAIN();
