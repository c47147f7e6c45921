// picshow's planar PCX decoder and the check of the user's picture over arbitrary files:
// whatever the header says (planes, bits, bytes per line, rows, offsets), the decoder reads
// nothing beyond the file and writes nothing outside the emulated PC, and the check says
// something of any header. A file the check accepts, in any of its layouts, becomes 4
// one-bit planes that the check accepts too, and is drawn whole: every byte of its rectangle
// (from byte Xmin of the top row, its bytes per line wide, its height deep, in all four
// planes) is written. The first byte picks the page, the rest is the file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "picshow/pcx_planar.h"
#include "picshow/platform/pc_bus.h"
#include "picshow/user_picture.h"

namespace {

unsigned Word(std::span<const uint8_t> p, size_t at) { return p[at] | (p[at + 1] << 8); }

// Draws the accepted picture on page 0 over planes filled with `fill`.
void DrawOver(picshow::SvgaPc& pc, std::span<const uint8_t> file, uint8_t fill) {
  for (auto& plane : pc.planes) plane.fill(fill);
  picshow::DrawPcxPlanar(file, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static picshow::SvgaPc* pc = new picshow::SvgaPc(picshow::SvgaModel(picshow::Chip::kTrident));
  static picshow::SvgaPc* other = new picshow::SvgaPc(picshow::SvgaModel(picshow::Chip::kTrident));
  // libFuzzer's buffer ends with the file, so AddressSanitizer catches a read past it.
  const std::span<const uint8_t> file(data + 1, size - 1);
  {
    picshow::BindPc bind(*pc);
    picshow::DrawPcxPlanar(file, data[0] & 3);
  }
  if (!picshow::PcxProblem(file).empty()) return 0;

  // Accepted: in the VGA's layout, which the check accepts as well.
  const std::vector<uint8_t> planar = picshow::PlanarPcx(file);
  if (planar.size() < 128 || planar[3] != 1 || planar[65] != 4) abort();
  if (!picshow::PcxProblem(planar).empty()) abort();
  const picshow::PictureExtent extent = picshow::ExtentOnScreen(planar);
  if (extent.x < 0 || extent.x + extent.width > 800 || extent.height > 600) abort();

  // Drawn once over zeros and once over ones, a byte written by the picture is the same in
  // both.
  {
    picshow::BindPc bind(*pc);
    DrawOver(*pc, planar, 0x00);
  }
  {
    picshow::BindPc bind(*other);
    DrawOver(*other, planar, 0xFF);
  }
  const std::span<const uint8_t> drawn(planar);
  const unsigned x_min = Word(drawn, 4), height = Word(drawn, 10) - Word(drawn, 6) + 1;
  const unsigned line = Word(drawn, 66);
  for (size_t p = 0; p < 4; ++p) {
    for (unsigned row = 0; row < height; ++row) {
      for (unsigned x = x_min; x < x_min + line; ++x) {
        const size_t at = row * 100 + x;
        if (pc->planes[p][at] != other->planes[p][at]) abort();
      }
    }
  }
  return 0;
}
