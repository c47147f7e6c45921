// The picture encoders over any indexed picture and any terminal: the room a picture may
// fill comes from the terminal's size in cells, its cell size and its sixel limit, as the
// program takes them; the picture is fitted, scaled and sent as sixel and as kitty. The
// output must stay within the room, and decode to the fitted size in the picture's
// colours: the sixel through a small decoder here, the kitty pixels through zlib.
#include <stdlib.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/capabilities.h"
#include "terminal/kitty_encoder.h"
#include "terminal/picture_image.h"
#include "terminal/sixel_encoder.h"

namespace {

class Input {
 public:
  Input(const uint8_t* data, size_t size) : d_(data), n_(size) {}
  uint32_t Take(int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v = v << 8 | (at_ < n_ ? d_[at_++] : 0);
    return v;
  }
  // The rest of the input, repeated as needed (zeros when there is none).
  uint8_t Cycle(size_t i) const { return at_ < n_ ? d_[at_ + i % (n_ - at_)] : 0; }

 private:
  const uint8_t* d_;
  size_t n_;
  size_t at_ = 0;
};

// A terminal's number: mostly small, sometimes 0, 1 or as large as the probe parser lets
// through (it stops at 1,000,000).
int TerminalNumber(uint32_t v) {
  switch (v >> 14) {
    case 0:
      return 0;
    case 1:
      return 1;
    case 2:
      return 1000000;
    default:
      return static_cast<int>(v & 0x3FFF) % 4000;
  }
}

// The most pixels a fitted picture is encoded with here: as many as the largest source
// picture (160 x 120), as one row or one column of 19,200 pixels too, so that a run costs
// about a millisecond. Sizes beyond it take no path of the encoders that this one does not.
constexpr long long kLargestEncoded = 160 * 120;

struct Sixel {
  int width = 0;
  int height = 0;
  std::vector<int> pixels;  // register, -1 where unpainted
  std::vector<std::array<int, 3>> registers;
};

// Decodes the one sixel sequence the encoder makes: header, raster attributes, register
// definitions in percent, then bands. Any other form aborts.
Sixel DecodeSixel(std::string_view s) {
  Sixel out;
  size_t at = s.find("\x1bP");
  if (at == std::string_view::npos) abort();
  at = s.find('q', at);
  if (at == std::string_view::npos) abort();
  ++at;
  auto number = [&] {
    if (at >= s.size() || s[at] < '0' || s[at] > '9') abort();
    long v = 0;
    while (at < s.size() && s[at] >= '0' && s[at] <= '9') {
      v = v * 10 + (s[at++] - '0');
      if (v > 100000000) abort();
    }
    return static_cast<int>(v);
  };
  auto expect = [&](char c) {
    if (at >= s.size() || s[at] != c) abort();
    ++at;
  };
  expect('"');
  number();
  expect(';');
  number();
  expect(';');
  out.width = number();
  expect(';');
  out.height = number();
  out.pixels.assign(static_cast<size_t>(out.width) * out.height, -1);
  out.registers.assign(256, {-1, -1, -1});
  int colour = 0, x = 0, band = 0;
  while (at < s.size()) {
    const char c = s[at];
    if (c == '\x1b') break;
    if (c == '#') {
      ++at;
      colour = number();
      if (colour > 255) abort();
      if (at < s.size() && s[at] == ';') {
        ++at;
        if (number() != 2) abort();
        for (int& p : out.registers[colour]) {
          expect(';');
          p = number();
        }
      }
    } else if (c == '$') {
      ++at;
      x = 0;
    } else if (c == '-') {
      ++at;
      x = 0;
      ++band;
    } else {
      int count = 1;
      if (c == '!') {
        ++at;
        count = number();
      }
      if (at >= s.size() || s[at] < '?' || s[at] > '~') abort();
      const int bits = s[at++] - '?';
      for (int i = 0; i < count; ++i, ++x) {
        for (int b = 0; b < 6; ++b) {
          if ((bits >> b & 1) == 0) continue;
          const int y = band * 6 + b;
          // A pixel outside the raster is outside the room the picture was fitted to.
          if (x >= out.width || y >= out.height) abort();
          out.pixels[static_cast<size_t>(y) * out.width + x] = colour;
        }
      }
    }
  }
  if (s.substr(at) != "\x1b\\") abort();
  return out;
}

// The kitty sequences: the size given in the first chunk and the inflated payload.
void DecodeKitty(std::string_view s, int& width, int& height, std::string& pixels) {
  std::string base64;
  width = height = -1;
  size_t at = 0;
  bool more = true;
  while (more) {
    if (s.substr(at, 3) != "\x1b_G") abort();
    const size_t semi = s.find(';', at);
    const size_t end = s.find("\x1b\\", at);
    if (semi == std::string_view::npos || end == std::string_view::npos || semi > end) abort();
    const std::string control(s.substr(at + 3, semi - at - 3));
    if (width < 0) {
      if (std::sscanf(control.c_str(), "a=T,q=2,f=24,o=z,s=%d,v=%d", &width, &height) != 2) abort();
    }
    more = control.ends_with("m=1");
    if (!more && !control.ends_with("m=0")) abort();
    if (end - semi - 1 > term::kKittyChunk) abort();
    base64 += s.substr(semi + 1, end - semi - 1);
    at = end + 2;
  }
  if (at != s.size()) abort();
  static const std::string_view kDigits =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string deflated;
  uint32_t acc = 0;
  int bits = 0;
  for (char c : base64) {
    if (c == '=') break;
    const size_t v = kDigits.find(c);
    if (v == std::string_view::npos) abort();
    acc = acc << 6 | static_cast<uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      deflated += static_cast<char>(acc >> bits & 0xFF);
    }
  }
  pixels.assign(static_cast<size_t>(width) * height * 3, '\0');
  uLongf got = pixels.size();
  if (uncompress(reinterpret_cast<Bytef*>(pixels.data()), &got,
                 reinterpret_cast<const Bytef*>(deflated.data()), deflated.size()) != Z_OK ||
      got != pixels.size())
    abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in(data, size);
  term::IndexedImage image;
  image.width = static_cast<int>(in.Take(2) % 161);
  image.height = static_cast<int>(in.Take(2) % 121);
  term::TerminalAbilities a;
  a.protocol = (in.Take(1) & 1) ? term::PictureProtocol::kSixel : term::PictureProtocol::kKitty;
  a.columns = TerminalNumber(in.Take(2));
  a.rows = TerminalNumber(in.Take(2));
  a.cell = {TerminalNumber(in.Take(2)), TerminalNumber(in.Take(2))};
  a.picture_limit = {TerminalNumber(in.Take(2)), TerminalNumber(in.Take(2))};
  const size_t colours = 1 + in.Take(1) % 256;
  for (size_t i = 0; i < colours; ++i) {
    const uint32_t rgb = in.Take(3);
    image.palette.push_back({static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8),
                             static_cast<uint8_t>(rgb)});
  }
  image.pixels.resize(static_cast<size_t>(image.width) * image.height);
  for (size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = in.Cycle(i);
  // A pixel beyond the palette shows entry 0.
  auto colour_of = [&](uint8_t p) { return image.palette[p < image.palette.size() ? p : 0]; };

  const term::PixelSize room = term::PictureRoom(a);
  const term::PixelSize fitted = term::FitPicture({image.width, image.height}, room);
  if (image.width == 0 || image.height == 0) {
    if (fitted != term::PixelSize{}) abort();
    return 0;
  }
  if (fitted.width < 1 || fitted.height < 1) abort();
  if (room.width > 0 && room.height > 0 &&
      (fitted.width > room.width || fitted.height > room.height))
    abort();
  // Pictures are made at most kLargestEncoded large; the sizes above are checked whatever
  // they are.
  if (static_cast<long long>(fitted.width) * fitted.height > kLargestEncoded) return 0;
  const term::IndexedImage scaled = term::ScaleIndexed(image, fitted);
  if (scaled.width != fitted.width || scaled.height != fitted.height) abort();

  if (a.protocol == term::PictureProtocol::kSixel) {
    const Sixel sixel = DecodeSixel(term::EncodeSixel(scaled));
    if (sixel.width != fitted.width || sixel.height != fitted.height) abort();
    for (size_t i = 0; i < sixel.pixels.size(); ++i) {
      const int r = sixel.pixels[i];
      if (r < 0) abort();  // every pixel is painted
      const term::Rgb want = colour_of(scaled.pixels[i]);
      const std::array<int, 3> got = sixel.registers[static_cast<size_t>(r)];
      if (got[0] != term::SixelPercent(want.r) || got[1] != term::SixelPercent(want.g) ||
          got[2] != term::SixelPercent(want.b))
        abort();
    }
  } else {
    std::string out;
    term::EncodeKitty(image, fitted, {}, out);
    int width = 0, height = 0;
    std::string pixels;
    DecodeKitty(out, width, height, pixels);
    if (width != fitted.width || height != fitted.height) abort();
    for (size_t i = 0; i < scaled.pixels.size(); ++i) {
      const term::Rgb want = colour_of(scaled.pixels[i]);
      if (static_cast<uint8_t>(pixels[3 * i]) != want.r ||
          static_cast<uint8_t>(pixels[3 * i + 1]) != want.g ||
          static_cast<uint8_t>(pixels[3 * i + 2]) != want.b)
        abort();
    }
  }
  return 0;
}
