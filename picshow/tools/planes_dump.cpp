// picshow_planes_dump FILE.pcx OUT.raw
// picshow_planes_dump --embedded OUT.raw PCX_OUT
//
// Decodes a PCX file (or the picture embedded in picshow's data, which it also writes to
// PCX_OUT) into page 0 of an emulated 800 x 600 16-colour display and writes the pixels'
// colour numbers as raw bytes: 800 a row, for rows 0 to Ymax - Ymin (at most 600).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <span>
#include <vector>

#include "picshow/find_picture.h"
#include "picshow/pcx_planar.h"
#include "picshow/picture/data_image.h"
#include "picshow/platform/pc_bus.h"

namespace {

bool WriteFile(const char* path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<uint8_t> pcx;
  if (argc == 4 && std::strcmp(argv[1], "--embedded") == 0) {
    const std::span<const uint8_t> data(picshow::DataImage, picshow::kDataImageSize);
    const auto start = picshow::FindPicture(data);
    if (!start || *start >= data.size()) {
      std::fprintf(stderr, "no picture in the program's data\n");
      return 1;
    }
    pcx.assign(data.begin() + *start, data.end());
    if (!WriteFile(argv[3], pcx)) return 1;
  } else if (argc == 3) {
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "cannot read %s\n", argv[1]);
      return 1;
    }
    pcx.assign(std::istreambuf_iterator<char>(in), {});
  } else {
    std::fprintf(stderr, "usage: %s FILE.pcx OUT.raw | --embedded OUT.raw PCX_OUT\n", argv[0]);
    return 2;
  }

  picshow::SvgaPc pc(picshow::SvgaModel(picshow::Chip::kTrident));
  picshow::BindPc bind(pc);
  picshow::Regs r;
  r.ax = 0x005B;  // the Trident BIOS's 800 x 600 16-colour mode
  picshow::Int10(r);
  picshow::DrawPcxPlanar(pcx, 0);

  auto word = [&](size_t i) { return i + 1 < pcx.size() ? pcx[i] | pcx[i + 1] << 8 : 0; };
  const int ymin = word(6), ymax = word(10);
  const int rows = std::min(ymax >= ymin ? ymax - ymin + 1 : 1, 600);
  std::vector<uint8_t> pixels;
  pixels.reserve(static_cast<size_t>(rows) * 800);
  for (int row = 0; row < rows; ++row)
    for (int x = 0; x < 800; ++x) pixels.push_back(pc.Pixel(x, row));
  return WriteFile(argv[2], pixels) ? 0 : 1;
}
