// Compile-time making of the stored ANSI screens: a picture of 80 x 25 cells, drawn with
// constexpr helpers, is encoded into the byte pieces that the console device receives.
//
// How the pieces are framed, so that the line end that follows every piece does no harm
// and every ANSI driver shows the same picture:
//  - the first piece begins with ESC[?7h ESC[40m ESC[2J (wrap on, black, clear and home);
//  - every later piece begins with ESC[u or with an absolute position ESC[r;1H;
//  - every piece ends with ESC[s unless the next one begins with an absolute position;
//  - no sequence is cut between pieces, and a piece holds at most 65 bytes;
//  - a character written in column 80 is followed by an absolute position or by the end,
//    so a driver that defers the wrap draws the same cells;
//  - nothing is drawn below row 23, so the cursor ends every piece on rows 1 to 24 and
//    the line end never scrolls.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "vga/colour.h"

namespace appform::screens {

inline constexpr int kScreenColumns = 80;
inline constexpr int kScreenRows = 25;
inline constexpr size_t kMaxPieceBytes = 65;

// PC text colours.
enum Colour : uint8_t {
  kBlack = 0,
  kBlue = 1,
  kRed = 4,
  kMagenta = 5,
  kLightGrey = 7,
  kDarkGrey = 8,
  kLightBlue = 9,
  kLightCyan = 11,
  kLightRed = 12,
  kLightMagenta = 13,
  kWhite = 15,
};

constexpr uint8_t Attr(uint8_t fg, uint8_t bg = kBlack) {
  return static_cast<uint8_t>((bg << 4) | fg);
}

// Code page 437 graphics that the screens use.
inline constexpr uint8_t kLightShade = 0xB0;
inline constexpr uint8_t kMediumShade = 0xB1;
inline constexpr uint8_t kDarkShade = 0xB2;
inline constexpr uint8_t kVertical = 0xB3;
inline constexpr uint8_t kCornerDownLeft = 0xBF;
inline constexpr uint8_t kHorizontal = 0xC4;
inline constexpr uint8_t kFullBlock = 0xDB;
inline constexpr uint8_t kLowerHalf = 0xDC;
inline constexpr uint8_t kLeftHalf = 0xDD;
inline constexpr uint8_t kRightHalf = 0xDE;
inline constexpr uint8_t kUpperHalf = 0xDF;

struct PictureCell {
  uint8_t ch = 0x20;
  uint8_t attr = 0;
  bool drawn = false;
};

struct Picture {
  std::array<PictureCell, kScreenColumns * kScreenRows> cells{};

  constexpr PictureCell& At(int col, int row) {
    return cells[static_cast<size_t>((row - 1) * kScreenColumns + (col - 1))];
  }
  constexpr const PictureCell& At(int col, int row) const {
    return cells[static_cast<size_t>((row - 1) * kScreenColumns + (col - 1))];
  }
  constexpr void Put(int col, int row, uint8_t ch, uint8_t attr) {
    At(col, row) = PictureCell{ch, attr, true};
  }
  constexpr void Text(int col, int row, std::string_view text, uint8_t attr) {
    for (char c : text) Put(col++, row, static_cast<uint8_t>(c), attr);
  }
  // A blank on black needs no drawing: the clear leaves it.
  constexpr bool IsGap(int col, int row) const {
    const PictureCell& c = At(col, row);
    return !c.drawn || (c.ch == 0x20 && (c.attr & 0x70) == 0);
  }
};

namespace detail {

struct Atom {
  char bytes[24] = {};
  size_t size = 0;
  bool absolute = false;  // an ESC[r;1H
  constexpr void Add(char c) { bytes[size++] = c; }
  constexpr void Add(std::string_view s) {
    for (char c : s) Add(c);
  }
  constexpr void Number(int n) {
    if (n >= 10) Number(n / 10);
    Add(static_cast<char>('0' + n % 10));
  }
};

// Collects atoms into pieces by the framing rules and hands each finished piece to Sink.
template <class Sink>
class Packer {
 public:
  constexpr explicit Packer(Sink& sink) : sink_(sink) {}

  constexpr void Add(const Atom& atom) {
    if (size_ > 0 && size_ + atom.size + 3 > kMaxPieceBytes) {
      if (atom.absolute) {
        Flush();
      } else {
        Append("\x1b[s");
        Flush();
        Append("\x1b[u");
      }
    }
    for (size_t i = 0; i < atom.size; ++i) buf_[size_++] = atom.bytes[i];
  }
  constexpr void Finish() { Flush(); }

 private:
  constexpr void Append(std::string_view s) {
    for (char c : s) buf_[size_++] = c;
  }
  constexpr void Flush() {
    if (size_ > 0) sink_.Piece(buf_, size_);
    size_ = 0;
  }

  Sink& sink_;
  char buf_[kMaxPieceBytes] = {};
  size_t size_ = 0;
};

// The driver's attribute as the encoder tracks it; unknown until the first ESC[0...m.
struct Rendition {
  bool known = false;
  uint8_t fg = 7;
  bool intense = false;
  uint8_t bg = 0;
};

constexpr Atom Sgr(Rendition& r, uint8_t attr) {
  const uint8_t fg = attr & 0x07;
  const bool intense = (attr & 0x08) != 0;
  const uint8_t bg = (attr >> 4) & 0x07;
  Atom a;
  if (r.known && r.fg == fg && r.intense == intense && r.bg == bg) return a;
  a.Add("\x1b[");
  bool first = true;
  auto param = [&](int p) {
    if (!first) a.Add(';');
    first = false;
    a.Number(p);
  };
  if (!r.known || (r.intense && !intense)) {
    param(0);
    r = Rendition{true, 7, false, 0};
  }
  if (intense && !r.intense) param(1);
  if (fg != r.fg) param(30 + vga::EcmaColourFromPc(fg));
  if (bg != r.bg) param(40 + vga::EcmaColourFromPc(bg));
  r.fg = fg;
  r.intense = intense;
  r.bg = bg;
  a.Add('m');
  return a;
}

constexpr Atom Text(uint8_t ch) {
  Atom a;
  a.Add(static_cast<char>(ch));
  return a;
}

template <class Sink>
constexpr void Encode(const Picture& pic, Sink& sink) {
  Packer<Sink> out(sink);
  {
    Atom start;
    start.Add("\x1b[?7h\x1b[40m\x1b[2J");
    out.Add(start);
  }
  Rendition r;
  r.bg = 0;  // ESC[40m; the foreground and intensity stay unknown
  int col = 1, row = 1;
  bool after_column_80 = false;
  for (int y = 1; y <= kScreenRows; ++y) {
    int first = 0, last = 0;
    for (int x = 1; x <= kScreenColumns; ++x) {
      if (!pic.IsGap(x, y)) {
        if (first == 0) first = x;
        last = x;
      }
    }
    if (first == 0) continue;
    if (after_column_80 || row != y || col > first) {
      Atom pos;
      pos.absolute = true;
      pos.Add("\x1b[");
      pos.Number(y);
      pos.Add(";1H");
      out.Add(pos);
      col = 1;
      row = y;
      after_column_80 = false;
    }
    while (col <= last) {
      if (pic.IsGap(col, y)) {
        int gap = 0;
        while (pic.IsGap(col + gap, y)) ++gap;
        if (gap <= 3 && r.known && r.bg == 0) {
          for (int i = 0; i < gap; ++i) out.Add(Text(0x20));
        } else {
          Atom move;
          move.Add("\x1b[");
          move.Number(gap);
          move.Add('C');
          out.Add(move);
        }
        col += gap;
        continue;
      }
      const PictureCell& c = pic.At(col, y);
      const Atom sgr = Sgr(r, c.attr);
      if (sgr.size > 0) out.Add(sgr);
      out.Add(Text(c.ch));
      if (col == kScreenColumns) {
        // The wrap takes the cursor to the next row; what follows places it absolutely.
        after_column_80 = true;
        col = 1;
        ++row;
        break;
      }
      ++col;
    }
  }
  out.Finish();
}

struct CountingSink {
  size_t bytes = 0;
  size_t pieces = 0;
  constexpr void Piece(const char*, size_t n) {
    bytes += n;
    ++pieces;
  }
};

template <size_t Bytes, size_t Pieces>
struct EncodedScreen {
  std::array<char, Bytes> bytes{};
  std::array<size_t, Pieces + 1> starts{};
};

template <size_t Bytes, size_t Pieces>
struct FillingSink {
  EncodedScreen<Bytes, Pieces>& out;
  size_t bytes = 0;
  size_t pieces = 0;
  constexpr void Piece(const char* p, size_t n) {
    for (size_t i = 0; i < n; ++i) out.bytes[bytes++] = p[i];
    out.starts[++pieces] = bytes;
  }
};

}  // namespace detail

constexpr detail::CountingSink MeasureScreen(const Picture& pic) {
  detail::CountingSink sink;
  detail::Encode(pic, sink);
  return sink;
}

template <size_t Bytes, size_t Pieces>
constexpr detail::EncodedScreen<Bytes, Pieces> EncodeScreen(const Picture& pic) {
  detail::EncodedScreen<Bytes, Pieces> screen;
  detail::FillingSink<Bytes, Pieces> sink{screen};
  detail::Encode(pic, sink);
  return screen;
}

// The pieces as views into a stored encoding (which must have static storage).
template <size_t Bytes, size_t Pieces>
constexpr std::array<std::string_view, Pieces> PieceViews(
    const detail::EncodedScreen<Bytes, Pieces>& screen) {
  std::array<std::string_view, Pieces> views{};
  for (size_t i = 0; i < Pieces; ++i) {
    views[i] = std::string_view(screen.bytes.data() + screen.starts[i],
                                screen.starts[i + 1] - screen.starts[i]);
  }
  return views;
}

// Every piece holds 1 to 65 bytes, so that with its line end it reaches the console in
// one write of the channel's 128-byte buffer.
template <size_t Pieces>
constexpr bool PiecesFit(const std::array<std::string_view, Pieces>& pieces) {
  for (std::string_view p : pieces) {
    if (p.empty() || p.size() > kMaxPieceBytes) return false;
  }
  return true;
}

}  // namespace appform::screens
