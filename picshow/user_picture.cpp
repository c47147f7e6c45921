#include "picshow/user_picture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>

namespace picshow {

namespace {

constexpr size_t kHeaderSize = 128;
constexpr unsigned kScreenWidth = 800;
constexpr unsigned kScreenHeight = 600;
constexpr unsigned kScreenLineBytes = 100;
// The 256-colour palette of a picture of 8 bits per pixel: a 0Ch byte, then 256 x 3 bytes.
constexpr size_t kPaletteBlock = 1 + 768;
constexpr uint8_t kPaletteMarker = 0x0C;
constexpr size_t kHeaderPalette = 16;  // offset of the header's 16 colours

unsigned Word(std::span<const uint8_t> p, size_t at) { return p[at] | (p[at + 1] << 8); }

// "1 plane", "4 planes".
std::string Counted(unsigned n, const std::string& one, const std::string& many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

void PutWord(std::vector<uint8_t>& v, size_t at, unsigned w) {
  v[at] = static_cast<uint8_t>(w);
  v[at + 1] = static_cast<uint8_t>(w >> 8);
}

// The header's fields, for a file of at least kHeaderSize bytes.
struct Header {
  unsigned bits, planes, x_min, y_min, x_max, y_max, line;
  unsigned width() const { return x_max - x_min + 1; }
  unsigned height() const { return y_max - y_min + 1; }
  bool vga_planes() const { return bits == 1 && planes == 4; }
  bool packed_bytes() const { return bits == 8 && planes == 1; }
};

Header ReadHeader(std::span<const uint8_t> pcx) {
  return {pcx[3], pcx[65], Word(pcx, 4), Word(pcx, 6), Word(pcx, 8), Word(pcx, 10), Word(pcx, 66)};
}

// The layouts of at most 16 colours: one bit per pixel in 1 to 4 planes (a pixel's bit of
// plane p is bit p of its colour), or one plane of 4 or 8 bits per pixel.
bool ShownLayout(const Header& h) {
  return (h.bits == 1 && h.planes >= 1 && h.planes <= 4) ||
         (h.planes == 1 && (h.bits == 4 || h.bits == 8));
}

// The run-length data as the planar decoder reads them: a byte above C0h is a run of that
// many less C0h of the byte after it; any other byte stands for itself. A run may go on
// across the end of a line.
class RunReader {
 public:
  explicit RunReader(std::span<const uint8_t> data) : data_(data) {}
  // The next byte of the picture; false when the data end first.
  bool Next(uint8_t& b) {
    if (left_ > 0) {
      --left_;
      b = value_;
      return true;
    }
    if (at_ >= data_.size()) return false;
    const uint8_t c = data_[at_];
    if (c > 0xC0) {
      if (at_ + 1 >= data_.size()) return false;
      left_ = c - 0xC1u;
      b = value_ = data_[at_ + 1];
      at_ += 2;
      return true;
    }
    b = c;
    ++at_;
    return true;
  }

 private:
  std::span<const uint8_t> data_;
  size_t at_ = 0;
  unsigned left_ = 0;
  uint8_t value_ = 0;
};

// The run-length data: after the header, and for 8 bits per pixel before the palette.
std::span<const uint8_t> RunData(std::span<const uint8_t> pcx, const Header& h) {
  const size_t end = h.packed_bytes() ? pcx.size() - kPaletteBlock : pcx.size();
  return pcx.subspan(kHeaderSize, end - kHeaderSize);
}

// Calls row(y, colours) for each row of a picture in a shown layout, its colours one byte a
// pixel. False when the data end before the last row.
bool ForEachRow(std::span<const uint8_t> pcx, const Header& h,
                const std::function<void(unsigned, std::span<const uint8_t>)>& row) {
  RunReader reader(RunData(pcx, h));
  std::vector<uint8_t> lines(size_t{h.planes} * h.line);
  std::vector<uint8_t> colours(h.width());
  for (unsigned y = 0; y < h.height(); ++y) {
    for (uint8_t& b : lines)
      if (!reader.Next(b)) return false;
    for (unsigned x = 0; x < h.width(); ++x) {
      uint8_t c = 0;
      if (h.bits == 8) {
        c = lines[x];
      } else if (h.bits == 4) {
        c = (lines[x / 2] >> (x % 2 ? 0 : 4)) & 0x0F;
      } else {
        for (unsigned p = 0; p < h.planes; ++p)
          c |= ((lines[p * size_t{h.line} + x / 8] >> (7 - x % 8)) & 1) << p;
      }
      colours[x] = c;
    }
    row(y, colours);
  }
  return true;
}

std::string WithAdvice(const std::string& problem) {
  return problem + "; " + std::string(kConvertAdvice);
}

// Encodes one plane line as PCX writers do: runs of equal bytes (at most 63), and a byte of
// C0h or more as a run of one.
void EncodeLine(std::vector<uint8_t>& out, std::span<const uint8_t> line) {
  for (size_t i = 0; i < line.size();) {
    size_t n = 1;
    while (i + n < line.size() && line[i + n] == line[i] && n < 63) ++n;
    if (n > 1 || line[i] >= 0xC0) out.push_back(static_cast<uint8_t>(0xC0 + n));
    out.push_back(line[i]);
    i += n;
  }
}

}  // namespace

namespace {

// What the header alone tells against the picture, or empty.
std::string HeaderProblem(std::span<const uint8_t> pcx) {
  if (pcx.size() < kHeaderSize) return "not a PCX file (shorter than its 128-byte header)";
  if (pcx[0] != 0x0A) return "not a PCX file";
  if (pcx[2] != 1)
    return "not a run-length encoded PCX file (encoding " + std::to_string(pcx[2]) + ")";
  const Header h = ReadHeader(pcx);
  if (!ShownLayout(h)) {
    return WithAdvice("not a picture of at most 16 colours (" + Counted(h.bits, "bit", "bits") +
                      " per pixel, " + Counted(h.planes, "plane", "planes") + ")");
  }
  if (h.x_max < h.x_min || h.y_max < h.y_min) return "its header gives no picture size";
  const unsigned width = h.width(), height = h.height();
  if (width > kScreenWidth || height > kScreenHeight) {
    return WithAdvice(std::to_string(width) + " x " + std::to_string(height) +
                      " pixels, larger than 800 x 600");
  }
  if (h.line < (width * h.bits + 7) / 8) {
    return std::to_string(h.line) + " bytes per line, too few for " + std::to_string(width) +
           " pixels";
  }
  // The VGA's own layout goes to the decoder as it is: each row is drawn from byte Xmin of
  // the screen's row, 100 bytes to a row.
  if (h.vga_planes() && h.x_min + h.line > kScreenLineBytes)
    return "its lines reach past the right edge of the 800-pixel screen";
  return {};
}

}  // namespace

std::string PcxProblem(std::span<const uint8_t> pcx) {
  if (std::string problem = HeaderProblem(pcx); !problem.empty()) return problem;
  const Header h = ReadHeader(pcx);
  if (h.packed_bytes() && (pcx.size() < kHeaderSize + kPaletteBlock ||
                           pcx[pcx.size() - kPaletteBlock] != kPaletteMarker))
    return "no 256-colour palette at its end (8 bits per pixel)";
  unsigned highest = 0;
  const bool whole = ForEachRow(pcx, h, [&](unsigned, std::span<const uint8_t> colours) {
    for (const uint8_t c : colours) highest = std::max<unsigned>(highest, c);
  });
  if (!whole) return "truncated: its data end before the last row";
  if (highest > 15) {
    return WithAdvice("its pixels use colour " + std::to_string(highest) +
                      " of its palette, more than 16 colours");
  }
  return {};
}

std::vector<uint8_t> PlanarPcx(std::span<const uint8_t> pcx) {
  const Header h = ReadHeader(pcx);
  if (h.vga_planes()) return {pcx.begin(), pcx.end()};
  const unsigned width = h.width(), height = h.height();
  const unsigned line = ((width + 7) / 8 + 1) & ~1u;  // bytes a plane line, even
  std::vector<uint8_t> out(kHeaderSize, 0);
  out[0] = 0x0A;
  out[1] = 5;
  out[2] = 1;
  out[3] = 1;
  PutWord(out, 8, width - 1);
  PutWord(out, 10, height - 1);
  std::copy(pcx.begin() + 12, pcx.begin() + 16, out.begin() + 12);  // resolution
  // The 16 colours: the header's, or the first 16 of the palette at the end.
  const size_t colours = h.packed_bytes() ? pcx.size() - kPaletteBlock + 1 : kHeaderPalette;
  std::copy(pcx.begin() + colours, pcx.begin() + colours + 48, out.begin() + kHeaderPalette);
  out[65] = 4;
  PutWord(out, 66, line);
  PutWord(out, 68, 1);  // the palette holds colours
  std::vector<uint8_t> plane(line);
  ForEachRow(pcx, h, [&](unsigned, std::span<const uint8_t> row) {
    for (unsigned p = 0; p < 4; ++p) {
      std::fill(plane.begin(), plane.end(), 0);
      for (unsigned x = 0; x < width; ++x)
        if (row[x] >> p & 1) plane[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
      EncodeLine(out, plane);
    }
  });
  return out;
}

PictureExtent ExtentOnScreen(std::span<const uint8_t> planar_pcx) {
  if (planar_pcx.size() < kHeaderSize) return {};
  const Header h = ReadHeader(planar_pcx);
  return {static_cast<int>(8 * h.x_min), 0, static_cast<int>(h.width()),
          static_cast<int>(h.height())};
}

std::string ReadPictureFile(const std::string& path, std::vector<uint8_t>& bytes) {
  bytes.clear();
  // O_NONBLOCK: opening a FIFO never waits for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return std::strerror(errno);
  struct stat st {};
  std::string problem;
  if (::fstat(fd, &st) != 0) {
    problem = std::strerror(errno);
  } else if (S_ISDIR(st.st_mode)) {
    problem = "is a directory";
  } else if (!S_ISREG(st.st_mode)) {
    problem = "not a regular file";
  } else if (static_cast<uint64_t>(st.st_size) > kMaxPictureFileBytes) {
    // Its header, where it says what is wrong (24-bit colour, too many pixels), says it.
    uint8_t header[kHeaderSize];
    const ssize_t n = ::pread(fd, header, sizeof header, 0);
    if (n == static_cast<ssize_t>(sizeof header)) problem = HeaderProblem(header);
    if (problem.empty())
      problem = WithAdvice("too large for a PCX file of at most 800 x 600 pixels");
  }
  while (problem.empty() && bytes.size() <= kMaxPictureFileBytes) {
    uint8_t chunk[65536];
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) problem = std::strerror(errno);
    if (n <= 0) break;
    bytes.insert(bytes.end(), chunk, chunk + n);
  }
  ::close(fd);
  if (problem.empty() && bytes.size() > kMaxPictureFileBytes) {
    problem = WithAdvice("too large for a PCX file of at most 800 x 600 pixels");
  }
  if (problem.empty()) problem = PcxProblem(bytes);
  if (!problem.empty()) bytes.clear();
  return problem;
}

}  // namespace picshow
