// picshow: shows its embedded picture, or a PCX file named on the command line.
#include <signal.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <vector>

#include "picshow/display/run.h"
#include "picshow/program_flow.h"
#include "picshow/user_picture.h"
#include "terminal/capabilities.h"
#include "terminal/tty.h"

#ifndef ZZQM_VERSION
#error "the build defines ZZQM_VERSION, the version the program reports"
#endif

namespace {

constexpr std::string_view kUsage =
    "Usage: picshow              shows the group's picture\n"
    "       picshow FILE.pcx     shows FILE.pcx instead, at its own size and in its own\n"
    "                            colours: a PCX of at most 16 colours and 800 x 600\n"
    "                            pixels (4 one-bit planes, or one plane of 1, 4 or 8 bits\n"
    "                            per pixel using colours 0-15). To make one:\n"
    "                            convert IN -resize '800x600>' -colors 16 -type Palette "
    "pcx:OUT.pcx\n"
    "       picshow -- FILE      FILE may start with '-'\n"
    "       picshow --help | --version\n"
    "\n"
    "Shows the picture in the terminal (sixel graphics, the kitty graphics protocol or\n"
    "block symbols, as the terminal offers) and waits for a key or a mouse button; then\n"
    "clears the screen. A terminal that cannot show it (no TERM, TERM=dumb, no colour,\n"
    "standard output not a terminal) gets nothing, and a line on standard error says why.\n"
    "\n"
    "Exit status: 0; 1 FILE cannot be shown (the reason on standard error, nothing\n"
    "drawn); 64 an unknown option.\n";

// Bytes of a name or TERM value that would be control characters are shown as '?'.
std::string Printable(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) c = '?';
  }
  return out;
}

void Notice(const std::string& line) { term::WriteAll(STDERR_FILENO, "picshow: " + line + "\n"); }

// Why this process's terminal shows no picture, or empty when it may.
std::string WhyNothingIsShown() {
  const term::TerminalEnvironment env = term::EnvironmentOfProcess(STDIN_FILENO, STDOUT_FILENO);
  if (!env.output_is_tty) return "standard output is not a terminal: nothing is shown";
  if (env.term.empty()) return "TERM is not set: nothing is shown";
  if (env.term == "dumb") return "TERM=dumb cannot position the cursor: nothing is shown";
  if (term::DecideColourMode(env) < term::ColourMode::k16) {
    return "TERM=" + Printable(env.term) + " shows no colour: nothing is shown";
  }
  return {};
}

// The user's picture in the layout the planar decoder draws.
std::vector<uint8_t> user_picture;

}  // namespace

// The PC whose display picshow uses is the user's terminal: a VGA with a VESA BIOS and a
// mouse where the terminal can show the picture, a VGA of no Super VGA family (no mode, so
// the program ends at once) where it cannot.
int main(int argc, char** argv) {
  // A file-size limit (ulimit -f) makes a write past it fail (EFBIG) instead of killing the
  // program with SIGXFSZ before it can give the terminal back.
  ::signal(SIGXFSZ, SIG_IGN);
  std::string_view first = argc > 1 ? argv[1] : "";
  std::string file;
  if (first == "--help") return term::WriteAll(STDOUT_FILENO, kUsage) ? 0 : 1;
  if (first == "--version")
    return term::WriteAll(STDOUT_FILENO, "picshow " ZZQM_VERSION "\n") ? 0 : 1;
  if (first == "--") {
    if (argc > 2) file = argv[2];
  } else if (!first.empty() && first.front() == '-') {
    Notice("unknown option '" + Printable(first) + "'; see picshow --help");
    return 64;  // EX_USAGE
  } else {
    file = first;
  }
  // A picture of the user's own is checked whole before anything is drawn.
  if (!file.empty()) {
    std::vector<uint8_t> bytes;
    if (const std::string problem = picshow::ReadPictureFile(file, bytes); !problem.empty()) {
      Notice(Printable(file) + ": " + problem);
      return 1;
    }
    user_picture = picshow::PlanarPcx(bytes);
  }
  if (const std::string why = WhyNothingIsShown(); !why.empty()) Notice(why);
  if (!file.empty()) {
    const picshow::PictureExtent extent = picshow::ExtentOnScreen(user_picture);
    return picshow::RunOnTerminal(
        [] { return picshow::RunPicshowPicture(user_picture); },
        picshow::DisplayArea{extent.x, extent.y, extent.width, extent.height});
  }
  return picshow::RunOnTerminal([] { return picshow::RunPicshow(); });
}
