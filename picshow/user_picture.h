// A picture of the user's own, named on the command line: a PCX file of at most 16 colours
// and 800 x 600 pixels, checked whole before anything is drawn and handed to the planar
// decoder in the layout it draws (4 one-bit planes).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace picshow {

// No PCX of at most 800 x 600 pixels of one byte each needs more than this (run-length
// data of at most twice its 480,000 bytes, and a 769-byte palette at the end); a larger file
// is refused unread.
inline constexpr size_t kMaxPictureFileBytes = size_t{1} << 20;

// How to make a picture picshow shows, with Debian's ImageMagick: said with every refusal
// of a picture that has too many colours, another layout or is too large.
inline constexpr std::string_view kConvertAdvice =
    "convert IN -resize '800x600>' -colors 16 -type Palette pcx:OUT.pcx makes one";

// Why the PCX file cannot be shown, or empty when it can. Shown are run-length encoded
// (encoding 1) pictures of at most 800 x 600 pixels whose data hold every row, in one of
// these layouts:
//   1 bit per pixel in 1 to 4 planes   (4 planes: 16 colours, the VGA's own layout; its
//                                       lines must fit the screen's 100 bytes from Xmin)
//   4 bits per pixel in 1 plane        (16 colours)
//   8 bits per pixel in 1 plane        (a 256-colour palette after the data, behind a 0Ch
//                                       byte, of which the pixels use entries 0-15 only)
// The first three take their colours from the header's 16.
std::string PcxProblem(std::span<const uint8_t> pcx);

// A picture PcxProblem accepts, in the layout the planar decoder draws: a file of 4 one-bit
// planes as it is; any other as 4 one-bit planes of the same pixels from the top left
// (Xmin, Ymin 0), run-length encoded, with its 16 colours in the header.
std::vector<uint8_t> PlanarPcx(std::span<const uint8_t> pcx);

// Where the planar decoder draws a picture of 4 one-bit planes on the 800 x 600 screen:
// its rows from the top, each from byte Xmin of the screen's line (pixel 8 x Xmin).
struct PictureExtent {
  int x = 0;
  int y = 0;
  int width = 800;
  int height = 600;
  friend bool operator==(const PictureExtent&, const PictureExtent&) = default;
};
PictureExtent ExtentOnScreen(std::span<const uint8_t> planar_pcx);

// Reads the file at path into bytes without waiting on it: a directory, a FIFO or a
// device is refused before it is read, and at most kMaxPictureFileBytes are taken. Returns
// why the file cannot be shown (PcxProblem included), or empty.
std::string ReadPictureFile(const std::string& path, std::vector<uint8_t>& bytes);

}  // namespace picshow
