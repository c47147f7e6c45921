// What the user's terminal can do, decided once for both programs: how many colours it shows,
// whether it holds a frame back until the frame is complete (synchronized output), which
// picture protocol it speaks, and how large a character cell is in pixels.
//
// The decision is a pure function of the environment (TERM, COLORTERM, TERM_PROGRAM, whether
// a multiplexer sits between us and the terminal, what terminfo says of TERM), the window size
// the tty driver reports and the terminal's answers to the picture probe (picture_probe.h).
// Reading the environment and terminfo is the only part that touches the system.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "terminal/picture_image.h"
#include "terminal/renderer.h"

namespace term {

enum class PictureProtocol : uint8_t { kNone, kSymbols, kSixel, kKitty };

// terminfo_colours when TERM names no terminfo entry (or terminfo could not be read).
inline constexpr int kNoTerminfoEntry = -2;

struct TerminalEnvironment {
  bool input_is_tty = false;
  bool output_is_tty = false;
  std::string term;          // TERM, empty when unset
  std::string colorterm;     // COLORTERM, empty when unset
  std::string term_program;  // TERM_PROGRAM, empty when unset
  // tmux or screen stands between the program and the terminal (TMUX or STY is set): the
  // queries and answers are the multiplexer's, never the terminal's outside.
  bool multiplexer = false;
  // terminfo's `colors` for TERM: -1 when the entry has no such capability,
  // kNoTerminfoEntry when there is no entry.
  int terminfo_colours = kNoTerminfoEntry;
  bool terminfo_sync = false;  // the entry has the extended `Sync` capability
  // The entry can position the cursor (`cup`); a terminal that cannot gets nothing drawn.
  bool terminfo_cursor_addressing = true;
  // The entry has `bce`: an erase fills with the background colour last set. Without it
  // (screen, or no entry at all) an erase leaves the terminal's own default background.
  bool terminfo_bce = false;
  // Inside tmux or screen: what the terminal outside is, from the variables it leaves in
  // the environment (KITTY_WINDOW_ID, KONSOLE_VERSION, VTE_VERSION, WEZTERM_EXECUTABLE,
  // the TERM_PROGRAM tmux inherited); empty when none names it.
  std::string outer_terminal;
  // tmux (TMUX set) rather than screen.
  bool tmux = false;
  // Konsole itself (KONSOLE_VERSION set, no multiplexer between): it answers the palette
  // query but ignores the palette entries set.
  bool konsole = false;
};

// The window size as the tty driver reports it; the pixel fields are 0 where unknown.
struct TerminalGeometry {
  int columns = 0;
  int rows = 0;
  int pixel_width = 0;
  int pixel_height = 0;
};

// What the answers to the picture probe say.
struct ProbeAnswers {
  int fences = 0;               // DA1 answers seen (one a probe round)
  int device_class = 0;         // DA1's first parameter, the terminal's class (62 a VT220...)
  std::vector<int> attributes;  // DA1's parameters after the class (4 = sixel graphics)
  bool kitty_graphics = false;  // the kitty query was answered OK
  PixelSize text_area;          // CSI 4 ; height ; width t
  PixelSize cell;               // CSI 6 ; height ; width t
  int colour_registers = 0;     // XTSMGRAPHICS item 1 (0 when not reported)
  PixelSize sixel_area;         // XTSMGRAPHICS item 2, the largest sixel picture
  std::string version;          // XTVERSION's text ("XTerm(379)", "kitty(0.26.5)")
  int synchronized_output = 0;  // DECRPM for mode 2026: 1 or 2 known, 0 unknown
  bool palette = false;         // an OSC 4 query of a palette entry was answered with a colour
};

// The cell assumed when its size in pixels is not known: its aspect (1:2) is that of the
// VGA's 8 x 16 text cell and of most terminal fonts.
inline constexpr PixelSize kAssumedCell{8, 16};
// A sixel picture grows in bands of six pixel rows.
inline constexpr int kSixelBand = 6;

struct TerminalAbilities {
  ColourMode colours = ColourMode::kNone;
  bool synchronized_output = false;
  PictureProtocol protocol = PictureProtocol::kNone;
  bool linux_console = false;  // its font has only a few block symbols
  // How the terminal's own 16 palette entries can be set: OSC 4 where it answered the
  // query, the Linux console's sequence where it answered DA1 exactly as the console does.
  PaletteKind palette = PaletteKind::kNone;
  int columns = 0;  // the terminal's size in cells
  int rows = 0;
  PixelSize cell = kAssumedCell;  // one character cell in pixels, known or assumed
  bool cell_known = false;
  // The largest picture the terminal shows in pixels, where it says so (XTSMGRAPHICS);
  // 0 when it does not.
  PixelSize picture_limit;
  // An erase fills with the background colour last set (terminfo's `bce`): a cleared area
  // may be erased in its colour. Without it only an erase to the default colours is sent.
  bool back_colour_erase = false;
};

// Colour depth: none without TERM, for TERM=dumb and where the terminfo entry cannot position
// the cursor; monochrome where terminfo's `colors` is below 8 (or, without an entry, the name
// says vt..., ...-m or ...-mono); truecolor where COLORTERM says truecolor or 24bit (any case) or
// terminfo gives 2^24 colours; 256 where terminfo gives at least 256; 16 otherwise. A TERM without
// terminfo entry is judged by its name. Inside tmux without COLORTERM, a 256-colour pane whose
// outer terminal the environment names as one that shows truecolor gets truecolor (tmux passes it
// on or reduces it itself).
ColourMode DecideColourMode(const TerminalEnvironment& env);

// The Linux console (TERM linux or a linux- variant): 16 colours, a font with few block
// symbols, and no answer to the probe's queries (it prints what it does not know).
bool IsLinuxConsole(const TerminalEnvironment& env);

// Everything at once. `answers` is empty where no probe was sent (keys piped in). The colours
// are DecideColourMode's, except that a terminal of 16 colours by terminfo whose XTVERSION
// answer names one that shows direct colours (XTerm, kitty, WezTerm, ghostty, foot; not
// through a multiplexer) gets truecolor. Pictures need colour and a terminal on the output: kNone
// otherwise. Sixel when DA1 lists 4 and the terminal has at least 16 colour registers (or does not
// say: our pictures need 16), else kitty graphics when its query was answered OK, else block
// symbols. The cell size comes from the window size in pixels, else from the answers (CSI 16 t, or
// CSI 14 t divided by the cells), else the assumed 1:2 cell; the window's pixels count only where
// plausible (PlausiblePixels). Synchronized output where terminfo has `Sync` or the terminal
// reports mode 2026 as known. Back-colour erase where terminfo has `bce`. The palette: OSC 4
// where the query was answered, the Linux console's sequence where TERM is linux and DA1 was
// answered ESC [ ? 6 c; none without colour.
TerminalAbilities DecideAbilities(const TerminalEnvironment& env, const ProbeAnswers& answers,
                                  const TerminalGeometry& geometry);

// The terminal's abilities with a new window size (after a resize): the cell size stays as it
// was unless the tty driver now reports pixels.
TerminalAbilities Resized(TerminalAbilities abilities, const TerminalGeometry& geometry);

// The pixel area a picture may fill: the terminal's width, its height less the last line (so
// the cursor's line below the picture never scrolls the terminal), within the terminal's
// picture limit; for sixel a whole number of bands.
PixelSize PictureRoom(const TerminalAbilities& abilities);

// Whether the tty driver's pixel size of the window can be true: at least 2 pixels a column
// and 4 a row. Some terminals report the cell count or garbage there.
bool PlausiblePixels(const TerminalGeometry& geometry);

// Whether a DA1 answer is the Linux console's (ESC [ ? 6 c, nothing more).
bool AnswersAsLinuxConsole(const ProbeAnswers& answers);

// Whether the process is in the foreground of the terminal `fd`: a background job that
// asks the terminal anything is stopped (SIGTTOU) or leaves the answers to the shell.
// True where `fd` is not the process's controlling terminal.
bool InForeground(int fd);

// The real process's side: the environment (TERM, COLORTERM, TERM_PROGRAM, TMUX, STY and
// TERM's terminfo entry) of the two descriptors, and their window size.
TerminalEnvironment EnvironmentOfProcess(int in_fd, int out_fd);
TerminalGeometry GeometryOfTty(int fd);

// How text cells are sent to a terminal of these abilities: its colours, synchronized output,
// palette and whether an erase shows a colour.
RendererOptions RenderingOf(const TerminalAbilities& abilities);

}  // namespace term
