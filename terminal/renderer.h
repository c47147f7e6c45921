// Text cells -> the bytes that make a real terminal show them.
//
// The renderer remembers what the terminal shows and sends only what changed: cursor
// moves, colour changes and glyphs of the changed cells, the whole frame wrapped in
// synchronized output so the terminal shows it at once. Where the terminal's palette can
// be set, cells carry palette indices and a change of colours is a change of palette
// entries only, as a VGA fades by its DAC. Every cell byte goes through the
// code page 437 glyph table; nothing from a cell ever reaches the terminal raw.
#pragma once

#include <array>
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
  // The same colours as the attribute's colour numbers (PC numbering: foreground 0-15,
  // background 0-7), which a renderer in palette mode draws instead of the RGB colours.
  uint8_t fg_index = 7;
  uint8_t bg_index = 0;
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
  kNone,        // cannot even position the cursor; the renderer sends it the 16-colour form
  kMonochrome,  // positions the cursor but shows no colour: bold, blink and reverse video only
  k16,          // the eight base colours, bold for the bright foregrounds (Linux console)
  k256,         // the 6x6x6 cube and the grey ramp (16-255), never the themed 0-15
  kTrueColour,  // SGR 38;2;r;g;b
};

// Whether the terminal's own 16 palette entries may be set, and by which sequence.
enum class PaletteKind : uint8_t {
  kNone,
  kOsc4,          // OSC 4 / OSC 104 (xterm and most emulators, tmux's pane palette)
  kLinuxConsole,  // ESC ] P / ESC ] R, and bright foregrounds by bold as the console shows them
};

struct RendererOptions {
  ColourMode colours = ColourMode::kTrueColour;
  // Each frame wrapped in synchronized output, for terminals that claim the mode.
  bool synchronized_output = true;
  // Where set, cells are drawn in palette indices 0-15 and the colours go into the
  // terminal's palette (Renderer::SetPalette); `colours` is what UseDirectColours draws.
  PaletteKind palette = PaletteKind::kNone;
  // The terminal erases in the background colour last set (terminfo's `bce`). Without it an
  // erase leaves the terminal's own default background (GNU screen, an xterm entry of old),
  // so a cleared area is written as blanks in its colour instead.
  bool back_colour_erase = false;
};

// The 256-colour entry nearest to an RGB colour (16-255).
uint8_t Nearest256(Rgb c);
// The nearest of the 16 PC colours (0 black ... 15 white, PC numbering).
uint8_t Nearest16(Rgb c, bool bright_allowed);

// The terminal's palette entry that shows PC colour number `pc` (0-15): SGR 30-37 show
// entries 0-7 and SGR 90-97 entries 8-15, both in ECMA-48 colour order (bit 0 red), where
// the PC has bit 0 blue.
uint8_t TerminalPaletteEntry(uint8_t pc);

// Appends the bytes that clear the whole terminal to its own default colours, the cursor at
// the top left. After SGR 0 an erase fills with the default background whether or not the
// terminal erases in the colour last set: the one erase that is right on every terminal. A
// clear to a colour is the renderer's (Renderer::Clear), which knows whether the terminal can.
void AppendClearToDefault(std::string& out);

// The bytes that give the terminal its own palette back after this program set entries
// 0-15 of it: OSC 104 for each entry, or the Linux console's palette reset. Empty for kNone.
// The same bytes whatever was set, so they can be prepared before anything is drawn.
std::string PaletteRestore(PaletteKind kind);

class Renderer {
 public:
  Renderer(int cols, int rows, ColourMode mode);
  Renderer(int cols, int rows, RendererOptions options);

  ColourMode mode() const { return mode_; }
  // The palette sequence in use; kNone while the cells carry direct colours.
  PaletteKind palette() const { return palette_on_ ? palette_kind_ : PaletteKind::kNone; }
  // The terminal's contents are unknown (start, resize, after a notice, a resume): the next
  // frame clears the screen, sets every palette entry again and draws every cell.
  void Invalidate();
  // The emulated screen was cleared to blanks like `blank` (its background colour): the
  // next frame erases the terminal with one erase in that colour instead of sending blanks,
  // which also removes whatever a glyph drew beyond its own cell. (A frame that is all
  // blanks of one colour is sent so without being told.) Where the terminal does not erase
  // in a colour, the blanks of the cleared screen are written instead, every cell of it
  // covered all the same.
  void Clear(const RenderCell& blank);
  // The 16 colours (PC colour numbers) the palette mode's indices stand for; the next frame
  // sends the entries that changed.
  void SetPalette(const std::array<Rgb, 16>& colours);
  // From the next frame on, every cell carries its direct colours in `mode()` (every cell is
  // sent once more); the terminal's palette is then left for PaletteRestore to give back.
  void UseDirectColours();
  // Back to palette mode after UseDirectColours (at a resume): the next frame sets every
  // entry and sends every cell again. Nothing where the options had no palette.
  void UsePalette();
  // Appends to `out` the bytes that bring the terminal from the last frame to `cells`
  // (cols * rows, row by row) and `cursor`. Appends nothing when nothing changed.
  void Frame(std::span<const RenderCell> cells, const CursorState& cursor, std::string& out);

 private:
  // A colour as it is sent: packed RGB in truecolor mode, the palette index otherwise; in
  // monochrome the foreground is bold (1) or not (0), the background reverse video or not.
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
  Shown ReduceMonochrome(const RenderCell& c) const;
  // Whether the terminal's colours and attributes already show the cell as it is.
  bool ShowsWithoutSgr(const Shown& s) const;
  // Appends the cell's glyph where ShowsWithoutSgr; false, appending nothing, where a colour
  // or attribute has to change first.
  bool AppendWithoutSgr(const Shown& s, std::string& out) const;
  uint32_t MapColour(Rgb c, bool foreground) const;
  void AppendSgr(const Shown& s, std::string& out);
  void AppendMonochromeSgr(const Shown& s, std::string& out);
  void AppendColour(uint32_t colour, bool foreground, std::string& out);
  void AppendPalette(std::string& out);
  // The whole screen shows `blank` afterwards: one erase in its colour, or, without
  // back-colour erase, the blank written over every cell that the frame does not draw anyway.
  void Erase(const Shown& blank, std::string& out);
  void WriteBlanks(const Shown& blank, std::string& out);
  void MoveTo(int col, int row, std::string& out);
  // Every cell is sent again with the next frame, the screen itself kept.
  void ResendAll();
  // Draws cell `i` (next_[i]) where the terminal now shows shown_[i].
  void DrawCell(size_t i, std::string& out);
  // Draws the changed cells in reading order, or colour by colour: each pass sets the
  // colours of the first cell left and draws every cell left that those colours show.
  void DrawInOrder(const std::vector<size_t>& changed, std::string& out);
  void DrawByColour(const std::vector<size_t>& changed, std::string& out);

  int cols_;
  int rows_;
  ColourMode mode_;
  bool synchronized_;
  bool back_colour_erase_;
  PaletteKind palette_kind_;
  bool palette_on_;
  std::vector<Shown> shown_;
  std::vector<Shown> next_;
  bool valid_ = false;
  bool resend_ = false;
  bool clear_pending_ = false;
  // Whether DrawCell may write a short gap of unchanged cells instead of moving over it.
  bool gaps_ = true;
  RenderCell clear_blank_;
  std::array<Rgb, 16> palette_{};
  // The entries the terminal holds (by PC colour number); false where unknown.
  std::array<bool, 16> palette_known_{};
  std::array<Rgb, 16> palette_sent_{};
  // What the terminal holds now; -1 / kAny when unknown.
  struct TermState {
    int col = -1;
    int row = -1;
    uint32_t fg = kAny;
    uint32_t bg = kAny;
    int blink = -1;
    int bold = -1;
    int reverse = -1;
  };
  TermState t_;
  int term_cursor_visible_ = -1;
  // Cells of the frame being drawn that changed and are not drawn yet (1), by index.
  std::vector<uint8_t> pending_;
  // DrawByColour's cells left, kept to spare a frame the allocation.
  std::vector<size_t> left_;
};

}  // namespace term
