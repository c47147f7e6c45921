#include "picshow/user_picture.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "pcx_maker.h"

namespace picshow {
namespace {

using picshow_test::MakePcx;
using picshow_test::PcxHeader;

// Run-length data for rows x 4 planes x line bytes, one run of up to 63 after another.
std::vector<uint8_t> Data(size_t bytes) {
  std::vector<uint8_t> d;
  while (bytes > 0) {
    const size_t n = std::min<size_t>(bytes, 63);
    d.push_back(static_cast<uint8_t>(0xC0 + n));
    d.push_back(0x55);
    bytes -= n;
  }
  return d;
}

std::vector<uint8_t> Pcx(PcxHeader h, std::vector<uint8_t> data = {}) {
  if (data.empty()) data = Data(size_t{h.ymax - h.ymin + 1u} * h.planes * h.line);
  return MakePcx(h, data);
}

TEST(UserPictureTest, HeadersAcceptedAndRefused) {
  auto with = [](auto change) {
    PcxHeader h;
    h.ymax = 599;
    change(h);
    return h;
  };
  const struct {
    const char* name;
    std::vector<uint8_t> pcx;
    std::string problem;  // empty: accepted; else a part of the reason
  } cases[] = {
      {"800 x 600", Pcx(with([](PcxHeader&) {})), ""},
      {"1 x 1", Pcx(with([](PcxHeader& h) { h.xmax = 0, h.ymax = 0, h.line = 2; })), ""},
      {"origin inside the screen", Pcx(with([](PcxHeader& h) {
         h.xmin = 10, h.xmax = 409, h.ymin = 50, h.ymax = 60, h.line = 50;
       })),
       ""},
      {"a run over the end", Pcx(with([](PcxHeader& h) { h.ymax = 0; }), Data(400 + 5)), ""},
      {"empty", {}, "shorter than its 128-byte header"},
      {"header only, 127 bytes", std::vector<uint8_t>(127, 0x0A), "shorter"},
      {"not PCX",
       [] {
         auto p = Pcx(PcxHeader{});
         p[0] = 'G';
         return p;
       }(),
       "not a PCX file"},
      {"encoding 0", Pcx(with([](PcxHeader& h) { h.encoding = 0; })), "encoding 0"},
      {"1 plane", Pcx(with([](PcxHeader& h) { h.planes = 1; })), "(1 bit per pixel, 1 plane)"},
      {"8 bits",
       [] {
         auto p = Pcx(PcxHeader{});
         p[3] = 8;
         return p;
       }(),
       "(8 bits per pixel, 4 planes)"},
      {"801 wide", Pcx(with([](PcxHeader& h) { h.xmax = 800, h.line = 101; })),
       "801 x 600 pixels, larger"},
      {"601 high", Pcx(with([](PcxHeader& h) { h.ymax = 600; })), "800 x 601"},
      {"Xmax below Xmin", Pcx(with([](PcxHeader& h) { h.xmin = 5, h.xmax = 4; })),
       "no picture size"},
      {"Ymax 65535, Ymin 0", Pcx(with([](PcxHeader& h) { h.ymax = 65535; }), Data(10)),
       "larger than 800 x 600"},
      {"line too short", Pcx(with([](PcxHeader& h) { h.line = 99; })),
       "99 bytes per line, too few for 800"},
      {"line past the edge", Pcx(with([](PcxHeader& h) { h.xmin = 8, h.xmax = 407, h.line = 94; })),
       "right edge"},
      {"truncated",
       [] {
         auto p = Pcx(PcxHeader{});
         p.pop_back();
         return p;
       }(),
       "truncated"},
      {"cut in a run",
       [] {
         auto p = Pcx(PcxHeader{}, {0xC1, 1, 0xFF});
         return p;
       }(),
       "truncated"},
  };
  for (const auto& c : cases) {
    const std::string problem = PcxProblem(c.pcx);
    if (c.problem.empty()) {
      EXPECT_EQ(problem, "") << c.name;
    } else {
      EXPECT_NE(problem.find(c.problem), std::string::npos) << c.name << ": " << problem;
    }
  }
}

TEST(UserPictureTest, FilesThatAreNoPictureAreRefusedWithoutWaiting) {
  const std::string dir =
      std::filesystem::temp_directory_path() / ("picshow_user_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string good = dir + "/good picture.pcx", fifo = dir + "/fifo", big = dir + "/big.pcx";
  const std::vector<uint8_t> pcx = Pcx(PcxHeader{});
  std::ofstream(good, std::ios::binary)
      .write(reinterpret_cast<const char*>(pcx.data()), static_cast<std::streamsize>(pcx.size()));
  std::ofstream(big).close();
  std::filesystem::resize_file(big, kMaxPictureFileBytes + 1);
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::vector<uint8_t> bytes;
  EXPECT_EQ(ReadPictureFile(good, bytes), "");
  EXPECT_EQ(bytes, pcx);
  const std::pair<std::string, std::string> refused[] = {
      {dir + "/missing.pcx", "No such file"}, {dir, "is a directory"}, {fifo, "not a regular file"},
      {"/dev/zero", "not a regular file"},    {big, "too large"},
  };
  for (const auto& [path, reason] : refused) {
    EXPECT_NE(ReadPictureFile(path, bytes).find(reason), std::string::npos) << path;
    EXPECT_TRUE(bytes.empty()) << path;
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace picshow
