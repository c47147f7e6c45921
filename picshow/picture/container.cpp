/*
 * Packs the program's own bytes and a PCX file into one block, judges a PCX header against the
 * screen, and turns a finished block into C++ source text. The three public functions share no
 * state: BuildContainer copies the picture without looking inside it, so a caller runs
 * PictureWarnings separately, then hands the container's bytes to DataImageSource. BuildContainer
 * settles both offsets before it appends a byte.
 */
#include "picshow/picture/container.h"

#include <algorithm>
#include <stdexcept>
#include <string_view>

namespace picshow {

namespace {

constexpr std::string_view kMarker = "KVZ";

// Reads a little-endian word with no bounds check; the caller must ensure at + 1 lies inside pcx.
unsigned Word(std::span<const uint8_t> pcx, size_t at) {
  return static_cast<unsigned>(pcx[at]) | (static_cast<unsigned>(pcx[at + 1]) << 8);
}

}  // namespace

Container BuildContainer(std::span<const uint8_t> own_data, std::span<const uint8_t> pcx) {
  if (std::search(own_data.begin(), own_data.end(), kMarker.begin(), kMarker.end()) !=
      own_data.end()) {
    throw std::invalid_argument(
        "the program's own data contain \"KVZ\", which would be taken for the picture marker");
  }
  // The size field holds 32 bits, so this check keeps the later cast from dropping high bits.
  if (pcx.size() > 0xFFFFFFFFu) throw std::invalid_argument("picture larger than 4 GiB");

  // At least one "=", as many as bring m + 7 to a multiple of 16.
  size_t fill = 1;
  while ((own_data.size() + fill + 7) % 16 != 0) ++fill;
  Container c;
  // With 100 own bytes, fill becomes 5 and the marker 105, since 105 + 7 = 112 = 16 * 7; the
  // picture then starts at 4208.
  c.marker = own_data.size() + fill;
  if (c.marker > kLastMarkerStart) {
    throw std::invalid_argument(
        "the program's own data (" + std::to_string(own_data.size()) +
        " bytes) push the picture marker to offset " + std::to_string(c.marker) + ", beyond " +
        std::to_string(kLastMarkerStart) + " where the program stops looking");
  }
  c.picture_start = c.marker + kMarker.size() + 4 + kFillerSize;

  c.bytes.reserve(c.picture_start + pcx.size());
  c.bytes.assign(own_data.begin(), own_data.end());
  c.bytes.insert(c.bytes.end(), fill, '=');
  c.bytes.insert(c.bytes.end(), kMarker.begin(), kMarker.end());
  const auto size = static_cast<uint32_t>(pcx.size());
  // Low byte first: a size of 1000 (3E8h) is stored as E8h 03h 00h 00h.
  for (int shift = 0; shift < 32; shift += 8)
    c.bytes.push_back(static_cast<uint8_t>(size >> shift));
  c.bytes.insert(c.bytes.end(), kFillerSize, ' ');
  c.bytes.insert(c.bytes.end(), pcx.begin(), pcx.end());
  return c;
}

std::vector<std::string> PictureWarnings(std::span<const uint8_t> pcx) {
  // Must come first, because the header reads below are unchecked.
  if (pcx.size() < kPcxHeaderSize) {
    throw std::invalid_argument("a PCX file is at least its 128-byte header long; this one has " +
                                std::to_string(pcx.size()) + " bytes");
  }
  std::vector<std::string> warnings;
  if (pcx[2] != 1) {
    warnings.push_back("encoding byte is " + std::to_string(pcx[2]) +
                       ", not 1 (run-length): nothing will be drawn");
  }
  if (pcx[65] > 4) {
    warnings.push_back(std::to_string(pcx[65]) +
                       " planes: the screen has 4, the picture will be drawn garbled");
  }
  const unsigned xmin = Word(pcx, 4), ymin = Word(pcx, 6), xmax = Word(pcx, 8),
                 ymax = Word(pcx, 10);
  // The bounds are unsigned, so reversed ones would wrap to a huge number; they count as width 0
  // or height 1 instead and raise no size warning.
  const unsigned width = xmax >= xmin ? xmax - xmin + 1 : 0;
  const unsigned height = ymax >= ymin ? ymax - ymin + 1 : 1;
  if (width > 800) {
    warnings.push_back(std::to_string(width) +
                       " pixels wide: the screen is 800, the excess wraps onto the next row");
  }
  if (height > 600) {
    warnings.push_back(std::to_string(height) +
                       " rows high: the screen has 600, the rows beyond run past it");
  }
  return warnings;
}

std::string DataImageSource(std::span<const uint8_t> bytes) {
  std::string s;
  // Four characters cover the longest entry, three digits and a comma; the rest is room for the
  // fixed text.
  s.reserve(bytes.size() * 4 + 512);
  s += "// Generated at build time by picshow_embed: picshow's own data and its picture.\n";
  // The header's extern declarations give the const definitions external linkage; without them
  // each would be private to the generated source.
  s += "#include \"picshow/picture/data_image.h\"\n\nnamespace picshow {\n\n";
  s += "alignas(16) const uint8_t DataImage[] = {";
  for (size_t i = 0; i < bytes.size(); ++i) {
    s += (i % 24 == 0) ? "\n" : "";
    s += std::to_string(bytes[i]);
    s += ',';
  }
  s += "\n};\n\nconst size_t kDataImageSize = sizeof(DataImage);\n\n}  // namespace picshow\n";
  return s;
}

}  // namespace picshow
