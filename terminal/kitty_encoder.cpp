#include "terminal/kitty_encoder.h"

#include <glib.h>

#include <algorithm>
#include <memory>

namespace term {
namespace {

void encode(int width, int height, int format, const std::uint8_t* pixels, std::size_t size,
            const KittyPlacement& placement, std::string& out) {
  std::unique_ptr<gchar, decltype(&g_free)> b64(g_base64_encode(pixels, size), &g_free);
  const std::string_view data(b64.get());
  const std::string control = "a=T,q=2,f=" + std::to_string(format) +
                              ",s=" + std::to_string(width) + ",v=" + std::to_string(height) +
                              ",i=" + std::to_string(placement.image_id) +
                              (placement.keep_cursor ? ",C=1" : "");
  std::size_t at = 0;
  bool first = true;
  do {
    const std::size_t n = std::min(kKittyChunk, data.size() - at);
    const bool more = at + n < data.size();
    out += "\x1b_G";
    // The control keys travel with the first chunk only; later chunks carry just m=.
    if (first) out += control + ',';
    out += more ? "m=1;" : "m=0;";
    out.append(data.substr(at, n));
    out += "\x1b\\";
    at += n;
    first = false;
  } while (at < data.size());
}

}  // namespace

void EncodeKitty(const RgbImage& image, const KittyPlacement& placement, std::string& out) {
  if (!image.valid()) return;
  encode(image.width, image.height, 24, image.pixels.data(), image.pixels.size(), placement, out);
}

void EncodeKittyRgba(int width, int height, const std::uint8_t* pixels, std::size_t size,
                     const KittyPlacement& placement, std::string& out) {
  if (width <= 0 || height <= 0 || pixels == nullptr ||
      size != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4)
    return;
  encode(width, height, 32, pixels, size, placement, out);
}

std::string KittyDelete(std::uint32_t image_id) {
  return "\x1b_Ga=d,d=I,q=2,i=" + std::to_string(image_id) + "\x1b\\";
}

}  // namespace term
