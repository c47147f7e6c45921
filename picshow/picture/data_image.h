// picshow's initialised data as one byte block, offset 0 on a 16-byte boundary:
// the program's own identification bytes, then the container holding the picture.
// The definition is generated at build time (see container.h for the layout).
#pragma once

#include <cstddef>
#include <cstdint>

namespace picshow {

alignas(16) extern const uint8_t DataImage[];
extern const size_t kDataImageSize;

}  // namespace picshow
