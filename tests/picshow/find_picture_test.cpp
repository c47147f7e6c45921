/*
 * Checks the search for a picture's start in a block of data. FindPicture takes the first KVZ at
 * an offset up to 10000, steps over 7 bytes of marker and length, rounds down to a multiple of 16
 * and adds 4096 for the filler. WithMarkers builds inputs for this rule, and the last test applies
 * the search to the embedded data.
 */
#include "picshow/find_picture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "picshow/picture/data_image.h"

namespace picshow {
namespace {

// Each offset must leave 3 bytes of room for the marker; only the length, written low byte first,
// is cut off at the end.
std::vector<uint8_t> WithMarkers(size_t size, std::initializer_list<size_t> at,
                                 uint32_t length = 0) {
  std::vector<uint8_t> d(size, '=');
  for (size_t m : at) {
    std::memcpy(&d[m], "KVZ", 3);
    for (int i = 0; i < 4 && m + 3 + i < size; ++i)
      d[m + 3 + i] = static_cast<uint8_t>(length >> (8 * i));
  }
  return d;
}

TEST(FindPicture, ContainerCases) {
  struct Case {
    std::string name;
    std::vector<uint8_t> data;
    std::optional<uint16_t> start;
  };
  const Case cases[] = {
      {"marker at 0", WithMarkers(20000, {0}), 4096},
      {"aligned marker", WithMarkers(20000, {2249}), 2249 + 4103},
      {"marker at 10000", WithMarkers(20000, {10000}), 16 * (10007 / 16) + 4096},
      {"marker at 10001 is not looked at", WithMarkers(20000, {10001}), std::nullopt},
      {"the first of two markers", WithMarkers(20000, {2249, 105}), 16 * (112 / 16) + 4096},
      // Not on the 16-byte rule: the start lies up to 15 bytes before the filler's end.
      {"misaligned marker", WithMarkers(20000, {20}), 4112},
      {"no marker", WithMarkers(20000, {}), std::nullopt},
      {"marker cut by the data's end", std::vector<uint8_t>{'=', 'K', 'V'}, std::nullopt},
      {"marker as the last bytes", std::vector<uint8_t>{'=', 'K', 'V', 'Z'}, 4096},
      {"a near miss, then KVZ one byte into KKVZ",
       [] {
         auto d = WithMarkers(20000, {64});
         std::memcpy(&d[10], "KVY", 3);
         // The match begins at 31, so the failed try at 30 must not skip the second K. 31 + 7 is
         // 38, rounded down to 32, which gives 4128.
         std::memcpy(&d[30], "KKVZ", 4);
         return d;
       }(),
       16 * (38 / 16) + 4096},
      {"empty", {}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(FindPicture(c.data), c.start) << c.name;
}

TEST(FindPicture, LengthFieldIsNeverRead) {
  for (uint32_t length : {0u, 34221u, 0xFFFFFFFFu, 0x4B565A00u})
    EXPECT_EQ(FindPicture(WithMarkers(7000, {2249}, length)), 6352) << length;
}

TEST(FindPicture, EmbeddedPictureFollowsTheFiller) {
  const std::optional<uint16_t> start = FindPicture();
  ASSERT_TRUE(start);
  ASSERT_LT(*start + 128u, kDataImageSize);
  // The search rounds offsets, which agrees with rounding addresses only if the array itself
  // begins on a 16-byte boundary.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(DataImage) % 16, 0u);
  const uint8_t* pcx = DataImage + *start;
  EXPECT_EQ(pcx[0], 10);  // manufacturer
  EXPECT_EQ(pcx[2], 1);   // run-length encoded
  for (size_t i = *start - 4096; i < *start; ++i) ASSERT_EQ(DataImage[i], ' ') << i;
}

}  // namespace
}  // namespace picshow
