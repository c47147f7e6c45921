// Text cells -> the bytes that make a real terminal show them.
//
// The renderer remembers what the terminal shows and sends only what changed: cursor
// moves, colour changes and glyphs of the changed cells, the whole frame wrapped in
// synchronized output so the terminal shows it at once. Every cell byte goes through the
// code page 437 glyph table; nothing from a cell ever reaches the terminal raw.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "vga/colour.h"

namespace term {

// An 8-bit red, green, blue colour; the same type the emulated PCs give their screens'
// colours in.
using Rgb = vga::Rgb;
// A 6-bit VGA DAC value (0-63) as an 8-bit channel.
using vga::Dac6To8;

struct RenderCell {
  uint8_t ch = 0x20;  // code page 437
  Rgb fg;
  Rgb bg;
  bool blink = false;
  friend bool operator==(const RenderCell&, const RenderCell&) = default;
};

struct CursorState {
  int col = 1;  // 1-based
  int row = 1;
  bool visible = true;
  friend bool operator==(const CursorState&, const CursorState&) = default;
};

// How many colours the terminal shows, fewest first (decided in capabilities.h).
enum class ColourMode : uint8_t {
  kNone,        // none at all; the renderer sends it the 16-colour form, which it ignores
  k16,          // the eight base colours, bold for the bright foregrounds (Linux console)
  k256,         // the 6x6x6 cube and the grey ramp (16-255), never the themed 0-15
  kTrueColour,  // SGR 38;2;r;g;b
};

struct RendererOptions {
  ColourMode colours = ColourMode::kTrueColour;
  // Each frame wrapped in synchronized output, for terminals that claim the mode.
  bool synchronized_output = true;
};

// The 256-colour entry nearest to an RGB colour (16-255).
uint8_t Nearest256(Rgb c);
// The nearest of the 16 PC colours (0 black ... 15 white, PC numbering).
uint8_t Nearest16(Rgb c, bool bright_allowed);

class Renderer {
 public:
  Renderer(int cols, int rows, ColourMode mode);
  Renderer(int cols, int rows, RendererOptions options);

  ColourMode mode() const { return mode_; }
  // The terminal's contents are unknown (start, resize, after a notice): the next frame
  // clears the screen and draws every cell.
  void Invalidate();
  // Appends to `out` the bytes that bring the terminal from the last frame to `cells`
  // (cols * rows, row by row) and `cursor`. Appends nothing when nothing changed.
  void Frame(std::span<const RenderCell> cells, const CursorState& cursor, std::string& out);

 private:
  // A colour as it is sent: packed RGB in truecolor mode, the palette index otherwise.
  // kAny marks a colour the cell does not show (the foreground of a blank).
  static constexpr uint32_t kAny = 0xFFFFFFFF;
  struct Shown {
    uint8_t ch = 0;
    bool blink = false;
    uint32_t fg = kAny;
    uint32_t bg = kAny;
    friend bool operator==(const Shown&, const Shown&) = default;
  };
  Shown Reduce(const RenderCell& c) const;
  uint32_t MapColour(Rgb c, bool foreground) const;
  void AppendSgr(const Shown& s, std::string& out);
  void AppendColour(uint32_t colour, bool foreground, std::string& out);
  void MoveTo(int col, int row, std::string& out);

  int cols_;
  int rows_;
  ColourMode mode_;
  bool synchronized_;
  std::vector<Shown> shown_;
  bool valid_ = false;
  // What the terminal holds now; -1 / kAny when unknown.
  int term_col_ = -1;
  int term_row_ = -1;
  uint32_t term_fg_ = kAny;
  uint32_t term_bg_ = kAny;
  int term_blink_ = -1;
  int term_bold_ = -1;
  int term_cursor_visible_ = -1;
};

}  // namespace term
