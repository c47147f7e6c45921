#include "picshow/find_picture.h"

namespace picshow {

std::optional<uint16_t> FindPicture(std::span<const uint8_t> data_image) {
  const size_t size = data_image.size();
  for (size_t i = 0; i <= kLastMarkerStart && i + 2 < size; ++i) {
    if (data_image[i] != 'K' || data_image[i + 1] != 'V' || data_image[i + 2] != 'Z') continue;
    // The picture begins after the length field, rounded down to whole 16-byte units,
    // plus the 4096 bytes of the filler: m + 4103 when m + 7 is a multiple of 16.
    return static_cast<uint16_t>(16 * ((i + 7) / 16) + 4096);
  }
  return std::nullopt;
}

}  // namespace picshow
