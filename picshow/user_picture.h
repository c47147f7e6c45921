// A picture of the user's own, named on the command line: a PCX file that the 800 x 600
// 16-colour mode shows as it is, checked whole before anything is drawn.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace picshow {

// No PCX of at most 800 x 600 pixels in 4 planes needs more than this (its run-length data
// are at most twice its 240,000 bytes of pixels); a larger file is refused unread.
inline constexpr size_t kMaxPictureFileBytes = size_t{1} << 20;

// Why the PCX file cannot be shown as the VGA would show it, or empty when it can: a
// run-length encoded (encoding 1) PCX of 4 planes of one bit per pixel, at most 800 x 600
// pixels, whose lines fit the screen's 100 bytes from Xmin on and whose data hold every row.
std::string PcxProblem(std::span<const uint8_t> pcx);

// Reads the file at path into bytes without waiting on it: a directory, a FIFO or a
// device is refused before it is read, and at most kMaxPictureFileBytes are taken. Returns
// why the file cannot be shown (PcxProblem included), or empty.
std::string ReadPictureFile(const std::string& path, std::vector<uint8_t>& bytes);

}  // namespace picshow
