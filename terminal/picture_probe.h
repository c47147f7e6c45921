#pragma once
// What the terminal can show of a picture: sixel, the kitty graphics protocol, block symbols
// in colour, or nothing. One batched query goes out; the terminal's answers and the
// environment decide. The query ends with a primary device attributes request (DA1), which
// every terminal of the VT100 line answers, and answers in order: once its answer is in, the
// others that will ever come are in too. A terminal that never answers costs the timeout.
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/picture_image.h"

namespace term {

enum class PictureProtocol { none, symbols, sixel, kitty };
enum class SymbolColours { truecolor, indexed256, indexed16 };

struct PictureEnvironment {
  bool input_is_tty = false;
  bool output_is_tty = false;
  std::string term;       // TERM, empty when unset
  std::string colorterm;  // COLORTERM, empty when unset
};

// The window size as the tty driver reports it; the pixel fields are 0 where unknown.
struct TerminalGeometry {
  int columns = 0;
  int rows = 0;
  int pixel_width = 0;
  int pixel_height = 0;
};

// What the answers to the query say.
struct ProbeAnswers {
  bool fenced = false;          // the DA1 answer arrived
  std::vector<int> attributes;  // its parameters (4 = sixel graphics)
  bool kitty_graphics = false;  // the kitty query was answered OK
  PixelSize text_area;          // CSI 4 ; height ; width t
  PixelSize cell;               // CSI 6 ; height ; width t
  int colour_registers = 0;     // XTSMGRAPHICS item 1 (0 when not reported)
  PixelSize sixel_area;         // XTSMGRAPHICS item 2, the largest sixel picture
};

struct PictureCapabilities {
  PictureProtocol protocol = PictureProtocol::none;
  SymbolColours colours = SymbolColours::indexed256;  // for symbols
  PixelSize area;   // pixels the picture may cover from the top left; 0 when unknown
  PixelSize cell;   // one character cell in pixels; 0 when unknown
  int columns = 0;  // the terminal's size in cells
  int rows = 0;
};

// How long a probe waits for the terminal's answers.
inline constexpr std::chrono::milliseconds kProbeTimeout{500};

// The batched query: kitty graphics query (a 1 × 1 image, a=q, not stored), text area and cell
// size in pixels (XTWINOPS 14 and 16), sixel colour registers and largest picture
// (XTSMGRAPHICS 1 and 2), and DA1 last as the fence.
std::string_view PictureProbeQuery();

// Whether to send the query at all: not to a terminal that is not one, nor to TERM=dumb.
bool ProbeWanted(const PictureEnvironment& env);

// Reads the answers out of the bytes that came back (keys typed meanwhile are ignored). Any
// bytes are accepted; a sequence cut short is ignored.
ProbeAnswers ParseProbeAnswers(std::string_view bytes);

// Sixel when DA1 lists 4 (and the terminal has at least 16 registers if it says how many),
// else kitty when it answered its query, else block symbols: truecolor when COLORTERM says so,
// 16 colours on the Linux console, 256 otherwise. Nothing for a non-terminal or TERM=dumb (or
// no TERM at all). `geometry` supplies the size in cells and, where the answers lack it, pixels.
PictureCapabilities DecidePictureCapabilities(const PictureEnvironment& env,
                                              const ProbeAnswers& answers,
                                              const TerminalGeometry& geometry);

// The real terminal's side: the environment and window size of this process's standard input
// and output, and the exchange itself (the caller has the tty in raw mode). ExchangeProbe
// writes the query to `out_fd` and gathers bytes from `in_fd` until the DA1 answer or the
// timeout; it never waits longer than `timeout` in all.
PictureEnvironment EnvironmentOfProcess(int in_fd, int out_fd);
TerminalGeometry GeometryOfTty(int fd);
std::string ExchangeProbe(int in_fd, int out_fd, std::chrono::milliseconds timeout);

}  // namespace term
