// Finding the PCX file that travels in the program's own data: behind the first "KVZ"
// marker at offsets 0 to 10000, its length field and the 4096-byte filler.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace picshow {

inline constexpr uint16_t kLastMarkerStart = 10000;

// The offset in data_image at which the PCX file begins, or none when no marker starts at
// offsets 0 to 10000. Reads nothing beyond the end of data_image.
std::optional<uint16_t> FindPicture(std::span<const uint8_t> data_image);

// The same over the program's own DataImage.
std::optional<uint16_t> FindPicture();

}  // namespace picshow
