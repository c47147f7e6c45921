// The guild's picture: a night sky over a loom. A dithered sky from black to dusk
// rose, stars, a crescent moon with its glow, the chrome-gold "zzQM" letters with
// bevels and a drop shadow, two threads woven over and under them, the guild's name
// in a bitmap font of our own, dark hills, and a tapestry hanging from a beam.
//
// Only basic IEEE arithmetic and sqrt are used (our own sine, no library
// transcendentals, a fixed-seed generator), each operation rounded on its own (the build
// forbids fusing a multiply and an add), so every build draws the same pixels.
#include "picshow/picture/art.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

namespace picshow {

namespace {

// The picture's 16 colours by name, and the colour number each has in the palette.
enum Colour : uint8_t {
  kBlack,
  kNavy,
  kDeepBlue,
  kBlue,
  kViolet,
  kPurple,
  kRose,
  kBronze,
  kGold,
  kLightGold,
  kCream,
  kSilver,
  kDarkTeal,
  kTeal,
  kCrimson,
  kLightCrimson,
};

struct PaletteEntry {
  Colour colour;
  Rgb rgb;
};

// Every component a multiple of 4, so that dividing by 4 for the DAC is exact.
constexpr std::array<PaletteEntry, 16> kPalette = {{
    {kBlack, {0, 0, 0}},
    {kNavy, {8, 8, 36}},
    {kDeepBlue, {20, 28, 80}},
    {kBlue, {40, 52, 128}},
    {kViolet, {80, 68, 156}},
    {kPurple, {136, 80, 164}},
    {kRose, {204, 108, 148}},  // dusk rose
    {kBronze, {116, 64, 20}},
    {kGold, {200, 140, 40}},
    {kLightGold, {248, 208, 100}},
    {kCream, {252, 248, 224}},
    {kSilver, {160, 168, 204}},
    {kDarkTeal, {12, 88, 104}},
    {kTeal, {40, 164, 168}},
    {kCrimson, {148, 24, 52}},
    {kLightCrimson, {224, 76, 84}},
}};

constexpr bool EveryColourAtItsNumber() {
  for (size_t i = 0; i < kPalette.size(); ++i) {
    if (kPalette[i].colour != i) return false;
    if (kPalette[i].rgb.r % 4 != 0 || kPalette[i].rgb.g % 4 != 0 || kPalette[i].rgb.b % 4 != 0)
      return false;
  }
  return true;
}
static_assert(EveryColourAtItsNumber(),
              "the palette lists each colour at its number, components / 4 exact");

constexpr double kPi = 3.14159265358979323846;

// sin(x) by a Taylor series after reduction to [-pi, pi]: plenty for drawing, and
// exactly reproducible wherever doubles are IEEE.
double Sine(double x) {
  x -= 2 * kPi * std::floor((x + kPi) / (2 * kPi));
  const double x2 = x * x;
  double term = x, sum = x;
  for (int n = 1; n <= 11; ++n) {
    term *= -x2 / ((2 * n) * (2 * n + 1));
    sum += term;
  }
  return sum;
}

double Clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

// xorshift32 with a fixed seed.
class Rng {
 public:
  explicit Rng(uint32_t seed) : s_(seed) {}
  uint32_t Next() {
    s_ ^= s_ << 13;
    s_ ^= s_ >> 17;
    s_ ^= s_ << 5;
    return s_;
  }
  int Below(int n) { return static_cast<int>(Next() % static_cast<uint32_t>(n)); }
  double Unit() { return (Next() >> 8) / 16777216.0; }

 private:
  uint32_t s_;
};

// Ordered dithering with the 8 x 8 Bayer matrix.
constexpr std::array<std::array<uint8_t, 8>, 8> kBayer = {{
    {0, 32, 8, 40, 2, 34, 10, 42},
    {48, 16, 56, 24, 50, 18, 58, 26},
    {12, 44, 4, 36, 14, 46, 6, 38},
    {60, 28, 52, 20, 62, 30, 54, 22},
    {3, 35, 11, 43, 1, 33, 9, 41},
    {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37},
    {63, 31, 55, 23, 61, 29, 53, 21},
}};

double Threshold(int x, int y) { return (kBayer[y & 7][x & 7] + 0.5) / 64.0; }

// Picks a colour of the ramp for t in 0..1, dithering between neighbours.
template <size_t N>
uint8_t Dither(const std::array<uint8_t, N>& ramp, double t, int x, int y) {
  const double pos = Clamp01(t) * (N - 1);
  size_t i = static_cast<size_t>(pos);
  if (i >= N - 1) return ramp[N - 1];
  return (pos - static_cast<double>(i)) > Threshold(x, y) ? ramp[i + 1] : ramp[i];
}

// Picks the nearest colour of the ramp, no dithering.
template <size_t N>
uint8_t Step(const std::array<uint8_t, N>& ramp, double t) {
  return ramp[std::min(N - 1, static_cast<size_t>(Clamp01(t) * (N - 1) + 0.5))];
}

constexpr std::array<uint8_t, 7> kSkyRamp = {kBlack,  kNavy,   kDeepBlue, kBlue,
                                             kViolet, kPurple, kRose};
constexpr std::array<uint8_t, 5> kGoldRamp = {kNavy, kBronze, kGold, kLightGold, kCream};
constexpr std::array<uint8_t, 4> kCrimsonRamp = {kBlack, kCrimson, kLightCrimson, kRose};
constexpr std::array<uint8_t, 4> kTealRamp = {kNavy, kDarkTeal, kTeal, kSilver};
constexpr std::array<uint8_t, 4> kDarkYarnRamp = {kBlack, kNavy, kDeepBlue, kBlue};
constexpr std::array<uint8_t, 4> kThreadGoldRamp = {kBronze, kGold, kLightGold, kCream};

// A one-bit mask the size of the picture.
struct Mask {
  Mask() : bits(static_cast<size_t>(kPictureWidth) * kPictureHeight, 0) {}
  bool At(int x, int y) const {
    return x >= 0 && y >= 0 && x < kPictureWidth && y < kPictureHeight &&
           bits[static_cast<size_t>(y) * kPictureWidth + static_cast<size_t>(x)] != 0;
  }
  void Set(int x, int y) {
    if (x >= 0 && y >= 0 && x < kPictureWidth && y < kPictureHeight) {
      bits[static_cast<size_t>(y) * kPictureWidth + static_cast<size_t>(x)] = 1;
    }
  }
  std::vector<uint8_t> bits;
};

struct Point {
  double x, y;
};

// Fills a polygon by the even-odd rule, sampling at pixel centres.
void FillPolygon(Mask& mask, const std::vector<Point>& poly) {
  double top = poly[0].y, bottom = poly[0].y;
  for (const Point& p : poly) {
    top = std::min(top, p.y);
    bottom = std::max(bottom, p.y);
  }
  std::vector<double> xs;
  for (int y = std::max(0, static_cast<int>(std::floor(top)));
       y <= std::min(kPictureHeight - 1, static_cast<int>(bottom)); ++y) {
    const double cy = y + 0.5;
    xs.clear();
    for (size_t i = 0; i < poly.size(); ++i) {
      const Point a = poly[i], b = poly[(i + 1) % poly.size()];
      if ((a.y <= cy) != (b.y <= cy)) xs.push_back(a.x + (cy - a.y) * (b.x - a.x) / (b.y - a.y));
    }
    std::sort(xs.begin(), xs.end());
    for (size_t i = 0; i + 1 < xs.size(); i += 2) {
      for (int x = static_cast<int>(std::ceil(xs[i] - 0.5)); x + 0.5 < xs[i + 1]; ++x)
        mask.Set(x, y);
    }
  }
}

// Chamfer (3-4) distance of every pixel to the nearest pixel whose mask bit is
// not `inside`, in pixels.
std::vector<double> Distance(const Mask& mask, bool inside) {
  const int w = kPictureWidth, h = kPictureHeight;
  constexpr int kFar = 1 << 20;
  std::vector<int> d(static_cast<size_t>(w) * h);
  auto at = [&](int x, int y) -> int& {
    return d[static_cast<size_t>(y) * w + static_cast<size_t>(x)];
  };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) at(x, y) = mask.At(x, y) == inside ? kFar : 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      int& v = at(x, y);
      if (x > 0) v = std::min(v, at(x - 1, y) + 3);
      if (y > 0) {
        v = std::min(v, at(x, y - 1) + 3);
        if (x > 0) v = std::min(v, at(x - 1, y - 1) + 4);
        if (x + 1 < w) v = std::min(v, at(x + 1, y - 1) + 4);
      }
    }
  }
  for (int y = h - 1; y >= 0; --y) {
    for (int x = w - 1; x >= 0; --x) {
      int& v = at(x, y);
      if (x + 1 < w) v = std::min(v, at(x + 1, y) + 3);
      if (y + 1 < h) {
        v = std::min(v, at(x, y + 1) + 3);
        if (x + 1 < w) v = std::min(v, at(x + 1, y + 1) + 4);
        if (x > 0) v = std::min(v, at(x - 1, y + 1) + 4);
      }
    }
  }
  std::vector<double> out(d.size());
  for (size_t i = 0; i < d.size(); ++i) out[i] = d[i] / 3.0;
  return out;
}

// ---------------------------------------------------------------------------
// Layout

constexpr int kHorizon = 440;  // where the sky reaches its rosiest
constexpr double kMoonX = 676, kMoonY = 82, kMoonR = 46;
constexpr double kLogoTop = 126, kCapHeight = 168, kLogoBaseline = kLogoTop + kCapHeight;
constexpr double kSlant = 0.2;  // italic shear of the letters
constexpr double kThreadY = 212, kThreadAmp = 44, kThreadWave = 172, kThreadHalf = 6.5;
constexpr int kNameTop = 336;
constexpr int kBeamTop = 410, kBeamBottom = 424, kBeamLeft = 52, kBeamRight = 748;
constexpr int kClothLeft = 70, kClothRight = 730, kClothTop = 424, kClothBottom = 532;

double SkyLevel(int x, int y) {
  double t = static_cast<double>(y) / kHorizon;
  t = Clamp01(t) * Clamp01(t) * 0.92;
  // The moon's glow, falling off with the square of the distance from its rim.
  const double dx = x - kMoonX, dy = (y - kMoonY) * 1.1;
  const double r = std::sqrt(dx * dx + dy * dy) - kMoonR;
  // Inside the disc (the shadowed part of the moon) the glow is at its brightest.
  t += r > 0 ? 0.42 / (1.0 + (r / 38.0) * (r / 38.0)) : 0.42;
  return t;
}

void DrawSky(Raster& img) {
  for (int y = 0; y < kPictureHeight; ++y)
    for (int x = 0; x < kPictureWidth; ++x) img.Set(x, y, Dither(kSkyRamp, SkyLevel(x, y), x, y));
}

bool InMoonGlowFree(int x, int y) {
  const double dx = x - kMoonX, dy = y - kMoonY;
  return dx * dx + dy * dy < (kMoonR + 6) * (kMoonR + 6);
}

void DrawStars(Raster& img) {
  Rng rng(0x2A51C0DEu);
  for (int n = 0; n < 560; ++n) {
    const int x = rng.Below(kPictureWidth);
    const double u = rng.Unit();
    const int y = static_cast<int>(u * u * (kHorizon - 40));
    const int kind = rng.Below(100);
    if (InMoonGlowFree(x, y)) continue;
    if (kind < 62) {
      // Faint: one pixel, a shade above the sky behind it.
      img.Set(x, y, y < 150 ? kBlue : kSilver);
    } else if (kind < 92) {
      img.Set(x, y, kCream);
      if (kind >= 84) {
        img.Set(x - 1, y, kSilver);
        img.Set(x + 1, y, kSilver);
        img.Set(x, y - 1, kSilver);
        img.Set(x, y + 1, kSilver);
      }
    } else {
      // A sparkle: four rays fading out, dithered.
      const int len = 5 + rng.Below(9);
      for (int i = -len; i <= len; ++i) {
        const double t = 1.0 - static_cast<double>(std::abs(i)) / (len + 1);
        const uint8_t c = t > 0.6 ? kCream : kSilver;
        if (t * t > Threshold(x + i, y) * 0.9) img.Set(x + i, y, c);
        if (t * t > Threshold(x, y + i) * 0.9) img.Set(x, y + i, c);
      }
      img.Set(x - 1, y - 1, kSilver);
      img.Set(x + 1, y - 1, kSilver);
      img.Set(x - 1, y + 1, kSilver);
      img.Set(x + 1, y + 1, kSilver);
    }
  }
}

void DrawMoon(Raster& img) {
  // A crescent: the disc less a second disc shifted up and right, lit from the left.
  constexpr double kCutX = kMoonX + 20, kCutY = kMoonY - 12, kCutR = 40;
  constexpr std::array<uint8_t, 4> kMoonRamp = {kViolet, kSilver, kCream, kCream};
  for (int y = static_cast<int>(kMoonY - kMoonR) - 1; y <= kMoonY + kMoonR + 1; ++y) {
    for (int x = static_cast<int>(kMoonX - kMoonR) - 1; x <= kMoonX + kMoonR + 1; ++x) {
      const double dx = x + 0.5 - kMoonX, dy = y + 0.5 - kMoonY;
      const double r = std::sqrt(dx * dx + dy * dy);
      const double cx = x + 0.5 - kCutX, cy = y + 0.5 - kCutY;
      const double rc = std::sqrt(cx * cx + cy * cy);
      if (r > kMoonR || rc < kCutR) continue;
      // Brighter towards the outer rim, darker towards the terminator.
      const double toward_rim = Clamp01((rc - kCutR) / 22.0);
      double t = 0.35 + 0.65 * toward_rim;
      if (r > kMoonR - 1.5) t -= 0.25;  // the limb
      img.Set(x, y, Dither(kMoonRamp, t, x, y));
    }
  }
  // A few craters on the lit part.
  constexpr std::array<std::array<double, 3>, 5> kCraters = {{{kMoonX - 30, kMoonY + 4, 5},
                                                              {kMoonX - 18, kMoonY + 24, 4},
                                                              {kMoonX - 34, kMoonY - 14, 3},
                                                              {kMoonX - 4, kMoonY + 36, 3.5},
                                                              {kMoonX - 24, kMoonY - 30, 2.5}}};
  for (const auto& c : kCraters) {
    for (int y = static_cast<int>(c[1] - c[2]); y <= c[1] + c[2]; ++y) {
      for (int x = static_cast<int>(c[0] - c[2]); x <= c[0] + c[2]; ++x) {
        const double dx = x + 0.5 - c[0], dy = y + 0.5 - c[1];
        const double d = std::sqrt(dx * dx + dy * dy) / c[2];
        if (d > 1 || img.At(x, y) == kViolet || img.At(x, y) < kViolet) continue;
        // Shadowed on the upper left, lit rim on the lower right.
        if (dx + dy < -0.3 * c[2])
          img.Set(x, y, kSilver);
        else if (d > 0.7 && dx + dy > 0)
          img.Set(x, y, kCream);
        else if (((x + y) & 1) == 0)
          img.Set(x, y, kSilver);
      }
    }
  }
}

// ---------------------------------------------------------------------------
// The letters "zzQM": polygons in the letter's own frame (x from its left edge,
// y from the cap line down), then slanted and placed.

using Shape = std::vector<Point>;

std::vector<Shape> LetterZ() {
  constexpr double w = 112, top = 46, t = 32, h = kCapHeight;
  return {
      {{0, top}, {w, top}, {w, top + t}, {0, top + t}},
      {{0, h - t}, {w, h - t}, {w, h}, {0, h}},
      {{w - 44, top + t}, {w, top + t}, {44, h - t}, {0, h - t}},
  };
}

std::vector<Shape> Ellipse(double cx, double cy, double rx, double ry) {
  Shape s;
  for (int i = 0; i < 96; ++i) {
    const double a = 2 * kPi * i / 96;
    s.push_back({cx + rx * Sine(a + kPi / 2), cy + ry * Sine(a)});
  }
  return {s};
}

std::vector<Shape> LetterQ() {
  // Outer and inner ellipse make the ring by the even-odd rule.
  constexpr double h = kCapHeight;
  Shape ring = Ellipse(86, h / 2, 86, h / 2)[0];
  const Shape inner = Ellipse(86, h / 2, 48, h / 2 - 34)[0];
  ring.insert(ring.end(), inner.rbegin(), inner.rend());
  ring.push_back(ring.front());
  return {ring, {{98, 118}, {128, 100}, {186, h + 10}, {142, h + 10}}};
}

std::vector<Shape> LetterM() {
  constexpr double w = 172, t = 34, h = kCapHeight, v = 0.72 * h;
  return {
      {{0, 0}, {t, 0}, {t, h}, {0, h}},
      {{w - t, 0}, {w, 0}, {w, h}, {w - t, h}},
      {{0, 0}, {t + 14, 0}, {w / 2 + 19, v}, {w / 2 - 19, v}},
      {{w, 0}, {w - t - 14, 0}, {w / 2 - 19, v}, {w / 2 + 19, v}},
  };
}

struct Letter {
  std::vector<Shape> shapes;
  double left;
  double width;  // from the letter's left edge to its rightmost point (the Q's tail)
};

Letter Place(std::vector<Shape> shapes, double left) {
  double width = 0;
  for (const Shape& s : shapes)
    for (const Point& p : s) width = std::max(width, p.x);
  return {std::move(shapes), left, width};
}

std::array<Letter, 4> Letters() {
  constexpr double kStart = 78;
  return {{
      Place(LetterZ(), kStart),
      Place(LetterZ(), kStart + 130),
      Place(LetterQ(), kStart + 264),
      Place(LetterM(), kStart + 458),
  }};
}

Mask LetterMask(const Letter& letter) {
  Mask m;
  for (const Shape& s : letter.shapes) {
    Shape placed;
    for (const Point& p : s) {
      const double y = kLogoTop + p.y;
      placed.push_back({letter.left + p.x + (kLogoBaseline - y) * kSlant, y});
    }
    FillPolygon(m, placed);
  }
  return m;
}

// Brightness of the letters' face: a chrome reflection, bright sky above a sharp
// horizon, dark ground below it brightening towards the baseline.
double FaceLevel(double y) {
  const double u = (y - kLogoTop) / kCapHeight;
  constexpr double kLine = 0.52;
  if (u < kLine) return 0.98 - 0.4 * (u / kLine);
  return 0.3 + 0.45 * Clamp01((u - kLine) / (1 - kLine));
}

// The threads are sinus curves across the picture; `phase` 0 or 1 puts them half
// a wave apart.
double ThreadCentre(double x, int phase) {
  return kThreadY + kThreadAmp * Sine(2 * kPi * x / kThreadWave + phase * kPi + 0.6);
}

// Position across thread `phase` at pixel (x, y): -1 at its upper edge, +1 at its
// lower edge, beyond that outside it.
double AcrossThread(int x, int y, int phase) {
  const double c = ThreadCentre(x + 0.5, phase);
  const double slope = (ThreadCentre(x + 1.5, phase) - ThreadCentre(x - 0.5, phase)) / 2;
  return (y + 0.5 - c) / (kThreadHalf * std::sqrt(1 + slope * slope));
}

uint8_t ThreadColour(double s, int phase, int x, int y) {
  // A round thread lit from above: bright just above its middle, dark at the edges,
  // with a twist every few pixels.
  const double twist = 0.12 * Sine((x * 0.9 - s * 4.0) * 0.9);
  const double light = std::sqrt(std::max(0.0, 1 - s * s)) * (1 - 0.35 * s) - 0.05 + twist;
  return phase == 0 ? Dither(kCrimsonRamp, light * 1.05, x, y)
                    : Dither(kTealRamp, light * 1.05, x, y);
}

// Draws both threads; with `covered` (the letters and their outline) given, only
// where a thread passes over a letter.
void DrawThreads(Raster& img, const Mask* covered, const std::array<Letter, 4>& layout) {
  for (int phase = 0; phase < 2; ++phase) {
    for (int x = 0; x < kPictureWidth; ++x) {
      // The letter this column crosses decides over or under: thread 0 passes over
      // the 1st and 3rd letters, thread 1 over the 2nd and 4th.
      int letter = -1;
      for (size_t i = 0; i < layout.size(); ++i) {
        const double mid = layout[i].left + layout[i].width / 2 +
                           (kLogoBaseline - ThreadCentre(x, phase)) * kSlant;
        if (std::abs(x - mid) < layout[i].width / 2 + 12) letter = static_cast<int>(i);
      }
      const bool over = letter >= 0 && (letter + phase) % 2 == 0;
      if (covered != nullptr && !over) continue;
      const int c = static_cast<int>(ThreadCentre(x, phase));
      for (int y = c - 14; y <= c + 14; ++y) {
        const double s = AcrossThread(x, y, phase);
        if (std::abs(s) > 1) continue;
        if (covered != nullptr && !covered->At(x, y)) continue;
        img.Set(x, y, ThreadColour(s, phase, x, y));
      }
    }
  }
}

void DrawLogo(Raster& img) {
  const std::array<Letter, 4> layout = Letters();
  Mask all, outline;
  for (const Letter& l : layout) {
    const Mask m = LetterMask(l);
    for (size_t i = 0; i < m.bits.size(); ++i) all.bits[i] |= m.bits[i];
  }
  const std::vector<double> in_dist = Distance(all, true);
  const std::vector<double> out_dist = Distance(all, false);
  for (int y = 0; y < kPictureHeight; ++y) {
    for (int x = 0; x < kPictureWidth; ++x) {
      const size_t i = static_cast<size_t>(y) * kPictureWidth + static_cast<size_t>(x);
      if (!all.bits[i] && out_dist[i] <= 2.4) outline.Set(x, y);
    }
  }
  // Drop shadow, down and to the right, behind everything of the logo.
  for (int y = 0; y < kPictureHeight; ++y)
    for (int x = 0; x < kPictureWidth; ++x)
      if (all.At(x - 9, y - 10) || outline.At(x - 9, y - 10))
        img.Set(x, y, ((x + y) & 1) ? kBlack : kNavy);

  // The threads, then the letters over them.
  DrawThreads(img, nullptr, layout);

  constexpr double kBevel = 8;
  auto height = [&](int x, int y) {
    if (x < 0 || y < 0 || x >= kPictureWidth || y >= kPictureHeight) return 0.0;
    return std::min(in_dist[static_cast<size_t>(y) * kPictureWidth + static_cast<size_t>(x)],
                    kBevel) /
           kBevel;
  };
  for (int y = 0; y < kPictureHeight; ++y) {
    for (int x = 0; x < kPictureWidth; ++x) {
      if (outline.At(x, y)) {
        img.Set(x, y, kBlack);
        continue;
      }
      if (!all.At(x, y)) continue;
      const double h = height(x, y);
      double t;
      if (h >= 1.0) {
        t = FaceLevel(y);
      } else {
        // The bevel slopes down towards the edge; light comes from the upper left.
        const double gx = (height(x + 1, y - 1) + 2 * height(x + 1, y) + height(x + 1, y + 1)) -
                          (height(x - 1, y - 1) + 2 * height(x - 1, y) + height(x - 1, y + 1));
        const double gy = (height(x - 1, y + 1) + 2 * height(x, y + 1) + height(x + 1, y + 1)) -
                          (height(x - 1, y - 1) + 2 * height(x, y - 1) + height(x + 1, y - 1));
        const double len = std::sqrt(gx * gx + gy * gy);
        const double lit = len > 0 ? (gx + gy) / (len * std::sqrt(2.0)) : 0;
        t = 0.52 + 0.5 * lit;
        // The inner crease of the bevel catches a thin highlight.
        if (h > 0.75 && lit > 0.2) t += 0.15;
      }
      img.Set(x, y, Dither(kGoldRamp, t, x, y));
    }
  }

  // The threads again where they pass over a letter.
  Mask covered = all;
  for (size_t i = 0; i < covered.bits.size(); ++i) covered.bits[i] |= outline.bits[i];
  DrawThreads(img, &covered, layout);

  // Glints on a few corners.
  constexpr std::array<std::array<int, 3>, 4> kGlints = {
      {{126, 176, 9}, {346, 135, 12}, {584, 138, 8}, {740, 130, 10}}};
  for (const auto& g : kGlints) {
    for (int i = -g[2]; i <= g[2]; ++i) {
      const uint8_t c = std::abs(i) < g[2] / 2 ? kCream : kLightGold;
      img.Set(g[0] + i, g[1], c);
      img.Set(g[0], g[1] + i, c);
      if (std::abs(i) < g[2] / 3) {
        img.Set(g[0] + i, g[1] + i, kLightGold);
        img.Set(g[0] + i, g[1] - i, kLightGold);
      }
    }
  }
}

// ---------------------------------------------------------------------------
// The guild's name in a bitmap font of our own: capitals 8 rows high, of varying
// width, with stems two pixels wide.

struct Glyph {
  char c;
  std::array<std::string_view, 8> rows;
};

// clang-format off
constexpr Glyph kFont[] = {
    {'A', {"..###..", ".##.##.", "##...##", "##...##", "#######", "##...##", "##...##", "##...##"}},
    {'B', {"######.", "##...##", "##...##", "######.", "##...##", "##...##", "##...##", "######."}},
    {'C', {".#####.", "##...##", "##.....", "##.....", "##.....", "##.....", "##...##", ".#####."}},
    {'D', {"#####..", "##..##.", "##...##", "##...##", "##...##", "##...##", "##..##.", "#####.."}},
    {'E', {"#######", "##.....", "##.....", "######.", "##.....", "##.....", "##.....", "#######"}},
    {'F', {"#######", "##.....", "##.....", "######.", "##.....", "##.....", "##.....", "##....."}},
    {'G', {".#####.", "##...##", "##.....", "##.....", "##.####", "##...##", "##...##", ".#####."}},
    {'H', {"##...##", "##...##", "##...##", "#######", "##...##", "##...##", "##...##", "##...##"}},
    {'I', {"##", "##", "##", "##", "##", "##", "##", "##"}},
    {'J', {"....##", "....##", "....##", "....##", "....##", "##..##", "##..##", ".####."}},
    {'K', {"##...##", "##..##.", "##.##..", "####...", "####...", "##.##..", "##..##.", "##...##"}},
    {'L', {"##.....", "##.....", "##.....", "##.....", "##.....", "##.....", "##.....", "#######"}},
    {'M', {"##.....##", "###...###", "####.####", "##.###.##", "##..#..##", "##.....##", "##.....##", "##.....##"}},
    {'N', {"##...##", "###..##", "####.##", "##.####", "##..###", "##...##", "##...##", "##...##"}},
    {'O', {".#####.", "##...##", "##...##", "##...##", "##...##", "##...##", "##...##", ".#####."}},
    {'P', {"######.", "##...##", "##...##", "######.", "##.....", "##.....", "##.....", "##....."}},
    {'Q', {".#####.", "##...##", "##...##", "##...##", "##...##", "##.#.##", "##..##.", ".###.##"}},
    {'R', {"######.", "##...##", "##...##", "######.", "##.##..", "##..##.", "##...##", "##...##"}},
    {'S', {".#####.", "##...##", "##.....", ".#####.", ".....##", ".....##", "##...##", ".#####."}},
    {'T', {"########", "...##...", "...##...", "...##...", "...##...", "...##...", "...##...", "...##..."}},
    {'U', {"##...##", "##...##", "##...##", "##...##", "##...##", "##...##", "##...##", ".#####."}},
    {'V', {"##...##", "##...##", "##...##", "##...##", ".##.##.", ".##.##.", "..###..", "...#..."}},
    {'W', {"##.....##", "##.....##", "##.....##", "##..#..##", "##.###.##", "####.####", "###...###", "##.....##"}},
    {'X', {"##...##", "##...##", ".##.##.", "..###..", "..###..", ".##.##.", "##...##", "##...##"}},
    {'Y', {"##....##", "##....##", ".##..##.", "..####..", "...##...", "...##...", "...##...", "...##..."}},
    {'Z', {"#######", ".....##", "....##.", "...##..", "..##...", ".##....", "##.....", "#######"}},
};
// clang-format on

const Glyph& GlyphFor(char c) {
  for (const Glyph& g : kFont)
    if (g.c == c) return g;
  throw std::invalid_argument("no glyph for a character of the picture's text");
}

constexpr int kSpaceWidth = 4;

// How far the pen moves for a character: its glyph's width and a column between
// letters; a space's own width.
int Advance(char c, int scale) {
  return (c == ' ' ? kSpaceWidth : static_cast<int>(GlyphFor(c).rows[0].size()) + 1) * scale;
}

int TextWidth(std::string_view text, int scale) {
  int w = 0;
  for (char c : text) w += Advance(c, scale);
  return w - scale;
}

// Draws text with its top left at (left, top): a black outline and shadow, silver
// letters brightening to cream towards their top and bottom.
void DrawText(Raster& img, std::string_view text, int left, int top, int scale) {
  Mask ink;
  int x0 = left;
  for (char c : text) {
    if (c != ' ') {
      const Glyph& g = GlyphFor(c);
      for (int r = 0; r < 8; ++r)
        for (size_t col = 0; col < g.rows[static_cast<size_t>(r)].size(); ++col)
          if (g.rows[static_cast<size_t>(r)][col] == '#')
            for (int dy = 0; dy < scale; ++dy)
              for (int dx = 0; dx < scale; ++dx)
                ink.Set(x0 + static_cast<int>(col) * scale + dx, top + r * scale + dy);
    }
    x0 += Advance(c, scale);
  }
  const int height = 8 * scale;
  for (int y = top - 2; y < top + height + 4; ++y)
    for (int x = left - 2; x < x0 + 4; ++x)
      if (!ink.At(x, y) && (ink.At(x - 2, y - 2) || ink.At(x - 1, y - 2) || ink.At(x - 2, y - 1)))
        img.Set(x, y, kBlack);
  for (int y = top - 1; y < top + height + 1; ++y)
    for (int x = left - 1; x < x0 + 1; ++x)
      if (!ink.At(x, y) &&
          (ink.At(x - 1, y) || ink.At(x + 1, y) || ink.At(x, y - 1) || ink.At(x, y + 1)))
        img.Set(x, y, kBlack);
  constexpr std::array<uint8_t, 4> kChrome = {kBlue, kSilver, kCream, kCream};
  for (int y = top; y < top + height; ++y) {
    const double u = static_cast<double>(y - top) / (height - 1);
    const double t = u < 0.5 ? 1.0 - u * 1.1 : 0.35 + (u - 0.5) * 1.2;
    for (int x = left; x < x0; ++x)
      if (ink.At(x, y)) img.Set(x, y, Dither(kChrome, t, x, y));
  }
}

// ---------------------------------------------------------------------------
// Hills and the tapestry.

constexpr std::array<uint8_t, 3> kFarHillRamp = {kDeepBlue, kBlue, kViolet};
constexpr std::array<uint8_t, 3> kNearHillRamp = {kBlack, kNavy, kDeepBlue};

void DrawHills(Raster& img) {
  for (int x = 0; x < kPictureWidth; ++x) {
    const double far =
        392 + 14 * Sine(x * 0.011 + 1.3) + 7 * Sine(x * 0.029 + 0.4) + 3 * Sine(x * 0.07);
    const double near =
        430 + 18 * Sine(x * 0.008 + 4.0) + 6 * Sine(x * 0.023 + 2.2) + 2 * Sine(x * 0.11);
    for (int y = static_cast<int>(far); y < kPictureHeight; ++y) {
      if (y < near) {
        // The far ridge catches a little moonlight along its crest.
        const double rim = Clamp01(1.0 - (y - far) / 6.0);
        img.Set(x, y, Dither(kFarHillRamp, 0.15 + 0.5 * rim, x, y));
      } else {
        // The near ridge: a lit crest, darkening down the slope.
        const double crest = Clamp01(1.0 - (y - near) / 5.0);
        const double depth = Clamp01((y - near) / 120.0);
        img.Set(x, y, Dither(kNearHillRamp, 0.55 + 0.4 * crest - 0.25 * depth, x, y));
      }
    }
  }
}

void DrawBeam(Raster& img) {
  const double mid = (kBeamTop + kBeamBottom) / 2.0, half = (kBeamBottom - kBeamTop) / 2.0;
  for (int y = kBeamTop; y < kBeamBottom; ++y) {
    const double s = (y + 0.5 - mid) / half;
    const double t = std::sqrt(std::max(0.0, 1 - s * s)) * (1 - 0.45 * s) * 0.9;
    for (int x = kBeamLeft; x < kBeamRight; ++x) {
      // Wood grain: a slow wave of darker streaks.
      const double grain = 0.08 * Sine(x * 0.21 + 3 * Sine(x * 0.013 + y * 0.4));
      img.Set(x, y, Dither(kThreadGoldRamp, t + grain - 0.05, x, y));
    }
  }
  // Round knobs at both ends, lit from the upper left.
  for (const double cx : {static_cast<double>(kBeamLeft), static_cast<double>(kBeamRight)}) {
    constexpr double r = 12;
    for (int y = static_cast<int>(mid - r) - 1; y <= mid + r + 1; ++y) {
      for (int x = static_cast<int>(cx - r) - 1; x <= cx + r + 1; ++x) {
        const double dx = (x + 0.5 - cx) / r, dy = (y + 0.5 - mid) / r;
        const double d2 = dx * dx + dy * dy;
        if (d2 > 1) continue;
        if (d2 > 0.8) {
          img.Set(x, y, kBlack);
          continue;
        }
        const double nz = std::sqrt(1 - d2);
        const double lit = (-dx * 0.55 - dy * 0.55 + nz * 0.63);
        img.Set(x, y, Dither(kGoldRamp, 0.15 + 0.85 * lit + (lit > 0.9 ? 0.3 : 0), x, y));
      }
    }
  }
}

// The cloth is weft-faced, as a tapestry is: only the weft shows, as rows of small
// bumps where it passes over a warp thread, each row shifted by half a bump. Colour
// by cell: gold and crimson borders, and a row of diamonds on a dark ground.
constexpr int kBumpWidth = 6, kBumpHeight = 5;

enum class Yarn { kDark, kGold, kCrimson, kTeal };

Yarn YarnAt(int i, int j, int rows) {
  if (j == 0 || j == rows - 1) return Yarn::kGold;
  if (j == 1 || j == rows - 2) return Yarn::kCrimson;
  if (j == 2 || j == rows - 3) return Yarn::kDark;
  // A band of teal and crimson steps above and below the diamonds.
  if (j == 3 || j == rows - 4) return (i / 2) % 2 == 0 ? Yarn::kTeal : Yarn::kDark;
  if (j == 4 || j == rows - 5) return (i / 2) % 2 == 1 ? Yarn::kTeal : Yarn::kDark;
  // Diamonds 22 bumps apart, whole ones across the 110 bumps of a row, centred on
  // the middle row; their distance measure
  // counts a row as slightly more than a bump's width.
  const int mid = rows / 2;
  const int a = std::abs((i % 22) - 11);
  const int b = std::abs(j - mid);
  const int d = a * kBumpWidth + b * 2 * kBumpHeight;
  if (d <= 6) return Yarn::kGold;
  if (d <= 24) return Yarn::kTeal;
  if (d <= 34) return Yarn::kGold;
  if (d <= 52) return Yarn::kCrimson;
  if (d <= 62) return Yarn::kGold;
  // Small gold stars between the diamonds.
  const int sa = std::abs(((i + 11) % 22) - 11), sb = std::abs(j - mid);
  if (sa * kBumpWidth + sb * 2 * kBumpHeight <= 8 || (sa == 0 && sb <= 2) || (sb == 0 && sa <= 2))
    return Yarn::kGold;
  return Yarn::kDark;
}

void DrawTapestry(Raster& img) {
  const int rows = (kClothBottom - kClothTop) / kBumpHeight;
  const int bottom = kClothTop + rows * kBumpHeight;
  for (int y = kClothTop; y < bottom; ++y) {
    const int j = (y - kClothTop) / kBumpHeight;
    const int shift = (j % 2) * (kBumpWidth / 2);
    for (int x = kClothLeft; x < kClothRight; ++x) {
      const int i = (x - kClothLeft + shift) / kBumpWidth;
      const double u = ((x - kClothLeft + shift) % kBumpWidth + 0.5) / kBumpWidth * 2 - 1;
      const double v = ((y - kClothTop) % kBumpHeight + 0.5) / kBumpHeight * 2 - 1;
      // A rounded bump lit from the upper left.
      const double t =
          std::sqrt(std::max(0.0, 1 - 0.55 * u * u - v * v)) * (1 - 0.25 * u - 0.35 * v);
      switch (YarnAt(i, j, rows)) {
        case Yarn::kDark:
          img.Set(x, y, Step(kDarkYarnRamp, t * 0.9 + 0.1));
          break;
        case Yarn::kGold:
          img.Set(x, y, Step(kThreadGoldRamp, t * 0.95));
          break;
        case Yarn::kCrimson:
          img.Set(x, y, Step(kCrimsonRamp, t * 0.95 + 0.1));
          break;
        case Yarn::kTeal:
          img.Set(x, y, Step(kTealRamp, t * 0.95 + 0.1));
          break;
      }
    }
  }
  // The cloth's top edge is wrapped round the beam, in its shadow.
  for (int x = kClothLeft; x < kClothRight; ++x) img.Set(x, kClothTop, kBlack);
  // Fringe: warp ends hanging below the cloth, knotted in pairs with a gold bead.
  Rng rng(0x7A55E1u);
  for (int x0 = kClothLeft + 2, n = 0; x0 + 4 <= kClothRight; x0 += 10, ++n) {
    const int len = 14 + rng.Below(7);
    for (int y = bottom; y < bottom + len; ++y) {
      for (int dx = 0; dx < 4; ++dx) {
        const double u = (dx + 0.5) / 4 * 2 - 1;
        const double t = std::sqrt(1 - u * u) * (1 - 0.4 * u) *
                         (1 - 0.5 * static_cast<double>(y - bottom) / len);
        img.Set(x0 + dx, y, Dither(kTealRamp, t, x0 + dx, y));
      }
    }
    if (n % 2 == 0) {
      for (int dy = 0; dy < 3; ++dy)
        for (int dx = -1; dx < 5; ++dx)
          img.Set(x0 + dx, bottom + 3 + dy, dy == 0 ? kLightGold : dy == 1 ? kGold : kBronze);
    }
  }
}

}  // namespace

Palette16 GuildPalette() {
  Palette16 palette{};
  for (const PaletteEntry& e : kPalette) palette[e.colour] = e.rgb;
  return palette;
}

Raster DrawGuildPicture() {
  Raster img(kPictureWidth, kPictureHeight);
  DrawSky(img);
  DrawStars(img);
  DrawMoon(img);
  DrawHills(img);
  DrawLogo(img);
  constexpr std::string_view kName = "THE GUILD OF SILENT NIGHT WEAVERS";
  DrawText(img, kName, (kPictureWidth - TextWidth(kName, 2)) / 2, kNameTop, 2);
  DrawBeam(img);
  DrawTapestry(img);
  return img;
}

}  // namespace picshow
