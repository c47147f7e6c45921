// picshow_fit [--picture WIDTH HEIGHT] PROTOCOL COLUMNS ROWS PIXEL_WIDTH PIXEL_HEIGHT
//             [CELL_WIDTH CELL_HEIGHT [LIMIT_WIDTH LIMIT_HEIGHT]]
//
// Prints the size picshow gives its 800 x 600 screen (or a picture of the user's own of
// WIDTH x HEIGHT pixels, shown at its own extent) in a terminal: PROTOCOL is sixel,
// kitty or symbols; the window as the tty driver reports it (pixels 0 where it reports
// none); the cell the terminal told in its answers and the largest sixel picture it
// reported (0 where it said nothing). Output, one line each:
//   cell W H      the cell the program works with
//   room W H      the pixel area the picture may fill
//   picture W H   the picture's size in pixels (sixel, kitty) or in cells (symbols)
// The end-to-end tests compare what a terminal shows with these figures.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "terminal/capabilities.h"
#include "terminal/picture_image.h"
#include "terminal/symbol_picture.h"

namespace {

int Arg(int argc, char** argv, int i) { return i < argc ? std::atoi(argv[i]) : 0; }

}  // namespace

int main(int argc, char** argv) {
  term::PixelSize picture{800, 600};
  if (argc > 3 && std::strcmp(argv[1], "--picture") == 0) {
    picture = {std::atoi(argv[2]), std::atoi(argv[3])};
    argv += 3;
    argc -= 3;
  }
  if (argc < 6) {
    std::fprintf(stderr,
                 "usage: picshow_fit [--picture WIDTH HEIGHT] sixel|kitty|symbols COLUMNS ROWS "
                 "PIXEL_WIDTH PIXEL_HEIGHT "
                 "[CELL_WIDTH CELL_HEIGHT [LIMIT_WIDTH LIMIT_HEIGHT]]\n");
    return 2;
  }
  // A colour terminal on both descriptors whose answers name the protocol: the decision is
  // the program's own.
  term::TerminalEnvironment env;
  env.input_is_tty = env.output_is_tty = true;
  env.term = "xterm-256color";
  env.colorterm = "truecolor";
  env.terminfo_colours = 1 << 24;
  term::ProbeAnswers answers;
  answers.fences = 2;
  if (std::strcmp(argv[1], "sixel") == 0) {
    answers.attributes = {4};
  } else if (std::strcmp(argv[1], "kitty") == 0) {
    answers.kitty_graphics = true;
  } else if (std::strcmp(argv[1], "symbols") != 0) {
    std::fprintf(stderr, "picshow_fit: unknown protocol %s\n", argv[1]);
    return 2;
  }
  answers.cell = {Arg(argc, argv, 6), Arg(argc, argv, 7)};
  answers.sixel_area = {Arg(argc, argv, 8), Arg(argc, argv, 9)};
  const term::TerminalGeometry geometry{Arg(argc, argv, 2), Arg(argc, argv, 3), Arg(argc, argv, 4),
                                        Arg(argc, argv, 5)};
  const term::TerminalAbilities a = term::DecideAbilities(env, answers, geometry);
  const term::PixelSize room = term::PictureRoom(a);
  std::printf("cell %d %d\nroom %d %d\n", a.cell.width, a.cell.height, room.width, room.height);
  if (a.protocol == term::PictureProtocol::kSymbols) {
    const term::PixelSize cells = term::SymbolPictureCells(
        picture, term::SymbolArea{a.columns, a.rows > 0 ? a.rows - 1 : 0, a.cell});
    std::printf("picture %d %d\n", cells.width, cells.height);
  } else {
    const term::PixelSize fit = term::FitPicture(picture, room);
    std::printf("picture %d %d\n", fit.width, fit.height);
  }
  return 0;
}
