#include "terminal/kitty_encoder.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <vector>

#include "terminal/sequences.h"

namespace term {
namespace {

// zlib's fastest level: a 16-colour picture is long runs and repeats of a few three-byte
// pixels, which the quick match search already finds; the higher levels cost several times
// the time for a few percent fewer bytes.
constexpr int kLevel = 1;

std::vector<uint8_t> Deflate(const uint8_t* data, std::size_t size) {
  z_stream z{};
  std::vector<uint8_t> out;
  if (deflateInit2(&z, kLevel, Z_DEFLATED, 15, 9, Z_DEFAULT_STRATEGY) != Z_OK) return out;
  out.resize(deflateBound(&z, static_cast<uLong>(size)));
  z.next_in = const_cast<Bytef*>(data);
  z.avail_in = static_cast<uInt>(size);
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  const int r = deflate(&z, Z_FINISH);
  out.resize(r == Z_STREAM_END ? z.total_out : 0);
  deflateEnd(&z);
  return out;
}

// Standard base64 with padding, as the protocol's payload is.
void AppendBase64(const uint8_t* data, std::size_t size, std::string& out) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  const std::size_t at = out.size();
  out.resize(at + (size + 2) / 3 * 4);
  char* p = out.data() + at;
  std::size_t i = 0;
  for (; i + 3 <= size; i += 3) {
    const uint32_t v = uint32_t{data[i]} << 16 | uint32_t{data[i + 1]} << 8 | data[i + 2];
    *p++ = kDigits[v >> 18];
    *p++ = kDigits[(v >> 12) & 63];
    *p++ = kDigits[(v >> 6) & 63];
    *p++ = kDigits[v & 63];
  }
  if (i < size) {
    const uint32_t v = uint32_t{data[i]} << 16 | (i + 1 < size ? uint32_t{data[i + 1]} << 8 : 0);
    *p++ = kDigits[v >> 18];
    *p++ = kDigits[(v >> 12) & 63];
    *p++ = i + 1 < size ? kDigits[(v >> 6) & 63] : '=';
    *p++ = '=';
  }
}

void Encode(int width, int height, int format, const uint8_t* pixels, std::size_t size,
            const KittyPlacement& placement, std::string& out) {
  const std::vector<uint8_t> deflated = Deflate(pixels, size);
  if (deflated.empty()) return;
  std::string data;
  AppendBase64(deflated.data(), deflated.size(), data);
  const std::string control = "a=T,q=2,f=" + std::to_string(format) + ",o=z" +
                              ",s=" + std::to_string(width) + ",v=" + std::to_string(height) +
                              ",i=" + std::to_string(placement.image_id) +
                              (placement.keep_cursor ? ",C=1" : "");
  out.reserve(out.size() + data.size() + data.size() / kKittyChunk * 12 + control.size() + 16);
  std::size_t at = 0;
  bool first = true;
  do {
    const std::size_t n = std::min(kKittyChunk, data.size() - at);
    const bool more = at + n < data.size();
    out += seq::kApc;
    out += 'G';
    // The control keys travel with the first chunk only; later chunks carry just m=.
    if (first) out += control + ',';
    out += more ? "m=1;" : "m=0;";
    out.append(data, at, n);
    out += seq::kSt;
    at += n;
    first = false;
  } while (at < data.size());
}

}  // namespace

void EncodeKitty(const RgbImage& image, const KittyPlacement& placement, std::string& out) {
  if (!image.valid()) return;
  Encode(image.width, image.height, 24, image.pixels.data(), image.pixels.size(), placement, out);
}

void EncodeKitty(const IndexedImage& image, PixelSize size, const KittyPlacement& placement,
                 std::string& out) {
  if (!image.valid()) return;
  const bool same = (size.width == 0 && size.height == 0) ||
                    (size.width == image.width && size.height == image.height);
  EncodeKitty(ToRgb(same ? image : ScaleIndexed(image, size)), placement, out);
}

void EncodeKittyRgba(int width, int height, const uint8_t* pixels, std::size_t size,
                     const KittyPlacement& placement, std::string& out) {
  if (width <= 0 || height <= 0 || pixels == nullptr ||
      size != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4)
    return;
  Encode(width, height, 32, pixels, size, placement, out);
}

std::string KittyDelete(uint32_t image_id) {
  std::string out(seq::kApc);
  out += "Ga=d,d=I,q=2,i=" + std::to_string(image_id);
  out += seq::kSt;
  return out;
}

}  // namespace term
