#include "terminal/capabilities.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string_view>

#include "terminal/terminfo.h"

namespace term {
namespace {

bool EqualsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

bool Has(const std::vector<int>& v, int x) { return std::find(v.begin(), v.end(), x) != v.end(); }

bool Known(PixelSize s) { return s.width > 0 && s.height > 0; }

// A TERM that terminfo does not know, judged by the conventions of its name.
ColourMode ColourModeByName(std::string_view term) {
  if (term.ends_with("-direct")) return ColourMode::kTrueColour;
  if (term.find("256col") != std::string_view::npos) return ColourMode::k256;
  if (term.starts_with("vt") || term.ends_with("-m") || term.ends_with("-mono"))
    return ColourMode::kMonochrome;
  return ColourMode::k16;
}

std::string Getenv(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// The cell size from the window's size in cells and pixels, where both are known.
PixelSize CellOf(PixelSize area, int columns, int rows) {
  if (!Known(area) || columns <= 0 || rows <= 0) return {};
  return {area.width / columns, area.height / rows};
}

// The cell size from the tty driver's window size, where its pixels are plausible.
PixelSize CellOfWindow(const TerminalGeometry& g) {
  if (!PlausiblePixels(g)) return {};
  return CellOf({g.pixel_width, g.pixel_height}, g.columns, g.rows);
}

// Outer terminals that show SGR 38;2 colours as they are.
bool OuterShowsTrueColour(std::string_view outer) {
  for (const std::string_view known :
       {"kitty", "konsole", "vte", "wezterm", "WezTerm", "iTerm.app", "ghostty", "vscode"})
    if (outer == known) return true;
  return false;
}

// Terminals that show SGR 38;2 colours, known by the name they give in their XTVERSION answer
// whatever TERM says: Debian's xterm is started with TERM=xterm, whose terminfo entry has 8
// colours, yet shows every direct colour exactly.
bool VersionShowsTrueColour(std::string_view version) {
  for (const std::string_view known : {"XTerm(", "kitty(", "WezTerm ", "ghostty", "foot("})
    if (version.starts_with(known)) return true;
  return false;
}

}  // namespace

bool IsLinuxConsole(const TerminalEnvironment& env) {
  return env.term == "linux" || env.term.starts_with("linux-");
}

ColourMode DecideColourMode(const TerminalEnvironment& env) {
  if (env.term.empty() || env.term == "dumb") return ColourMode::kNone;
  const bool entry = env.terminfo_colours != kNoTerminfoEntry;
  if (entry && !env.terminfo_cursor_addressing) return ColourMode::kNone;
  if (entry && env.terminfo_colours < 8) return ColourMode::kMonochrome;
  if (EqualsNoCase(env.colorterm, "truecolor") || EqualsNoCase(env.colorterm, "24bit"))
    return ColourMode::kTrueColour;
  if (!entry) return ColourModeByName(env.term);
  if (env.terminfo_colours >= (1 << 24)) return ColourMode::kTrueColour;
  if (env.terminfo_colours >= 256) {
    if (env.tmux && env.colorterm.empty() && OuterShowsTrueColour(env.outer_terminal))
      return ColourMode::kTrueColour;
    return ColourMode::k256;
  }
  return ColourMode::k16;
}

bool PlausiblePixels(const TerminalGeometry& g) {
  return g.columns > 0 && g.rows > 0 && g.pixel_width >= 2 * g.columns &&
         g.pixel_height >= 4 * g.rows;
}

bool AnswersAsLinuxConsole(const ProbeAnswers& answers) {
  return answers.fences > 0 && answers.device_class == 6 && answers.attributes.empty();
}

bool InForeground(int fd) {
  const pid_t group = tcgetpgrp(fd);
  return group < 0 || group == getpgrp();
}

TerminalAbilities DecideAbilities(const TerminalEnvironment& env, const ProbeAnswers& answers,
                                  const TerminalGeometry& geometry) {
  TerminalAbilities a;
  a.colours = DecideColourMode(env);
  // More colours than terminfo gives, where the terminal itself names one that shows them
  // (inside a multiplexer the answer is the multiplexer's).
  if (a.colours == ColourMode::k16 && !env.multiplexer && !IsLinuxConsole(env) &&
      VersionShowsTrueColour(answers.version))
    a.colours = ColourMode::kTrueColour;
  a.synchronized_output =
      env.terminfo_sync || answers.synchronized_output == 1 || answers.synchronized_output == 2;
  a.linux_console = IsLinuxConsole(env);
  a.back_colour_erase = env.terminfo_bce;
  a.columns = geometry.columns;
  a.rows = geometry.rows;

  PixelSize cell = CellOfWindow(geometry);
  if (!Known(cell)) cell = answers.cell;
  if (!Known(cell)) cell = CellOf(answers.text_area, geometry.columns, geometry.rows);
  a.cell_known = Known(cell);
  a.cell = a.cell_known ? cell : kAssumedCell;

  if (!env.output_is_tty || a.colours < ColourMode::k16) return a;
  if (a.linux_console && AnswersAsLinuxConsole(answers)) {
    a.palette = PaletteKind::kLinuxConsole;
  } else if (answers.palette && !env.konsole && !env.term.starts_with("rxvt")) {
    // Konsole answers the query but ignores the entries set; rxvt-unicode sets them but
    // ignores their reset (OSC 104), which would leave the user with the VGA's colours.
    a.palette = PaletteKind::kOsc4;
  }
  const bool sixel = Has(answers.attributes, 4) &&
                     (answers.colour_registers == 0 || answers.colour_registers >= 16);
  if (sixel) {
    a.protocol = PictureProtocol::kSixel;
    if (Known(answers.sixel_area)) a.picture_limit = answers.sixel_area;
  } else if (answers.kitty_graphics) {
    a.protocol = PictureProtocol::kKitty;
  } else {
    a.protocol = PictureProtocol::kSymbols;
  }
  return a;
}

TerminalAbilities Resized(TerminalAbilities abilities, const TerminalGeometry& geometry) {
  abilities.columns = geometry.columns;
  abilities.rows = geometry.rows;
  const PixelSize cell = CellOfWindow(geometry);
  if (Known(cell)) {
    abilities.cell = cell;
    abilities.cell_known = true;
  }
  // A terminal reports its largest sixel picture for the window it had; a resized window
  // has its own.
  abilities.picture_limit = {};
  return abilities;
}

PixelSize PictureRoom(const TerminalAbilities& a) {
  const int rows = std::max(a.rows - 1, 0);
  // Cell sizes come from the terminal's answers: the product is taken in 64 bits and no side
  // is larger than the largest screen (8K), so a wild answer cannot make a giant picture.
  constexpr long long kLargestSide = 8192;
  PixelSize room{static_cast<int>(std::min(1LL * a.columns * a.cell.width, kLargestSide)),
                 static_cast<int>(std::min(1LL * rows * a.cell.height, kLargestSide))};
  if (Known(a.picture_limit)) {
    room.width = std::min(room.width, a.picture_limit.width);
    room.height = std::min(room.height, a.picture_limit.height);
  }
  if (a.protocol == PictureProtocol::kSixel) room.height -= room.height % kSixelBand;
  if (!Known(room)) return {};
  return room;
}

TerminalEnvironment EnvironmentOfProcess(int in_fd, int out_fd) {
  TerminalEnvironment env;
  env.input_is_tty = isatty(in_fd) == 1;
  env.output_is_tty = isatty(out_fd) == 1;
  env.term = Getenv("TERM");
  env.colorterm = Getenv("COLORTERM");
  env.term_program = Getenv("TERM_PROGRAM");
  env.multiplexer = !Getenv("TMUX").empty() || !Getenv("STY").empty() ||
                    env.term.starts_with("tmux") || env.term.starts_with("screen");
  env.tmux = !Getenv("TMUX").empty();
  env.konsole = !env.multiplexer && !Getenv("KONSOLE_VERSION").empty();
  if (env.multiplexer) {
    // The variables the outer terminal set when the multiplexer was started.
    if (!Getenv("KITTY_WINDOW_ID").empty())
      env.outer_terminal = "kitty";
    else if (!Getenv("KONSOLE_VERSION").empty())
      env.outer_terminal = "konsole";
    else if (!Getenv("WEZTERM_EXECUTABLE").empty())
      env.outer_terminal = "wezterm";
    // VTE shows SGR 38;2 as it is from 0.36 (VTE_VERSION 3600).
    else if (std::atoi(Getenv("VTE_VERSION").c_str()) >= 3600)
      env.outer_terminal = "vte";
    else if (env.term_program != "tmux" && env.term_program != "screen")
      env.outer_terminal = env.term_program;
  }
  if (!env.term.empty()) {
    const terminfo::Facts facts = terminfo::LookUp(env.term.c_str(), out_fd);
    env.terminfo_colours = facts.found ? facts.colours : kNoTerminfoEntry;
    env.terminfo_sync = facts.sync;
    env.terminfo_cursor_addressing = facts.cursor_addressing;
    env.terminfo_bce = facts.back_colour_erase;
  }
  return env;
}

TerminalGeometry GeometryOfTty(int fd) {
  TerminalGeometry g;
  winsize ws{};
  if (ioctl(fd, TIOCGWINSZ, &ws) == 0) {
    g.columns = ws.ws_col;
    g.rows = ws.ws_row;
    g.pixel_width = ws.ws_xpixel;
    g.pixel_height = ws.ws_ypixel;
  }
  return g;
}

RendererOptions RenderingOf(const TerminalAbilities& a) {
  return {a.colours, a.synchronized_output, a.palette, a.back_colour_erase};
}

}  // namespace term
