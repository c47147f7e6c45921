/*
 * Feeds terminal environments, recorded replies and window sizes to the functions that decide what
 * a terminal can do, and compares the outcome with tables of expected values. The usual path
 * starts with Env, which makes an environment; ParseProbeAnswers turns a reply string into
 * answers, and DecideAbilities combines both with a geometry into the abilities that are checked.
 * Where drawing depends on a value, RenderingOf is called as well, to see that the value is passed
 * on. The picture size tests skip that path and set up abilities or sizes by hand. One test
 * changes TERM for the whole process and must put it back; the others work on local values.
 */
#include "terminal/capabilities.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "terminal/picture_probe.h"
#include "terminal/symbol_picture.h"

namespace {

using term::ColourMode;
using term::PictureProtocol;
using term::PixelSize;

// Starts from the defaults of TerminalEnvironment and sets just what the tables vary. Flags such
// as multiplexer, tmux, konsole and terminfo_sync keep their defaults, so a test that needs one
// sets it on the result.
term::TerminalEnvironment Env(std::string term, int colours, std::string colorterm = "") {
  term::TerminalEnvironment env;
  // Both ends count as terminals, because an output that is none gets no picture whatever else is
  // set, and that would hide what the tables check.
  env.input_is_tty = env.output_is_tty = true;
  env.term = std::move(term);
  env.colorterm = std::move(colorterm);
  env.terminfo_colours = colours;
  return env;
}

TEST(Capabilities, ColourDepthFromTerminfoColortermAndTerm) {
  struct Case {
    const char* term;
    int terminfo_colours;
    const char* colorterm;
    ColourMode mode;
  };
  // Kept apart from the -1 of an entry that lists no colours: without an entry COLORTERM and the
  // name decide, so "foot" gets 16 colours and, with "24bit", true colour, while vt220 at -1 stays
  // monochrome in spite of "truecolor".
  constexpr int kNoEntry = term::kNoTerminfoEntry;
  // The number of colours is rounded down to a mode the program has: 88 is less than 256 and gives
  // 16 colours, 1 << 24 gives true colour without COLORTERM. COLORTERM counts only with a value
  // that means 24-bit colour, so "yes" leaves 256.
  const Case cases[] = {
      {"xterm-256color", 256, "", ColourMode::k256},
      {"xterm-256color", 256, "truecolor", ColourMode::kTrueColour},
      {"tmux-256color", 256, "TRUECOLOR", ColourMode::kTrueColour},  // any case
      {"xterm-256color", 256, "24Bit", ColourMode::kTrueColour},
      {"xterm-256color", 256, "yes", ColourMode::k256},
      {"xterm-direct", 1 << 24, "", ColourMode::kTrueColour},
      {"xterm", 8, "", ColourMode::k16},
      {"linux", 8, "", ColourMode::k16},
      {"rxvt-88color", 88, "", ColourMode::k16},
      // Terminals without colour: terminfo has no `colors`, or fewer than 8.
      {"vt100", -1, "", ColourMode::kMonochrome},
      {"vt220", -1, "truecolor", ColourMode::kMonochrome},
      {"hp-mono", 2, "", ColourMode::kMonochrome},
      {"dumb", -1, "", ColourMode::kNone},
      {"dumb", kNoEntry, "truecolor", ColourMode::kNone},
      {"", kNoEntry, "truecolor", ColourMode::kNone},
      // No terminfo entry: the name's conventions.
      {"foot-direct", kNoEntry, "", ColourMode::kTrueColour},
      {"foot-256color", kNoEntry, "", ColourMode::k256},
      {"foot", kNoEntry, "24bit", ColourMode::kTrueColour},
      {"foot", kNoEntry, "", ColourMode::k16},
      {"vt340", kNoEntry, "", ColourMode::kMonochrome},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(term::DecideColourMode(Env(c.term, c.terminfo_colours, c.colorterm)), c.mode)
        << c.term << " colors=" << c.terminfo_colours << " COLORTERM=" << c.colorterm;
  }
  // An entry that cannot position the cursor (a glass teletype) gets nothing drawn.
  auto glass = Env("tty33", -1);
  // With -1 colours alone this would be monochrome, as vt100 is above; the missing cursor
  // addressing is what turns it into kNone.
  glass.terminfo_cursor_addressing = false;
  EXPECT_EQ(term::DecideColourMode(glass), ColourMode::kNone);
  // Inside tmux, the outer terminal the environment names changes the 256-colour pane only.
  auto pane = Env("tmux-256color", 256);
  // The same pane is used for three checks that differ in outer_terminal alone. With none named it
  // keeps the 256 colours of its own entry; "kitty" raises it to true colour and "xterm" does not.
  pane.multiplexer = pane.tmux = true;
  EXPECT_EQ(term::DecideColourMode(pane), ColourMode::k256);
  pane.outer_terminal = "kitty";
  EXPECT_EQ(term::DecideColourMode(pane), ColourMode::kTrueColour);
  pane.outer_terminal = "xterm";
  EXPECT_EQ(term::DecideColourMode(pane), ColourMode::k256);
  auto screen = Env("screen-256color", 256);
  // tmux stays unset here, so this is a multiplexer of another kind, and the outer "kitty" that
  // raised the tmux pane must have no effect.
  screen.multiplexer = true;
  screen.outer_terminal = "kitty";
  EXPECT_EQ(term::DecideColourMode(screen), ColourMode::k256) << "screen mangles SGR 38;2";
}

// Whether an erase shows the background colour set last comes from terminfo's `bce`, as the
// system's database has it: xterm and the Linux console have it; GNU screen's entries, the
// 8-colour xterm entry of old and a TERM without an entry do not.
TEST(Capabilities, BackColourEraseFromTerminfo) {
  const struct {
    const char* term;
    bool bce;
  } cases[] = {
      {"xterm", true},
      {"xterm-256color", true},
      {"linux", true},
      {"screen", false},
      {"screen-256color", false},
      {"screen.xterm-256color", false},
      {"xterm-color", false},
      {"no-such-terminal-anywhere", false},
  };
  // The text is copied before the loop because setenv may change or free what getenv returned.
  // After that the pointer serves only to tell whether TERM was set at all.
  const char* outside = std::getenv("TERM");
  const std::string kept = outside ? outside : "";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.term);
    setenv("TERM", c.term, 1);
    // Must come after setenv in each round, since the terminfo entry looked up is the one TERM
    // names at that moment.
    const term::TerminalEnvironment env = term::EnvironmentOfProcess(0, 1);
    EXPECT_EQ(env.terminfo_bce, c.bce);
    // No answers and no window pixels are given, so the flag can come only from the environment.
    // It is checked at each of the three stages, which shows where it gets lost if one of them
    // drops it.
    const term::TerminalAbilities a = term::DecideAbilities(env, {}, {80, 25, 0, 0});
    EXPECT_EQ(a.back_colour_erase, c.bce);
    EXPECT_EQ(term::RenderingOf(a).back_colour_erase, c.bce);
  }
  // An unset TERM is unset again instead of being set to an empty string, which later tests in the
  // same process would see as a different environment.
  if (outside)
    setenv("TERM", kept.c_str(), 1);
  else
    unsetenv("TERM");
}

// The same values as the VTE row of the palette table plus the konsole flag. Both rows bring a
// valid OSC 4 answer, so the flag alone makes the difference between kOsc4 and kNone.
term::TerminalEnvironment Konsole() {
  term::TerminalEnvironment env = Env("xterm-256color", 256, "truecolor");
  env.konsole = true;
  return env;
}

TEST(Capabilities, TerminalsThatNameThemselvesGetTheColoursTheyShow) {
  // These two are built beforehand because screen needs a flag that Env does not take; without it
  // the row would look like a plain 8-colour terminal that names itself XTerm.
  term::TerminalEnvironment screen = Env("screen", 8);
  screen.multiplexer = true;
  term::TerminalEnvironment console = Env("linux", 8);
  // A name comes as DCS > | name ST, followed by the device attributes. It raises an 8-colour
  // TERM=xterm to true colour but leaves xterm-256color at 256. The name must match as a whole
  // word: "XTermish 1" begins like XTerm and still changes nothing. Behind a multiplexer, on the
  // Linux console and on a monochrome terminal the name is not used.
  const struct {
    const char* what;
    term::TerminalEnvironment env;
    std::string answers;
    ColourMode colours;
  } cases[] = {
      {"Debian's xterm: TERM=xterm, 8 colours by terminfo", Env("xterm", 8),
       "\x1bP>|XTerm(379)\x1b\\\x1b[?64;1;2;6;9;15;18;21;22c", ColourMode::kTrueColour},
      {"xterm-256color names XTerm too", Env("xterm-256color", 256),
       "\x1bP>|XTerm(379)\x1b\\\x1b[?64c", ColourMode::k256},
      {"kitty under TERM=xterm", Env("xterm", 8), "\x1bP>|kitty(0.26.5)\x1b\\\x1b[?62;c",
       ColourMode::kTrueColour},
      {"foot under TERM=xterm", Env("xterm", 8), "\x1bP>|foot(1.13.1)\x1b\\\x1b[?62;4;22c",
       ColourMode::kTrueColour},
      {"a terminal that does not name itself", Env("xterm", 8), "\x1b[?64;1;2c", ColourMode::k16},
      {"one that names another terminal", Env("xterm", 8), "\x1bP>|XTermish 1\x1b\\\x1b[?64c",
       ColourMode::k16},
      {"inside screen the answer is not the terminal's", screen, "\x1bP>|XTerm(379)\x1b\\\x1b[?64c",
       ColourMode::k16},
      {"the Linux console", console, "\x1bP>|XTerm(379)\x1b\\\x1b[?6c", ColourMode::k16},
      {"TERM=vt100 stays monochrome", Env("vt100", -1), "\x1bP>|XTerm(379)\x1b\\\x1b[?64c",
       ColourMode::kMonochrome},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto a = term::DecideAbilities(c.env, term::ParseProbeAnswers(c.answers), {80, 25, 0, 0});
    EXPECT_EQ(a.colours, c.colours);
    EXPECT_EQ(term::RenderingOf(a).colours, c.colours);
  }
}

TEST(Capabilities, PaletteWhereTheTerminalAnswersForIt) {
  struct Case {
    const char* what;
    term::TerminalEnvironment env;
    std::string answers;
    term::PaletteKind palette;
  };
  // A palette needs an OSC 4 answer that holds a colour, and a terminal that has colours: vt220
  // answers properly and still gets none. TERM=linux is believed only with the short attributes
  // ?6c; a longer list shows that another terminal is answering, and silence proves nothing. The
  // rxvt-unicode answer ends in a bare Esc, neither ST nor BEL.
  const Case cases[] = {
      {"xterm answers OSC 4 (ST)", Env("xterm-256color", 256),
       "\x1b]4;1;rgb:cdcd/0000/0000\x1b\\\x1b[?64;1;2;6;9;15;18;21;22c", term::PaletteKind::kOsc4},
      {"VTE answers OSC 4 (BEL)", Env("xterm-256color", 256, "truecolor"),
       "\x1b]4;1;rgb:c0c0/1c1c/2828\x07\x1b[?65;1;9c", term::PaletteKind::kOsc4},
      {"Konsole does not answer", Env("xterm-256color", 256, "truecolor"), "\x1b[?62;22c",
       term::PaletteKind::kNone},
      {"Konsole answers but ignores the entries set", Konsole(),
       "\x1b]4;1;rgb:b2b2/1818/1818\x1b\\\x1b[?62;22c", term::PaletteKind::kNone},
      {"rxvt-unicode ignores the reset", Env("rxvt-unicode-256color", 256),
       "\x1b]4;1;rgb:cdcd/0000/0000\x1b\x1b[?1;2c", term::PaletteKind::kNone},
      {"an answer without a colour", Env("xterm-256color", 256), "\x1b]4;1;?\x1b\\\x1b[?62c",
       term::PaletteKind::kNone},
      {"the Linux console", Env("linux", 8), "\x1b[?6c", term::PaletteKind::kLinuxConsole},
      {"TERM=linux copied by a remote login into xterm", Env("linux", 8), "\x1b[?64;1;2;6;22c",
       term::PaletteKind::kNone},
      {"TERM=linux, no answer", Env("linux", 8), "", term::PaletteKind::kNone},
      {"no colour: no palette", Env("vt220", -1), "\x1b]4;1;rgb:0/0/0\x1b\\\x1b[?62c",
       term::PaletteKind::kNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto a = term::DecideAbilities(c.env, term::ParseProbeAnswers(c.answers), {80, 25, 0, 0});
    EXPECT_EQ(a.palette, c.palette);
    EXPECT_EQ(term::RenderingOf(a).palette, c.palette);
  }
}

TEST(Capabilities, ProtocolCellAndSyncFromRecordedAnswers) {
  struct Case {
    const char* what;
    term::TerminalEnvironment env;
    std::string answers;
    term::TerminalGeometry geometry;
    PictureProtocol protocol;
    PixelSize cell;
    bool cell_known;
    bool sync;
  };
  // Zero pixels mean that the window size call gave none, so the cell has to come from the answers
  // or be assumed.
  const term::TerminalGeometry no_pixels{80, 24, 0, 0};
  // Gives a cell of 10 x 20: 800 / 80 columns and 480 / 24 rows. Rows that use it expect this cell
  // even where an answer says otherwise.
  const term::TerminalGeometry pixels{80, 24, 800, 480};
  auto kitty_env = Env("xterm-kitty", 256, "truecolor");
  // The kitty row has no reply about mode 2026, so its expected sync of true can come only from
  // this flag.
  kitty_env.terminfo_sync = true;
  // Size replies put the height first: "6;13;6t" is a cell 6 wide and 13 high, and "4;480;800t"
  // over 80 x 24 cells gives 10 x 20. The order of trust is plausible window pixels, then the cell
  // reply, then the text area, then the assumed cell. Window pixels of 80 x 24 for 80 x 24 cells
  // would make a cell of 1 x 1 and are passed over. Sixel needs attribute 4 after the first number
  // and, where the terminal reports its registers, at least 16. Mode 2026 counts as present with
  // state 2 and as absent with 0.
  const Case cases[] = {
      {"xterm -ti vt340: sixel, its 1024 registers; cell from CSI 16 t",
       Env("xterm", 8),
       "\x1b[6;13;6t\x1bP>|XTerm(379)\x1b\\\x1b[?2026;0$y\x1b[?63;1;2;4;6;9;15;16;22;28c"
       "\x1b[?1;0;1024S\x1b[?2;0;840;650S\x1b[?63;1;2;4;6;9;15;16;22;28c",
       no_pixels,
       PictureProtocol::kSixel,
       {6, 13},
       true,
       false},
      {"the cell answer (CSI 16 t) outranks the text area (CSI 14 t) divided by the cells",
       Env("xterm", 8),
       "\x1b[4;480;800t\x1b[6;15;7t\x1b[?62;c",
       no_pixels,
       PictureProtocol::kSymbols,
       {7, 15},
       true,
       false},
      {"sixel with exactly 16 registers",
       Env("xterm", 8),
       "\x1b[?1;0;16S\x1b[?62;4c",
       pixels,
       PictureProtocol::kSixel,
       {10, 20},
       true,
       false},
      {"sixel with 15 registers is not enough",
       Env("xterm", 8),
       "\x1b[?1;0;15S\x1b[?62;4c",
       pixels,
       PictureProtocol::kSymbols,
       {10, 20},
       true,
       false},
      {"kitty: the graphics answer, cell from the text area (CSI 14 t)",
       kitty_env,
       "\x1b_Gi=31;OK\x1b\\\x1b[4;480;800t\x1b[?62;c",
       no_pixels,
       PictureProtocol::kKitty,
       {10, 20},
       true,
       true},
      {"both offered: sixel wins over kitty",
       Env("xterm-256color", 256),
       "\x1b_Gi=31;OK\x1b\\\x1b[?2026;2$y\x1b[?62;4;22c",
       pixels,
       PictureProtocol::kSixel,
       {10, 20},
       true,
       true},
      {"both offered, too few registers: kitty",
       Env("xterm-256color", 256),
       "\x1b_Gi=31;OK\x1b\\\x1b[?62;4;22c\x1b[?1;0;8S\x1b[?62;4;22c",
       pixels,
       PictureProtocol::kKitty,
       {10, 20},
       true,
       false},
      {"kitty refused, sixel offered",
       Env("xterm-256color", 256),
       "\x1b_Gi=31;ENOTSUPPORTED:\x1b\\\x1b[?62;4c",
       pixels,
       PictureProtocol::kSixel,
       {10, 20},
       true,
       false},
      {"another image's OK is not ours",
       Env("xterm-256color", 256),
       "\x1b_Gi=5;OK\x1b\\\x1b[?62;c",
       pixels,
       PictureProtocol::kSymbols,
       {10, 20},
       true,
       false},
      {"DA1's class is no attribute: a class 4 terminal has no sixel",
       Env("xterm", 8),
       "\x1b[?4;6c",
       pixels,
       PictureProtocol::kSymbols,
       {10, 20},
       true,
       false},
      {"nor has one listing 42 or 64",
       Env("xterm", 8),
       "\x1b[?64;42;44c",
       pixels,
       PictureProtocol::kSymbols,
       {10, 20},
       true,
       false},
      {"implausible window pixels (the cell count): the answers count",
       Env("xterm-256color", 256),
       "\x1b[6;16;8t\x1b[?62;c",
       {80, 24, 80, 24},
       PictureProtocol::kSymbols,
       {8, 16},
       true,
       false},
      {"the window's pixels outrank the answers",
       Env("xterm-256color", 256),
       "\x1b[6;99;99t\x1b[?62;c",
       pixels,
       PictureProtocol::kSymbols,
       {10, 20},
       true,
       false},
      {"tmux detached: nothing known, the 1:2 cell assumed", Env("tmux-256color", 256),
       "\x1bP>|tmux 3.3a\x1b\\\x1b[?1;2c", no_pixels, PictureProtocol::kSymbols, term::kAssumedCell,
       false, false},
      {"silent terminal", Env("xterm-256color", 256), "", no_pixels, PictureProtocol::kSymbols,
       term::kAssumedCell, false, false},
      {"no colour: no picture whatever it answers",
       Env("vt220", -1),
       "\x1b_Gi=31;OK\x1b\\\x1b[?62;4c",
       pixels,
       PictureProtocol::kNone,
       {10, 20},
       true,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto a = term::DecideAbilities(c.env, term::ParseProbeAnswers(c.answers), c.geometry);
    EXPECT_EQ(a.protocol, c.protocol);
    EXPECT_EQ(a.cell, c.cell);
    EXPECT_EQ(a.cell_known, c.cell_known);
    EXPECT_EQ(a.synchronized_output, c.sync);
    EXPECT_EQ(a.columns, c.geometry.columns);
    EXPECT_EQ(a.rows, c.geometry.rows);
  }
  // Output that is no terminal shows no picture.
  auto piped = Env("xterm-256color", 256);
  // With the same TERM and no answers a terminal gets symbols, as the silent terminal row shows,
  // so the kNone here is due to this flag.
  piped.output_is_tty = false;
  EXPECT_EQ(term::DecideAbilities(piped, {}, pixels).protocol, PictureProtocol::kNone);
}

TEST(Capabilities, PicturesFillWidthOrHeightWithTheLastLineFree) {
  struct Case {
    const char* what;
    PictureProtocol protocol;
    int columns, rows;
    PixelSize cell;
    PixelSize limit;   // the terminal's largest sixel picture, 0 when it does not say
    PixelSize fitted;  // pixels for sixel and kitty, cells for symbols
  };
  // The picture is 800 x 600 in each row. An empty cell stands for an unknown one, an empty limit
  // for a terminal that reports none.
  const Case cases[] = {
      // 140 x 49 cells of 6 x 13: 840 x 637 pixels (630 in sixel bands); 800 x 600 fits,
      // twice that does not: as it is.
      {"xterm 140 x 50, sixel", PictureProtocol::kSixel, 140, 50, {6, 13}, {}, {800, 600}},
      // The room is a whole number of sixel bands: 80 x 24 cells of 9 x 17 -> 720 x 408.
      {"sixel, 80 x 25", PictureProtocol::kSixel, 80, 25, {9, 17}, {}, {544, 408}},
      // The terminal's own limit is smaller than its window.
      {"sixel, limited", PictureProtocol::kSixel, 140, 50, {6, 13}, {400, 1000}, {400, 300}},
      // A large window: enlarged by whole multiples only, 2x where 1600 x 1200 fits.
      {"kitty 200 x 60 of 10 x 20", PictureProtocol::kKitty, 200, 60, {10, 20}, {}, {800, 600}},
      {"kitty 200 x 70 of 10 x 20", PictureProtocol::kKitty, 200, 70, {10, 20}, {}, {1600, 1200}},
      {"kitty, tall and narrow", PictureProtocol::kKitty, 40, 100, {10, 20}, {}, {400, 300}},
      // Symbols: the same rule in cells, the cell's aspect known or assumed 1:2.
      {"tmux 100 x 40, cell unknown", PictureProtocol::kSymbols, 100, 40, {}, {}, {100, 38}},
      {"tmux 100 x 40, cell 8 x 16", PictureProtocol::kSymbols, 100, 40, {8, 16}, {}, {100, 38}},
      {"80 x 25, cell unknown", PictureProtocol::kSymbols, 80, 25, {}, {}, {64, 24}},
      {"200 x 30, cell 10 x 20", PictureProtocol::kSymbols, 200, 30, {10, 20}, {}, {77, 29}},
      {"xterm 140 x 50, 6 x 13", PictureProtocol::kSymbols, 140, 50, {6, 13}, {}, {140, 48}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Filled in by hand instead of through DecideAbilities, so that a row can pair a protocol with
    // any size, cell and limit.
    term::TerminalAbilities a;
    a.protocol = c.protocol;
    a.columns = c.columns;
    a.rows = c.rows;
    // A width of 0 marks the unknown cell. The abilities then hold the assumed cell while c.cell
    // stays empty, and the symbol branch compares the results of the two.
    a.cell_known = c.cell.width > 0;
    a.cell = a.cell_known ? c.cell : term::kAssumedCell;
    a.picture_limit = c.limit;
    PixelSize fitted;
    if (c.protocol == PictureProtocol::kSymbols) {
      // The last line is taken off here because this function gets a plain area; PictureRoom below
      // takes it off itself. For 100 x 39 cells of 1:2 the width binds: 100 * 600 / 800 / 2 =
      // 37.5, rounded to 38 rows. Symbols also fill an area larger than the picture: 140 columns
      // of 6 pixels are 840, more than the picture's 800.
      fitted = term::SymbolPictureCells({800, 600}, {c.columns, c.rows - 1, c.cell});
      // Whether the cell is known or only assumed, the picture is the same size.
      EXPECT_EQ(fitted, term::SymbolPictureCells({800, 600}, {c.columns, c.rows - 1, a.cell}));
      EXPECT_LE(fitted.height, c.rows - 1);
      EXPECT_LE(fitted.width, c.columns);
    } else {
      const PixelSize room = term::PictureRoom(a);
      fitted = term::FitPicture({800, 600}, room);
      // Never larger than the terminal less its last line.
      EXPECT_LE(fitted.width, c.columns * a.cell.width);
      EXPECT_LE(fitted.height, (c.rows - 1) * a.cell.height);
      // Reduced: filling one direction; else the largest whole multiple that fits.
      if (room.width < 800 || room.height < 600) {
        // One side must touch the edge of the room, or the picture was reduced more than needed.
        // The other follows from the aspect: a room of 720 x 408 gives 544 x 408.
        EXPECT_TRUE(fitted.width == room.width || fitted.height == room.height);
      } else {
        EXPECT_EQ(fitted.width % 800, 0);
        // The division is exact once the check before it holds; the height must then be the same
        // multiple of 600 as the width is of 800.
        EXPECT_EQ(fitted.width / 800 * 600, fitted.height);
        // The next multiple must fail in at least one direction. In 200 x 60 cells of 10 x 20 the
        // room is 2000 x 1180: 1600 would fit in width, but 1200 is too high, so the picture stays
        // at 800 x 600.
        EXPECT_TRUE(fitted.width + 800 > room.width || fitted.height + 600 > room.height);
      }
      if (c.protocol == PictureProtocol::kSixel) {
        // Sixel data is drawn in bands six pixels high, so the 637 pixels of 49 lines of 13 leave
        // a room of 630. A part of a band would reach into the line that is kept free.
        EXPECT_EQ(room.height % term::kSixelBand, 0);
      }
    }
    EXPECT_EQ(fitted, c.fitted);
  }
}

TEST(Capabilities, PicturesEnlargeByWholeMultiplesAndReduceToFill) {
  // Fit and fill agree as long as the picture has to be reduced and differ once there is room to
  // spare: 800 x 562 in 1280 x 1000 stays as it is by fit, while fill takes the whole width and
  // 562 * 1280 / 800 = 899.2, cut to 899. Fractions are dropped, so the result stays within the
  // area. An empty area leaves the picture's size alone, and a picture without width gives an
  // empty size.
  const struct {
    PixelSize picture, area, fit, fill;
  } cases[] = {
      {{800, 562}, {1280, 1000}, {800, 562}, {1280, 899}},
      {{800, 562}, {1700, 1200}, {1600, 1124}, {1700, 1194}},
      {{800, 600}, {800, 600}, {800, 600}, {800, 600}},
      {{800, 600}, {2400, 1799}, {1600, 1200}, {2398, 1799}},  // the height binds
      {{800, 600}, {400, 1000}, {400, 300}, {400, 300}},       // reduced, aspect kept
      {{800, 600}, {1000, 500}, {666, 500}, {666, 500}},
      {{10, 10}, {1, 1}, {1, 1}, {1, 1}},
      {{800, 600}, {0, 0}, {800, 600}, {800, 600}},  // room unknown: as it is
      {{0, 600}, {800, 600}, {0, 0}, {0, 0}},
  };
  for (const auto& c : cases) {
    // The rows have no names, so a failure is traced by the picture's and the area's four numbers.
    SCOPED_TRACE(testing::PrintToString(
        std::vector<int>{c.picture.width, c.picture.height, c.area.width, c.area.height}));
    EXPECT_EQ(term::FitPicture(c.picture, c.area), c.fit);
    EXPECT_EQ(term::FillPicture(c.picture, c.area), c.fill);
  }
}

TEST(Capabilities, ResizeKeepsTheCellAndForgetsTheOldLimit) {
  // The cell and the limit both come from answers here, as the geometry has no pixels. Each resize
  // below works on the result of the one before, so the cell has to last through two of them.
  auto a = term::DecideAbilities(
      Env("xterm", 8), term::ParseProbeAnswers("\x1b[6;13;6t\x1b[?2;0;840;650S\x1b[?62;4c"),
      {140, 50, 0, 0});
  EXPECT_EQ(a.picture_limit, (PixelSize{840, 650}));
  // The new size brings no pixels either, so the cell is kept. The limit belonged to the old
  // window and goes back to empty, which means unknown.
  a = term::Resized(a, {200, 70, 0, 0});
  EXPECT_EQ(a.cell, (PixelSize{6, 13}));
  EXPECT_EQ(a.columns, 200);
  EXPECT_EQ(a.picture_limit, (PixelSize{}));
  // 100 x 50 pixels for as many cells would make a cell of 1 x 1.
  a = term::Resized(a, {100, 50, 100, 50});  // implausible: the cell stays
  EXPECT_EQ(a.cell, (PixelSize{6, 13}));
  // Plausible pixels replace the cell: 1000 / 100 columns and 1000 / 50 rows.
  a = term::Resized(a, {100, 50, 1000, 1000});
  EXPECT_EQ(a.cell, (PixelSize{10, 20}));
}

// A terminal may answer with any cell size up to what the parser keeps (1,000,000 pixels):
// the room stays a real screen's, with no overflow on the way.
TEST(Capabilities, WildCellSizesGiveARoomNoLargerThanAScreen) {
  term::TerminalAbilities a;
  a.protocol = PictureProtocol::kSixel;
  a.columns = 3999;
  a.rows = 3999;
  // 3999 columns of this width are 3,999,000,000 pixels, more than a signed 32-bit integer holds
  // (2,147,483,647), so a plain product of the two would overflow before it could be limited.
  a.cell = {1000000, 1000000};
  const PixelSize room = term::PictureRoom(a);
  EXPECT_EQ(room.width, 8192);
  // The limit of 8192 is no multiple of 6; 1365 bands make 8190.
  EXPECT_EQ(room.height, 8190) << "whole bands";
}

}  // namespace
