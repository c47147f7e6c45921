#include "picshow/user_picture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace picshow {

namespace {

constexpr size_t kHeaderSize = 128;
constexpr int kScreenWidth = 800;
constexpr int kScreenHeight = 600;
constexpr int kScreenLineBytes = 100;

unsigned Word(std::span<const uint8_t> p, size_t at) { return p[at] | (p[at + 1] << 8); }

// "1 plane", "4 planes".
std::string Counted(unsigned n, const std::string& one, const std::string& many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

std::string PcxProblem(std::span<const uint8_t> pcx) {
  if (pcx.size() < kHeaderSize) return "not a PCX file (shorter than its 128-byte header)";
  if (pcx[0] != 0x0A) return "not a PCX file";
  if (pcx[2] != 1)
    return "not a run-length encoded PCX file (encoding " + std::to_string(pcx[2]) + ")";
  const unsigned bits = pcx[3];
  const unsigned planes = pcx[65];
  if (bits != 1 || planes != 4) {
    return "not a 16-colour picture of 4 one-bit planes (" + Counted(bits, "bit", "bits") +
           " per pixel, " + Counted(planes, "plane", "planes") + ")";
  }
  const unsigned x_min = Word(pcx, 4), y_min = Word(pcx, 6), x_max = Word(pcx, 8),
                 y_max = Word(pcx, 10);
  if (x_max < x_min || y_max < y_min) return "its header gives no picture size";
  const unsigned width = x_max - x_min + 1, height = y_max - y_min + 1;
  if (width > kScreenWidth || height > kScreenHeight) {
    return std::to_string(width) + " x " + std::to_string(height) +
           " pixels, larger than 800 x 600";
  }
  const unsigned line_bytes = Word(pcx, 66);
  if (line_bytes < (width + 7) / 8) {
    return std::to_string(line_bytes) + " bytes per line, too few for " + std::to_string(width) +
           " pixels";
  }
  // Each row is drawn from byte Xmin of the screen's row, 100 bytes to a row.
  if (x_min + line_bytes > kScreenLineBytes)
    return "its lines reach past the right edge of the 800-pixel screen";
  // The run-length data must hold every plane line of every row.
  const size_t needed = size_t{height} * planes * line_bytes;
  size_t decoded = 0;
  size_t s = kHeaderSize;
  while (decoded < needed) {
    if (s >= pcx.size()) return "truncated: its data end before the last row";
    const uint8_t c = pcx[s];
    if (c > 0xC0) {
      if (s + 1 >= pcx.size()) return "truncated: its data end before the last row";
      decoded += c - 0xC0u;
      s += 2;
    } else {
      decoded += 1;
      s += 1;
    }
  }
  return {};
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
    problem = "not a PCX file of at most 800 x 600 pixels (too large)";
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
    problem = "not a PCX file of at most 800 x 600 pixels (too large)";
  }
  if (problem.empty()) problem = PcxProblem(bytes);
  if (!problem.empty()) bytes.clear();
  return problem;
}

}  // namespace picshow
