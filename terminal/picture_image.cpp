/*
 * Works out display sizes for pictures and converts or resamples their pixel buffers. The
 * functions share no state: each builds its result from its arguments, and the converters test
 * valid() first, so that their loops can index the source without bounds checks. An invalid source
 * or unusable target size gives an image of zero width and height, which itself fails valid(), so
 * a caller can test the result alone.
 */
#include "terminal/picture_image.h"

#include <algorithm>

namespace term {

bool IndexedImage::valid() const {
  return width > 0 && height > 0 && palette.size() <= 256 &&
         pixels.size() == static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
}

bool RgbImage::valid() const {
  return width > 0 && height > 0 &&
         pixels.size() == static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3;
}

PixelSize FitPicture(PixelSize picture, PixelSize area) {
  if (picture.width <= 0 || picture.height <= 0) return {0, 0};
  if (area.width <= 0 || area.height <= 0) return picture;
  if (picture.width > area.width || picture.height > area.height) return FillPicture(picture, area);
  // Both quotients are at least 1 here, since larger pictures went to FillPicture. 800 × 562 in
  // 1700 × 1200 gives min(2, 2) = 2, so 1600 × 1124.
  const int times = std::min(area.width / picture.width, area.height / picture.height);
  return {picture.width * times, picture.height * times};
}

PixelSize FillPicture(PixelSize picture, PixelSize area) {
  if (picture.width <= 0 || picture.height <= 0) return {0, 0};
  if (area.width <= 0 || area.height <= 0) return picture;
  // Compare the two ratios in integers: the width limits when area.w / pic.w < area.h / pic.h.
  const long long wa = static_cast<long long>(area.width) * picture.height;
  const long long ha = static_cast<long long>(area.height) * picture.width;
  PixelSize out;
  // The product compared also yields the other side, rounded down: for 800 × 600 in 400 × 400, wa
  // = 240000 and ha = 320000, so the width is 400 and the height 240000 / 800 = 300.
  if (wa <= ha) {
    out.width = area.width;
    out.height = static_cast<int>(wa / picture.width);
  } else {
    out.height = area.height;
    out.width = static_cast<int>(ha / picture.height);
  }
  // A very flat or narrow picture can round to 0: 1000 × 1 in 100 × 100 gives height 100 / 1000 =
  // 0.
  out.width = std::max(out.width, 1);
  out.height = std::max(out.height, 1);
  return out;
}

IndexedImage ScaleIndexed(const IndexedImage& image, PixelSize size) {
  IndexedImage out;
  // Copied before the check, so a rejected call still returns the palette.
  out.palette = image.palette;
  if (!image.valid() || size.width <= 0 || size.height <= 0) return out;
  out.width = size.width;
  out.height = size.height;
  out.pixels.resize(static_cast<std::size_t>(size.width) * size.height);
  // Sample the centre of each output pixel's footprint in the source.
  std::vector<int> src_x(size.width);
  // From 4 columns to 2, x = 0 picks 1 * 4 / 4 = 1 and x = 1 picks 3 * 4 / 4 = 3. The factor stays
  // below 1, so the index never reaches the source width and needs no clamp.
  for (int x = 0; x < size.width; ++x)
    src_x[x] = static_cast<int>((2LL * x + 1) * image.width / (2LL * size.width));
  for (int y = 0; y < size.height; ++y) {
    const int sy = static_cast<int>((2LL * y + 1) * image.height / (2LL * size.height));
    const uint8_t* src = image.pixels.data() + static_cast<std::size_t>(sy) * image.width;
    uint8_t* dst = out.pixels.data() + static_cast<std::size_t>(y) * size.width;
    for (int x = 0; x < size.width; ++x) dst[x] = src[src_x[x]];
  }
  return out;
}

RgbImage ToRgb(const IndexedImage& image) {
  RgbImage out;
  if (!image.valid()) return out;
  out.width = image.width;
  out.height = image.height;
  out.pixels.resize(static_cast<std::size_t>(image.width) * image.height * 3);
  // Every byte value gets an entry, so the pixel loop needs no range check.
  std::array<Rgb, 256> table{};
  for (std::size_t i = 0; i < table.size(); ++i)
    table[i] = i < image.palette.size() ? image.palette[i]
                                        : (image.palette.empty() ? Rgb{} : image.palette[0]);
  uint8_t* dst = out.pixels.data();
  for (const uint8_t v : image.pixels) {
    *dst++ = table[v].r;
    *dst++ = table[v].g;
    *dst++ = table[v].b;
  }
  return out;
}

RgbImage ScaleRgb(const RgbImage& image, PixelSize size) {
  RgbImage out;
  if (!image.valid() || size.width <= 0 || size.height <= 0) return out;
  out.width = size.width;
  out.height = size.height;
  out.pixels.resize(static_cast<std::size_t>(size.width) * size.height * 3);
  // The centre of each output pixel's footprint in the source, as ScaleIndexed samples.
  std::vector<std::size_t> src_x(size.width);
  // Byte offsets: multiplying by 3 after the division keeps each on a pixel's first byte.
  for (int x = 0; x < size.width; ++x)
    src_x[x] = static_cast<std::size_t>((2LL * x + 1) * image.width / (2LL * size.width)) * 3;
  uint8_t* dst = out.pixels.data();
  for (int y = 0; y < size.height; ++y) {
    const int sy = static_cast<int>((2LL * y + 1) * image.height / (2LL * size.height));
    const uint8_t* src = image.pixels.data() + static_cast<std::size_t>(sy) * image.width * 3;
    for (int x = 0; x < size.width; ++x, dst += 3) {
      const uint8_t* p = src + src_x[x];
      dst[0] = p[0];
      dst[1] = p[1];
      dst[2] = p[2];
    }
  }
  return out;
}

}  // namespace term
