// picshow's planar PCX decoder over arbitrary files: whatever the header says (planes,
// bytes per line, rows, offsets), it reads nothing beyond the file and writes nothing
// outside the emulated PC. The first byte picks the page, the rest is the file.
#include <cstddef>
#include <cstdint>
#include <span>

#include "picshow/pcx_planar.h"
#include "picshow/platform/pc_bus.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static picshow::SvgaPc* pc = new picshow::SvgaPc(picshow::SvgaModel(picshow::Chip::kTrident));
  static picshow::BindPc bind(*pc);
  // libFuzzer's buffer ends with the file, so AddressSanitizer catches a read past it.
  const std::span<const uint8_t> file(data + 1, size - 1);
  picshow::DrawPcxPlanar(file, data[0] & 3);
  return 0;
}
