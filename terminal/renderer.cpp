#include "terminal/renderer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <string_view>

#include "terminal/cp437.h"
#include "terminal/sequences.h"

namespace term {
namespace {

// The 16 text colours as a VGA shows them with its default palette and DAC, PC numbering.
constexpr const std::array<Rgb, 16>& kPcColours = vga::kDefaultColours;

int Dist2(int r1, int g1, int b1, int r2, int g2, int b2) {
  return (r1 - r2) * (r1 - r2) + (g1 - g2) * (g1 - g2) + (b1 - b2) * (b1 - b2);
}

void AppendUint(std::string& out, unsigned v) {
  char buf[12];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  (void)ec;
  out.append(buf, end);
}

}  // namespace

uint8_t Nearest256(Rgb c) {
  // The cube's levels are 0, 95, 135, 175, 215, 255.
  static constexpr std::array<int, 6> kLevel = {0, 95, 135, 175, 215, 255};
  auto cube = [](int v) { return v < 48 ? 0 : v < 115 ? 1 : (v - 35) / 40; };
  const int ri = cube(c.r), gi = cube(c.g), bi = cube(c.b);
  const int cube_d = Dist2(c.r, c.g, c.b, kLevel[ri], kLevel[gi], kLevel[bi]);
  // The grey ramp 232-255 runs from 8 to 238 in steps of 10.
  const int avg = (c.r + c.g + c.b) / 3;
  const int gi2 = avg > 238 ? 23 : avg < 8 ? 0 : (avg - 3) / 10;
  const int grey = 8 + 10 * gi2;
  const int grey_d = Dist2(c.r, c.g, c.b, grey, grey, grey);
  if (grey_d < cube_d) return static_cast<uint8_t>(232 + gi2);
  return static_cast<uint8_t>(16 + 36 * ri + 6 * gi + bi);
}

uint8_t Nearest16(Rgb c, bool bright_allowed) {
  int best = 0;
  int best_d = 1 << 30;
  for (int i = 0; i < (bright_allowed ? 16 : 8); ++i) {
    const Rgb& p = kPcColours[static_cast<size_t>(i)];
    const int d = Dist2(c.r, c.g, c.b, p.r, p.g, p.b);
    if (d < best_d) {
      best_d = d;
      best = i;
    }
  }
  return static_cast<uint8_t>(best);
}

Renderer::Renderer(int cols, int rows, ColourMode mode)
    : Renderer(cols, rows, RendererOptions{mode, true}) {}

Renderer::Renderer(int cols, int rows, RendererOptions options)
    : cols_(cols),
      rows_(rows),
      mode_(options.colours),
      synchronized_(options.synchronized_output),
      shown_(static_cast<size_t>(cols * rows)) {}

void Renderer::Invalidate() { valid_ = false; }

uint32_t Renderer::MapColour(Rgb c, bool foreground) const {
  switch (mode_) {
    case ColourMode::kTrueColour: return (uint32_t{c.r} << 16) | (uint32_t{c.g} << 8) | c.b;
    case ColourMode::k256: return Nearest256(c);
    case ColourMode::kNone:
    case ColourMode::k16: return Nearest16(c, foreground);
  }
  return 0;
}

Renderer::Shown Renderer::Reduce(const RenderCell& c) const {
  Shown s;
  s.ch = c.ch;
  s.blink = c.blink;
  s.bg = MapColour(c.bg, false);
  s.fg = MapColour(c.fg, true);
  // What cannot be seen is not sent: the foreground of a blank, a glyph in the colour of
  // its own background, the background of a steady full block.
  if (!s.blink && s.fg == s.bg) s.ch = 0x20;
  if (IsBlankGlyph(s.ch)) {
    s.ch = 0x20;
    s.fg = kAny;
    s.blink = false;
  } else if (s.ch == 0xDB && !s.blink) {
    s.bg = kAny;
  }
  return s;
}

void Renderer::AppendColour(uint32_t colour, bool foreground, std::string& out) {
  switch (mode_) {
    case ColourMode::kTrueColour:
      out += foreground ? "38;2;" : "48;2;";
      AppendUint(out, (colour >> 16) & 0xFF);
      out += ';';
      AppendUint(out, (colour >> 8) & 0xFF);
      out += ';';
      AppendUint(out, colour & 0xFF);
      break;
    case ColourMode::k256:
      out += foreground ? "38;5;" : "48;5;";
      AppendUint(out, colour);
      break;
    case ColourMode::kNone:
    case ColourMode::k16:
      out += foreground ? '3' : '4';
      out += static_cast<char>('0' + vga::EcmaColourFromPc(static_cast<uint8_t>(colour)));
      break;
  }
}

void Renderer::AppendSgr(const Shown& s, std::string& out) {
  const size_t start = out.size();
  out += seq::kCsi;
  bool first = true;
  auto sep = [&] {
    if (!first) out += ';';
    first = false;
  };
  if (mode_ <= ColourMode::k16 && s.fg != kAny) {
    const int bold = s.fg >= 8 ? 1 : 0;
    if (bold != term_bold_) {
      sep();
      out += bold ? "1" : "22";
      term_bold_ = bold;
    }
  }
  if (static_cast<int>(s.blink) != term_blink_ && (s.blink || term_blink_ != 0)) {
    sep();
    out += s.blink ? "5" : "25";
    term_blink_ = s.blink ? 1 : 0;
  }
  if (s.fg != kAny && s.fg != term_fg_) {
    sep();
    AppendColour(s.fg, true, out);
    term_fg_ = s.fg;
  }
  if (s.bg != kAny && s.bg != term_bg_) {
    sep();
    AppendColour(s.bg, false, out);
    term_bg_ = s.bg;
  }
  if (first) {
    out.resize(start);
  } else {
    out += 'm';
  }
}

void Renderer::MoveTo(int col, int row, std::string& out) {
  if (row == term_row_ && col == term_col_) return;
  if (row == term_row_ && term_col_ > 0 && col > term_col_) {
    out += seq::kCsi;
    if (col - term_col_ > 1) AppendUint(out, static_cast<unsigned>(col - term_col_));
    out += 'C';
  } else {
    out += seq::kCsi;
    if (row != 1 || col != 1) AppendUint(out, static_cast<unsigned>(row));
    if (col != 1) {
      out += ';';
      AppendUint(out, static_cast<unsigned>(col));
    }
    out += 'H';
  }
  term_col_ = col;
  term_row_ = row;
}

void Renderer::Frame(std::span<const RenderCell> cells, const CursorState& cursor, std::string& out) {
  const size_t start = out.size();
  if (synchronized_) out += seq::kSynchronizedOutput.set;
  const size_t body = out.size();
  const bool all = !valid_;
  if (all) {
    // Default colours, home, clear: the terminal's state is known again.
    out += seq::kSgrReset;
    out += seq::kCursorHome;
    out += seq::kEraseDisplay;
    term_col_ = term_row_ = 1;
    term_fg_ = term_bg_ = kAny;
    term_blink_ = 0;
    term_bold_ = 0;
    term_cursor_visible_ = -1;
    valid_ = true;
  }
  const size_t n = std::min(cells.size(), shown_.size());
  for (size_t i = 0; i < n; ++i) {
    const Shown s = Reduce(cells[i]);
    if (!all && s == shown_[i]) continue;
    shown_[i] = s;
    const int row = static_cast<int>(i) / cols_ + 1;
    const int col = static_cast<int>(i) % cols_ + 1;
    MoveTo(col, row, out);
    AppendSgr(s, out);
    out += Cp437Utf8(s.ch);
    // After the last column the terminal may hold a pending wrap: position unknown.
    term_col_ = col == cols_ ? -1 : col + 1;
  }
  if (cursor.visible) {
    const int col = std::clamp(cursor.col, 1, cols_);
    const int row = std::clamp(cursor.row, 1, rows_);
    MoveTo(col, row, out);
  }
  if (static_cast<int>(cursor.visible) != term_cursor_visible_) {
    out += cursor.visible ? seq::kCursorVisible.set : seq::kCursorVisible.reset;
    term_cursor_visible_ = cursor.visible ? 1 : 0;
  }
  if (out.size() == body) {
    out.resize(start);
    return;
  }
  if (synchronized_) out += seq::kSynchronizedOutput.reset;
}

}  // namespace term
