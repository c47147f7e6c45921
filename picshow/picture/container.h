// The block of picshow's initialised data: the program's own bytes, then the
// container that carries the picture behind them.
//
//   own data | "=" x n | "KVZ" | PCX size, 32-bit LE | 4096 spaces | PCX file
//               n >= 1    m                                             m + 4103
//
// n brings the marker offset m to m + 7 = 16 * k: the program finds the picture at
// 16 * floor((m + 7) / 16) + 4096, which is m + 4103 only under that alignment.
// The program looks for the marker at offsets 0 to 10000 and takes the first one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "picshow/find_picture.h"  // kLastMarkerStart: where the program stops looking

namespace picshow {

inline constexpr size_t kFillerSize = 4096;
inline constexpr size_t kPcxHeaderSize = 128;

struct Container {
  std::vector<uint8_t> bytes;
  size_t marker = 0;         // m
  size_t picture_start = 0;  // m + 4103
};

// Throws std::invalid_argument when the own data hold "KVZ" (it would be taken for
// the marker) or would push the marker beyond offset 10000.
Container BuildContainer(std::span<const uint8_t> own_data, std::span<const uint8_t> pcx);

// Reasons why a PCX file will not show as intended on the 800 x 600, 16-colour
// screen; empty when it will. Throws std::invalid_argument when the file is shorter
// than its 128-byte header.
std::vector<std::string> PictureWarnings(std::span<const uint8_t> pcx);

// A C++ source that defines picshow::DataImage (16-byte aligned) and kDataImageSize.
std::string DataImageSource(std::span<const uint8_t> bytes);

}  // namespace picshow
