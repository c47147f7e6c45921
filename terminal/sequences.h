// Every escape sequence the programs send to a terminal, named once.
//
// A mode that the programs switch on stands beside the sequence that switches it off, so
// whatever sets a mode up and the restore string that gives the terminal back are built
// from the same names. Sequences with parameters are written as a prefix (`kCsi`) and a
// final byte; the parameter digits are the caller's.
//
// ECMA-48 forms: CSI is ESC [, DCS is ESC P, APC is ESC _, OSC is ESC ], ST (string
// terminator) is ESC \.
#pragma once

#include <string_view>

namespace term::seq {

// A DEC private mode: `set` switches it on, `reset` off.
struct Mode {
  std::string_view set;
  std::string_view reset;
};

// Synchronized output: the terminal holds what arrives between set and reset and shows it
// at once. Every frame is wrapped in it.
inline constexpr Mode kSynchronizedOutput{"\x1b[?2026h", "\x1b[?2026l"};
// Auto-wrap: the programs switch it off so a glyph in the last column never scrolls the
// terminal; the restore switches it on again.
inline constexpr Mode kAutoWrap{"\x1b[?7h", "\x1b[?7l"};
// Text cursor visibility.
inline constexpr Mode kCursorVisible{"\x1b[?25h", "\x1b[?25l"};
// Mouse button reporting (press and release) and its SGR form (CSI < b ; x ; y M/m).
inline constexpr Mode kMouseButtons{"\x1b[?1000h", "\x1b[?1000l"};
inline constexpr Mode kMouseSgr{"\x1b[?1006h", "\x1b[?1006l"};

// Control sequence introducer and the string framings.
inline constexpr std::string_view kCsi = "\x1b[";
inline constexpr std::string_view kDcs = "\x1bP";
inline constexpr std::string_view kApc = "\x1b_";
inline constexpr std::string_view kOsc = "\x1b]";
inline constexpr std::string_view kSt = "\x1b\\";

// Default colours and attributes (SGR 0).
inline constexpr std::string_view kSgrReset = "\x1b[0m";
// Carriage return and line feed: column 1 of the next row (a line feed on the last row
// would scroll, so it is sent only above it).
inline constexpr std::string_view kNextLine = "\r\n";
// Cursor to row 1, column 1.
inline constexpr std::string_view kCursorHome = "\x1b[H";
// Erase the whole display.
inline constexpr std::string_view kEraseDisplay = "\x1b[2J";
// Erase from the cursor to the end of the display. Unlike the whole-display erase, tmux
// (scroll-on-clear) and VTE do not push the screen into their scrollback first, where the
// cursor is not at the top left.
inline constexpr std::string_view kEraseBelow = "\x1b[J";
// Save and restore the cursor position (ANSI.SYS form).
inline constexpr std::string_view kSaveCursor = "\x1b[s";
inline constexpr std::string_view kRestoreCursor = "\x1b[u";

// Final bytes of parameterised CSI sequences.
inline constexpr char kCursorPositionFinal = 'H';  // CSI row ; col H
inline constexpr char kCursorForwardFinal = 'C';   // CSI n C
inline constexpr char kCursorBackwardFinal = 'D';  // CSI n D
inline constexpr char kCursorDownFinal = 'B';      // CSI n B (stops at the last row)
inline constexpr char kSgrFinal = 'm';             // CSI params m

// SGR parameters beyond the colours.
inline constexpr std::string_view kSgrBold = "1";
inline constexpr std::string_view kSgrNormalIntensity = "22";
inline constexpr std::string_view kSgrBlink = "5";
inline constexpr std::string_view kSgrSteady = "25";
inline constexpr std::string_view kSgrReverse = "7";
inline constexpr std::string_view kSgrAllOff = "0";

// The terminal's palette, set and given back entry by entry (entries in ECMA-48 order: the
// entry SGR 3n / 4n shows is n, the one SGR 9n shows is 8 + n).
//   OSC 4 ; n ; rgb:rr/gg/bb ST   sets entry n (8-bit hex channels)
//   OSC 104 ; n ST                gives entry n its own colour back
inline constexpr std::string_view kOscSetPaletteEntry = "\x1b]4;";
inline constexpr std::string_view kOscResetPaletteEntry = "\x1b]104;";
// The Linux console's own palette sequences: ESC ] P n rr gg bb (n and the channels as hex
// digits, no terminator: the console takes exactly seven digits) and ESC ] R, which gives it
// its whole default palette back. A terminal that does not know them may take everything
// after ESC ] as a string that never ends: sent only to a console that answered as one.
inline constexpr std::string_view kLinuxSetPaletteEntry = "\x1b]P";
inline constexpr std::string_view kLinuxResetPalette = "\x1b]R";

// Queries the picture probe sends. Each answer is parsed by the probe.
inline constexpr std::string_view kQueryPrimaryDeviceAttributes = "\x1b[c";  // DA1: ESC [ ? ... c
inline constexpr std::string_view kQueryTextAreaPixels = "\x1b[14t";         // ESC [ 4 ; h ; w t
inline constexpr std::string_view kQueryCellPixels = "\x1b[16t";             // ESC [ 6 ; h ; w t
inline constexpr std::string_view kQuerySixelColourRegisters = "\x1b[?1;1;0S";  // XTSMGRAPHICS
inline constexpr std::string_view kQuerySixelGeometry = "\x1b[?2;1;0S";
// OSC 4 query of palette entry 1: answered OSC 4 ; 1 ; rgb:rrrr/gggg/bbbb, ended by BEL or
// ST, by a terminal whose palette can be asked and set.
inline constexpr std::string_view kQueryPaletteEntry = "\x1b]4;1;?\x1b\\";
// XTVERSION: ESC P > | name(version) ESC \ .
inline constexpr std::string_view kQueryTerminalVersion = "\x1b[>0q";
// DECRQM for synchronized output: ESC [ ? 2026 ; Ps $ y (Ps 1 set, 2 reset, 0 unknown).
inline constexpr std::string_view kQuerySynchronizedOutput = "\x1b[?2026$p";
// The kitty graphics query: a 1 x 1 image the terminal checks but does not keep; answered
// ESC _ G i=<id> ; OK ESC \ where the protocol works. The answer's id is known by its key.
inline constexpr std::string_view kKittyQueryIdKey = "i=31";
inline constexpr std::string_view kQueryKittyGraphics =
    "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\";
static_assert(kQueryKittyGraphics.substr(3, kKittyQueryIdKey.size()) == kKittyQueryIdKey,
              "the kitty query carries the id its answer is known by");

}  // namespace term::seq
