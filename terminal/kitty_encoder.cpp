#include "terminal/kitty_encoder.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string_view>

#include "terminal/sequences.h"

namespace term {
namespace {

// zlib's fastest level: a 16-colour picture is long runs and repeats of a few three-byte
// pixels, which the quick match search already finds. On the 800 x 600 picture level 1 gives
// 71 KB in about 4 ms, level 6 41 KB in 11 ms: the time matters more than the bytes, which
// are already a twentieth of the raw pixels.
constexpr int kLevel = 1;
// A smaller hash table than zlib's default (2^13 entries rather than 2^15): it stays in the
// first-level cache, which on that picture takes a fifth off the time for no more bytes.
constexpr int kMemLevel = 6;

// A zlib stream fed in pieces (rows), so that a picture need not be held whole as RGB.
class Deflater {
 public:
  explicit Deflater(std::size_t total) {
    ok_ = deflateInit2(&z_, kLevel, Z_DEFLATED, 15, kMemLevel, Z_DEFAULT_STRATEGY) == Z_OK;
    if (!ok_) return;
    // Room for the worst case, uninitialised: the stream writes every byte it reports.
    capacity_ = deflateBound(&z_, static_cast<uLong>(total));
    out_.reset(new uint8_t[capacity_]);
    z_.next_out = out_.get();
    z_.avail_out = static_cast<uInt>(capacity_);
  }
  ~Deflater() {
    if (ok_ || out_) deflateEnd(&z_);
  }
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;

  void Add(const uint8_t* data, std::size_t size) { Run(data, size, Z_NO_FLUSH); }
  // Ends the stream; the deflated bytes, or an empty view when anything failed.
  std::basic_string_view<uint8_t> Finish() {
    Run(nullptr, 0, Z_FINISH);
    return ok_ ? std::basic_string_view<uint8_t>(out_.get(), z_.total_out)
               : std::basic_string_view<uint8_t>();
  }

 private:
  void Run(const uint8_t* data, std::size_t size, int flush) {
    if (!ok_) return;
    z_.next_in = const_cast<Bytef*>(data);
    z_.avail_in = static_cast<uInt>(size);
    for (;;) {
      if (z_.avail_out == 0) Grow();
      const int r = deflate(&z_, flush);
      if (flush == Z_FINISH ? r == Z_STREAM_END : z_.avail_in == 0) return;
      if (r != Z_OK && r != Z_BUF_ERROR) {
        ok_ = false;
        return;
      }
    }
  }
  void Grow() {
    const std::size_t used = z_.total_out;
    std::unique_ptr<uint8_t[]> bigger(new uint8_t[capacity_ * 2]);
    std::memcpy(bigger.get(), out_.get(), used);
    out_ = std::move(bigger);
    capacity_ *= 2;
    z_.next_out = out_.get() + used;
    z_.avail_out = static_cast<uInt>(capacity_ - used);
  }

  z_stream z_{};
  bool ok_ = false;
  std::size_t capacity_ = 0;
  std::unique_ptr<uint8_t[]> out_;
};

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

// The APC sequences for pixels already deflated.
void Send(int width, int height, int format, std::basic_string_view<uint8_t> deflated,
          const KittyPlacement& placement, std::string& out) {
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

void Encode(int width, int height, int format, const uint8_t* pixels, std::size_t size,
            const KittyPlacement& placement, std::string& out) {
  Deflater deflater(size);
  deflater.Add(pixels, size);
  Send(width, height, format, deflater.Finish(), placement, out);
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
  const IndexedImage scaled = same ? IndexedImage{} : ScaleIndexed(image, size);
  const IndexedImage& shown = same ? image : scaled;
  if (!shown.valid()) return;
  // Each row through the palette into RGB and on into the stream.
  std::array<Rgb, 256> table{};
  for (std::size_t i = 0; i < table.size(); ++i)
    table[i] = i < shown.palette.size() ? shown.palette[i]
                                        : (shown.palette.empty() ? Rgb{} : shown.palette[0]);
  const std::size_t row_bytes = static_cast<std::size_t>(shown.width) * 3;
  Deflater deflater(row_bytes * shown.height);
  std::unique_ptr<uint8_t[]> row(new uint8_t[row_bytes]);
  const uint8_t* src = shown.pixels.data();
  for (int y = 0; y < shown.height; ++y) {
    uint8_t* dst = row.get();
    for (int x = 0; x < shown.width; ++x, dst += 3) {
      const Rgb c = table[*src++];
      dst[0] = c.r;
      dst[1] = c.g;
      dst[2] = c.b;
    }
    deflater.Add(row.get(), row_bytes);
  }
  Send(shown.width, shown.height, 24, deflater.Finish(), placement, out);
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
