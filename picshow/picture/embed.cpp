// picshow_embed OWN_DATA PCX OUTPUT.cpp
// Writes the C++ source of picshow's DataImage: the bytes of OWN_DATA, then the
// picture container around PCX. Fails when PCX is missing or shorter than a PCX
// header, or when OWN_DATA break the container rules; warns, without failing, when
// the picture will not show as intended.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "picshow/picture/container.h"

namespace {

std::vector<uint8_t> ReadFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error(std::string("cannot read ") + path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: picshow_embed OWN_DATA PCX OUTPUT.cpp\n");
    return 2;
  }
  try {
    const std::vector<uint8_t> own = ReadFile(argv[1]);
    const std::vector<uint8_t> pcx = ReadFile(argv[2]);
    std::vector<std::string> warnings;
    try {
      warnings = picshow::PictureWarnings(pcx);
    } catch (const std::invalid_argument& e) {
      throw std::runtime_error(std::string(argv[2]) + ": " + e.what());
    }
    for (const std::string& w : warnings) {
      std::fprintf(stderr, "picshow_embed: warning: %s: %s\n", argv[2], w.c_str());
    }
    const picshow::Container c = picshow::BuildContainer(own, pcx);
    std::ofstream out(argv[3], std::ios::binary | std::ios::trunc);
    out << picshow::DataImageSource(c.bytes);
    out.close();
    if (!out) throw std::runtime_error(std::string("cannot write ") + argv[3]);
    std::printf(
        "picshow_embed: %zu bytes of own data, marker at %zu, picture of %zu bytes at %zu\n",
        own.size(), c.marker, pcx.size(), c.picture_start);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "picshow_embed: error: %s\n", e.what());
    std::remove(argv[3]);
    return 1;
  }
}
