// picshow: shows its embedded picture and ends with exit code 0.
#include <unistd.h>

#include <string>
#include <string_view>

#include "picshow/program_flow.h"
#include "picshow/display/run.h"
#include "terminal/tty.h"

#ifndef ZZQM_VERSION
#error "the build defines ZZQM_VERSION, the version the program reports"
#endif

namespace {

constexpr std::string_view kUsage =
    "Usage: picshow\n"
    "       picshow --help | --version\n"
    "\n"
    "Shows the group's picture in the terminal (sixel graphics, the kitty graphics\n"
    "protocol or block symbols, as the terminal offers) and waits for a key or a mouse\n"
    "button; then clears the screen. Any other command line is ignored.\n"
    "\n"
    "Exit status: 0.\n";

// The first word of the command line as DOS hands it over: words end at a space or a
// control character.
std::string FirstWord(int argc, char** argv) {
  std::string tail;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail += ' ';
    tail += argv[i];
  }
  size_t begin = 0;
  while (begin < tail.size() && static_cast<unsigned char>(tail[begin]) <= 32) ++begin;
  size_t end = begin;
  while (end < tail.size() && static_cast<unsigned char>(tail[end]) > 32) ++end;
  return tail.substr(begin, end - begin);
}

}  // namespace

// The PC whose display picshow uses is the user's terminal: a VGA with a VESA BIOS and a
// mouse where the terminal can show the picture, a VGA of no Super VGA family (no mode, so
// the program ends at once) where it cannot.
int main(int argc, char** argv) {
  const std::string word = FirstWord(argc, argv);
  if (word == "--help") return term::WriteAll(STDOUT_FILENO, kUsage) ? 0 : 1;
  if (word == "--version") return term::WriteAll(STDOUT_FILENO, "picshow " ZZQM_VERSION "\n") ? 0 : 1;
  return picshow::RunOnTerminal([] { return picshow::RunPicshow(); });
}
