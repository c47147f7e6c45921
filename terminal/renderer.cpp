#include "terminal/renderer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>
#include <string_view>

#include "terminal/sequences.h"
#include "vga/cp437.h"
#include "vga/glyphs.h"

namespace term {

using vga::Cp437Utf8;
using vga::IsBlankGlyph;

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

uint8_t TerminalPaletteEntry(uint8_t pc) {
  return static_cast<uint8_t>((pc & 8) | vga::EcmaColourFromPc(pc));
}

void AppendClearToDefault(std::string& out) {
  out += seq::kSgrReset;
  out += seq::kCursorHome;
  out += seq::kEraseDisplay;
}

std::string PaletteRestore(PaletteKind kind) {
  std::string out;
  switch (kind) {
    case PaletteKind::kNone:
      break;
    case PaletteKind::kOsc4:
      for (unsigned n = 0; n < 16; ++n) {
        out += seq::kOscResetPaletteEntry;
        AppendUint(out, n);
        out += seq::kSt;
      }
      break;
    case PaletteKind::kLinuxConsole:
      out += seq::kLinuxResetPalette;
      break;
  }
  return out;
}

Renderer::Renderer(int cols, int rows, ColourMode mode)
    : Renderer(cols, rows, RendererOptions{mode, true}) {}

Renderer::Renderer(int cols, int rows, RendererOptions options)
    : cols_(cols),
      rows_(rows),
      mode_(options.colours),
      synchronized_(options.synchronized_output),
      back_colour_erase_(options.back_colour_erase),
      palette_kind_(options.palette),
      palette_on_(options.palette != PaletteKind::kNone),
      shown_(static_cast<size_t>(cols * rows)),
      next_(static_cast<size_t>(cols * rows)),
      pending_(static_cast<size_t>(cols * rows)) {
  palette_ = kPcColours;
}

void Renderer::Invalidate() {
  valid_ = false;
  palette_known_.fill(false);
}

void Renderer::Clear(const RenderCell& blank) {
  clear_pending_ = true;
  clear_blank_ = blank;
  clear_blank_.ch = 0x20;
  clear_blank_.blink = false;
}

void Renderer::SetPalette(const std::array<Rgb, 16>& colours) { palette_ = colours; }

void Renderer::ResendAll() {
  resend_ = true;
  // The colours the terminal holds were set in the other form: sent again before use.
  t_.fg = t_.bg = kAny;
}

void Renderer::UseDirectColours() {
  if (!palette_on_) return;
  palette_on_ = false;
  ResendAll();
}

void Renderer::UsePalette() {
  if (palette_on_ || palette_kind_ == PaletteKind::kNone) return;
  palette_on_ = true;
  palette_known_.fill(false);
  ResendAll();
}

uint32_t Renderer::MapColour(Rgb c, bool foreground) const {
  switch (mode_) {
    case ColourMode::kTrueColour:
      return (uint32_t{c.r} << 16) | (uint32_t{c.g} << 8) | c.b;
    case ColourMode::k256:
      return Nearest256(c);
    case ColourMode::kNone:
    case ColourMode::kMonochrome:
    case ColourMode::k16:
      return Nearest16(c, foreground);
  }
  return 0;
}

// A terminal without colour: a bright foreground is bold, a light background (light grey
// and the bright colours) is reverse video, so text stays readable and a bar of light
// background (a slot of the form) stays a bar. A glyph in the colour of its own
// background shows nothing, as on the colour screen; a full block shows as its colour's
// bar.
Renderer::Shown Renderer::ReduceMonochrome(const RenderCell& c) const {
  const uint8_t fg = Nearest16(c.fg, true);
  const uint8_t bg = Nearest16(c.bg, true);
  auto light = [](uint8_t colour) { return colour == 7 || colour >= 8; };
  Shown s;
  s.ch = c.ch;
  s.blink = c.blink;
  s.bg = light(bg) ? 1 : 0;
  s.fg = fg >= 8 ? 1 : 0;
  if (!s.blink && fg == bg) s.ch = 0x20;
  if (s.ch == 0xDB && !s.blink) {
    s.ch = 0x20;
    s.bg = light(fg) ? 1 : 0;
  }
  if (IsBlankGlyph(s.ch)) {
    s.ch = 0x20;
    s.fg = kAny;
    s.blink = false;
  }
  return s;
}

Renderer::Shown Renderer::Reduce(const RenderCell& c) const {
  if (!palette_on_ && mode_ == ColourMode::kMonochrome) return ReduceMonochrome(c);
  Shown s;
  s.ch = c.ch;
  s.blink = c.blink;
  if (palette_on_) {
    // The indices are what the terminal's palette entries stand for; two equal indices
    // are the same colour whatever the entries hold.
    s.fg = c.fg_index & 0x0F;
    s.bg = c.bg_index & 0x0F;
  } else {
    s.bg = MapColour(c.bg, false);
    s.fg = MapColour(c.fg, true);
  }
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

bool Renderer::ShowsWithoutSgr(const Shown& s) const {
  if (mode_ == ColourMode::kMonochrome && !palette_on_) return false;
  const bool fg_ok = s.fg == kAny || s.fg == t_.fg;
  const bool bg_ok = s.bg == kAny || s.bg == t_.bg;
  if (!fg_ok || !bg_ok || static_cast<int>(s.blink) != t_.blink) return false;
  if (palette_on_ ? palette_kind_ == PaletteKind::kLinuxConsole : mode_ <= ColourMode::k16) {
    if (s.fg != kAny && (s.fg >= 8 ? 1 : 0) != t_.bold) return false;
  }
  return true;
}

bool Renderer::AppendWithoutSgr(const Shown& s, std::string& out) const {
  if (!ShowsWithoutSgr(s)) return false;
  out += Cp437Utf8(s.ch);
  return true;
}

void Renderer::AppendColour(uint32_t colour, bool foreground, std::string& out) {
  if (palette_on_) {
    const uint8_t entry = TerminalPaletteEntry(static_cast<uint8_t>(colour));
    // Entries 8-15 by SGR 90-97 / 100-107; the Linux console shows a bold 30-37 so.
    if (entry >= 8 && !(foreground && palette_kind_ == PaletteKind::kLinuxConsole)) {
      out += foreground ? '9' : '1';
      if (!foreground) out += '0';
    } else {
      out += foreground ? '3' : '4';
    }
    out += static_cast<char>('0' + (entry & 7));
    return;
  }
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
    case ColourMode::kMonochrome:
    case ColourMode::k16:
      out += foreground ? '3' : '4';
      out += static_cast<char>('0' + vga::EcmaColourFromPc(static_cast<uint8_t>(colour)));
      break;
  }
}

// Monochrome terminals of the VT100 line know no SGR that switches a single attribute off:
// every change sends all attributes again after a reset.
void Renderer::AppendMonochromeSgr(const Shown& s, std::string& out) {
  const int bold = s.fg == kAny ? (t_.bold == 1 ? 1 : 0) : static_cast<int>(s.fg);
  const int blink = s.blink ? 1 : 0;
  const int reverse = static_cast<int>(s.bg);
  if (bold == t_.bold && blink == t_.blink && reverse == t_.reverse) return;
  out += seq::kCsi;
  out += seq::kSgrAllOff;
  for (const auto& [on, param] : {std::pair{bold, seq::kSgrBold}, std::pair{blink, seq::kSgrBlink},
                                  std::pair{reverse, seq::kSgrReverse}}) {
    if (!on) continue;
    out += ';';
    out += param;
  }
  out += seq::kSgrFinal;
  t_.bold = bold;
  t_.blink = blink;
  t_.reverse = reverse;
}

void Renderer::AppendSgr(const Shown& s, std::string& out) {
  if (!palette_on_ && mode_ == ColourMode::kMonochrome) {
    AppendMonochromeSgr(s, out);
    return;
  }
  const size_t start = out.size();
  out += seq::kCsi;
  bool first = true;
  auto sep = [&] {
    if (!first) out += ';';
    first = false;
  };
  const bool bold_for_bright =
      palette_on_ ? palette_kind_ == PaletteKind::kLinuxConsole : mode_ <= ColourMode::k16;
  if (bold_for_bright && s.fg != kAny) {
    const int bold = s.fg >= 8 ? 1 : 0;
    if (bold != t_.bold) {
      sep();
      out += bold ? seq::kSgrBold : seq::kSgrNormalIntensity;
      t_.bold = bold;
    }
  }
  if (static_cast<int>(s.blink) != t_.blink && (s.blink || t_.blink != 0)) {
    sep();
    out += s.blink ? seq::kSgrBlink : seq::kSgrSteady;
    t_.blink = s.blink ? 1 : 0;
  }
  if (s.fg != kAny && s.fg != t_.fg) {
    sep();
    AppendColour(s.fg, true, out);
    t_.fg = s.fg;
  }
  if (s.bg != kAny && s.bg != t_.bg) {
    sep();
    AppendColour(s.bg, false, out);
    t_.bg = s.bg;
  }
  if (first) {
    out.resize(start);
  } else {
    out += seq::kSgrFinal;
  }
}

void Renderer::AppendPalette(std::string& out) {
  static constexpr char kHex[] = "0123456789abcdef";
  auto hex2 = [&](uint8_t v) {
    out += kHex[v >> 4];
    out += kHex[v & 15];
  };
  for (uint8_t pc = 0; pc < 16; ++pc) {
    const Rgb c = palette_[pc];
    if (palette_known_[pc] && palette_sent_[pc] == c) continue;
    const uint8_t entry = TerminalPaletteEntry(pc);
    if (palette_kind_ == PaletteKind::kLinuxConsole) {
      out += seq::kLinuxSetPaletteEntry;
      out += kHex[entry];
      hex2(c.r);
      hex2(c.g);
      hex2(c.b);
    } else {
      out += seq::kOscSetPaletteEntry;
      AppendUint(out, entry);
      out += ";rgb:";
      hex2(c.r);
      out += '/';
      hex2(c.g);
      out += '/';
      hex2(c.b);
      out += seq::kSt;
    }
    palette_known_[pc] = true;
    palette_sent_[pc] = c;
  }
}

void Renderer::Erase(const Shown& blank, std::string& out) {
  if (back_colour_erase_) {
    // The first cell written as a blank, then the rest erased from the second: tmux and VTE
    // push the screen into their scrollback on an erase from the top left.
    AppendSgr(blank, out);
    MoveTo(1, 1, out);
    out += ' ';
    t_.col = 2;
    out += seq::kEraseBelow;
  } else {
    WriteBlanks(blank, out);
  }
  std::fill(shown_.begin(), shown_.end(), blank);
}

void Renderer::WriteBlanks(const Shown& blank, std::string& out) {
  // An erase here would leave the terminal's default background, not the blank's. Every
  // cell that shows the blank after this frame is written as one; the cells between that the
  // frame draws anyway are stepped over, or written over too where that is shorter (a step
  // is at least three bytes). Each cell covered once either way: nothing a glyph drew beyond
  // its own cell before the clear is left.
  constexpr int kStepBytes = 3;
  AppendSgr(blank, out);
  for (int row = 1; row <= rows_; ++row) {
    const size_t first = static_cast<size_t>((row - 1) * cols_);
    auto shows_blank = [&](int col) {
      return next_[first + static_cast<size_t>(col - 1)] == blank;
    };
    int col = 1;
    while (col <= cols_) {
      if (!shows_blank(col)) {
        ++col;
        continue;
      }
      if (t_.row == row && t_.col > 0 && col > t_.col && col - t_.col <= kStepBytes) {
        out.append(static_cast<size_t>(col - t_.col), ' ');
      } else {
        MoveTo(col, row, out);
      }
      int end = col;
      while (end <= cols_ && shows_blank(end)) ++end;
      out.append(static_cast<size_t>(end - col), ' ');
      // After the last column the terminal may hold a pending wrap: position unknown.
      t_.col = end > cols_ ? -1 : end;
      t_.row = row;
      col = end;
    }
  }
}

void Renderer::MoveTo(int col, int row, std::string& out) {
  if (row == t_.row && col == t_.col) return;
  // The shortest of the moves that get there from where the cursor is (all of them
  // VT100's): a relative step on the same row or column, CR LF to the next row, or the
  // absolute position.
  auto relative = [](std::string& s, int n, char final) {
    s += seq::kCsi;
    if (n > 1) AppendUint(s, static_cast<unsigned>(n));
    s += final;
  };
  std::string best;
  best += seq::kCsi;
  if (row != 1 || col != 1) AppendUint(best, static_cast<unsigned>(row));
  if (col != 1) {
    best += ';';
    AppendUint(best, static_cast<unsigned>(col));
  }
  best += seq::kCursorPositionFinal;
  std::string other;
  auto consider = [&] {
    if (!other.empty() && other.size() < best.size()) best.swap(other);
    other.clear();
  };
  if (t_.row > 0 && row == t_.row && t_.col > 0) {
    relative(other, std::abs(col - t_.col),
             col > t_.col ? seq::kCursorForwardFinal : seq::kCursorBackwardFinal);
    consider();
  }
  if (t_.row > 0 && row > t_.row && t_.col > 0) {
    relative(other, row - t_.row, seq::kCursorDownFinal);
    if (col != t_.col)
      relative(other, std::abs(col - t_.col),
               col > t_.col ? seq::kCursorForwardFinal : seq::kCursorBackwardFinal);
    consider();
  }
  if (t_.row > 0 && row == t_.row + 1 && row <= rows_) {
    other += seq::kNextLine;
    if (col > 1) relative(other, col - 1, seq::kCursorForwardFinal);
    consider();
  }
  out += best;
  t_.col = col;
  t_.row = row;
}

void Renderer::DrawCell(size_t i, std::string& out) {
  const Shown& s = next_[i];
  const int row = static_cast<int>(i) / cols_ + 1;
  const int col = static_cast<int>(i) % cols_ + 1;
  // A short gap of cells the terminal already shows right, needing no colour change, is
  // written again where that is no longer than stepping over it.
  if (gaps_ && row == t_.row && t_.col > 0 && col > t_.col && col - t_.col <= 5) {
    const size_t mark = out.size();
    const TermState at = t_;
    MoveTo(col, row, out);
    const size_t move_bytes = out.size() - mark;
    out.resize(mark);
    t_ = at;
    bool cheap = true;
    for (int c = t_.col; cheap && c < col && out.size() - mark <= move_bytes; ++c) {
      const size_t j = i - static_cast<size_t>(col - c);
      // Not pending: unchanged, or drawn already; either way what next_ holds.
      cheap = !pending_[j] && AppendWithoutSgr(next_[j], out);
    }
    if (cheap && out.size() - mark <= move_bytes) {
      t_.col = col;
    } else {
      out.resize(mark);
    }
  }
  MoveTo(col, row, out);
  if (!AppendWithoutSgr(s, out)) {
    AppendSgr(s, out);
    out += Cp437Utf8(s.ch);
  }
  pending_[i] = 0;
  // After the last column the terminal may hold a pending wrap: position unknown.
  t_.col = col == cols_ ? -1 : col + 1;
}

void Renderer::DrawInOrder(const std::vector<size_t>& changed, std::string& out) {
  for (const size_t i : changed) DrawCell(i, out);
}

void Renderer::DrawByColour(const std::vector<size_t>& changed, std::string& out) {
  // Every changed cell is pending here. Each pass keeps only the cells still pending, in
  // reading order, so that a screen of many colours costs no pass over the cells drawn.
  left_.assign(changed.begin(), changed.end());
  while (!left_.empty()) {
    // The colours of the first cell left, then every cell left that they show, in
    // reading order.
    const size_t start = left_.front();
    AppendSgr(next_[start], out);
    for (const size_t i : left_) {
      if (pending_[i] && ShowsWithoutSgr(next_[i])) DrawCell(i, out);
    }
    if (pending_[start]) DrawCell(start, out);
    std::erase_if(left_, [this](size_t i) { return !pending_[i]; });
  }
}

void Renderer::Frame(std::span<const RenderCell> cells, const CursorState& cursor,
                     std::string& out) {
  const size_t start = out.size();
  if (synchronized_) out += seq::kSynchronizedOutput.set;
  const size_t body = out.size();
  const size_t n = std::min(cells.size(), shown_.size());
  for (size_t i = 0; i < n; ++i) next_[i] = Reduce(cells[i]);
  // A screen that is blank in one colour is one erase, not a blank for every cell. (Not in
  // reverse video, which terminals disagree on erasing with.)
  auto erasable = [this](const Shown& blank) {
    return blank.ch == 0x20 && blank.bg != kAny &&
           (palette_on_ || mode_ != ColourMode::kMonochrome || blank.bg == 0);
  };
  bool uniform = n == shown_.size() && n > 0 && erasable(next_[0]);
  for (size_t i = 1; uniform && i < n; ++i) uniform = next_[i] == next_[0];
  bool all = resend_;
  resend_ = false;
  if (!valid_) {
    // Default colours, home, clear: the terminal's state is known again.
    if (uniform) {
      out += seq::kSgrReset;
      out += seq::kCursorHome;
    } else {
      AppendClearToDefault(out);
    }
    t_.col = t_.row = 1;
    t_.fg = t_.bg = kAny;
    t_.blink = 0;
    t_.bold = 0;
    t_.reverse = 0;
    term_cursor_visible_ = -1;
    valid_ = true;
    all = true;
  }
  // The palette first: cells drawn after it show their colours at once, also where the
  // terminal does not hold the frame back.
  const size_t before_palette = out.size();
  if (palette_on_) AppendPalette(out);
  const bool palette_sent = out.size() != before_palette;
  if (uniform) {
    bool changed = all || clear_pending_;
    for (size_t i = 0; !changed && i < n; ++i) changed = next_[i] != shown_[i];
    if (changed) Erase(next_[0], out);
    all = false;
  } else if (clear_pending_) {
    const Shown blank = Reduce(clear_blank_);
    if (erasable(blank)) {
      Erase(blank, out);
      all = false;
    } else {
      all = true;
    }
  }
  clear_pending_ = false;
  std::vector<size_t> changed;
  for (size_t i = 0; i < n; ++i) {
    if (all || next_[i] != shown_[i]) {
      changed.push_back(i);
      pending_[i] = 1;
    }
  }
  // xterm shows new palette colours only once it draws text again: a frame that changes
  // the palette alone writes its first cell again, as it stands.
  if (palette_sent && changed.empty() && !uniform && n > 0) {
    changed.push_back(0);
    pending_[0] = 1;
  }
  if (!changed.empty()) {
    // Both orders from the same start; the shorter is sent. Reading order wins on a few
    // cells, colour by colour on a screen whose every colour changed (a fade step).
    const TermState before = t_;
    std::string in_order;
    DrawInOrder(changed, in_order);
    if (changed.size() > 8 && (palette_on_ || mode_ != ColourMode::kMonochrome)) {
      const TermState after_in_order = t_;
      t_ = before;
      for (const size_t i : changed) pending_[i] = 1;
      std::string by_colour;
      DrawByColour(changed, by_colour);
      if (by_colour.size() < in_order.size()) {
        in_order.swap(by_colour);
      } else {
        t_ = after_in_order;
      }
    }
    out += in_order;
    // An outline font's glyph may paint a pixel or two beyond its cell, into a blank
    // neighbour that did not change and so is not sent: where a cell shows a new glyph, that
    // neighbour is sent again after it, and its background covers what spilled over. A
    // glyph that only changes colour (a fade step) spills over the same pixels as before,
    // so its neighbours are left as they are.
    std::vector<uint8_t> drawn(n);
    std::vector<size_t> new_glyphs;
    for (const size_t i : changed) {
      drawn[i] = 1;
      if (next_[i].ch != 0x20 && next_[i].ch != shown_[i].ch) new_glyphs.push_back(i);
      shown_[i] = next_[i];
    }
    std::vector<size_t> beside;
    auto blank_beside = [&](size_t i) {
      if (!drawn[i] && !pending_[i] && shown_[i].ch == 0x20 && shown_[i].fg == kAny) {
        pending_[i] = 1;
        beside.push_back(i);
      }
    };
    for (const size_t i : new_glyphs) {
      const size_t col = i % static_cast<size_t>(cols_);
      if (col > 0) blank_beside(i - 1);
      if (col + 1 < static_cast<size_t>(cols_)) blank_beside(i + 1);
    }
    // Never by writing the glyph again, which would spill over once more.
    std::sort(beside.begin(), beside.end());
    gaps_ = false;
    for (const size_t i : beside) DrawCell(i, out);
    gaps_ = true;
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
