// appform: the command line becomes one tail string, as DOS hands it to a program.
// Standard output a terminal: the emulated PC's screen is drawn there, with the keys
// from the raw terminal or, when standard input is a pipe or a file, from its bytes.
// Standard input a terminal and standard output not: the screen is drawn on the
// controlling terminal, as DOS wrote "con" to the screen whatever standard output was.
// No terminal at all: nothing is drawn, each byte of standard input is a key, and waits
// for time take no time.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "appform/appform_pc.h"
#include "appform/program_flow.h"
#include "appform/stdin_host.h"
#include "appform/tty_host.h"
#include "terminal/runtime.h"
#include "terminal/tty.h"

#ifndef ZZQM_VERSION
#error "the build defines ZZQM_VERSION, the version the program reports"
#endif

namespace {

constexpr std::string_view kUsage =
    "Usage: appform          entry: the logo, then the form; nineteen answers, each ended\n"
    "                        by Enter, are saved to zzqm.app in the current directory\n"
    "       appform FILE     review: the answers of the application file FILE in the\n"
    "                        form; Enter ends\n"
    "       appform --help | --version\n"
    "\n"
    "Keys while typing an answer:\n"
    "  Backspace, Ctrl-S     remove the last character\n"
    "  Esc, Ctrl-A           remove the whole line\n"
    "  Ctrl-D / Ctrl-F       retype the next character / the rest of the previous answer\n"
    "  Ctrl-\\ (or SIGINT)    Ctrl-Break: end at once, save nothing\n"
    "With standard input not a terminal each byte is a key; LF, CR and CR LF are Enter.\n"
    "\n"
    "Exit status: 0 done; 1 FILE is not an application file; 255 Ctrl-Break or input\n"
    "that ran out; otherwise a DOS error code after \"Runtime error NNN at XXXX:XXXX.\"\n"
    "on standard output: 2 file not found, 3 path not found, 4 too many open files,\n"
    "5 access denied, 101 disk full. A failed save leaves an earlier zzqm.app as it was.\n";

void WriteStdout(const std::string& text) { term::WriteAll(STDOUT_FILENO, text); }

int RunWithoutTerminal(std::string_view tail) {
  appform::VirtualClock clock;
  term::Runtime runtime(STDIN_FILENO, STDOUT_FILENO,
                        term::Runtime::Options{.clock = [&clock] { return clock.NowMs(); }});
  appform::StdinHost host(clock, runtime);
  appform::AppformPc appform(clock, host, WriteStdout);
  return appform.Run(tail);
}

}  // namespace

int main(int argc, char** argv) {
  std::string tail;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail += ' ';
    tail += argv[i];
  }
  const std::string word = appform::FirstCommandWord(tail);
  if (word == "--help") return term::WriteAll(STDOUT_FILENO, kUsage) ? 0 : 1;
  if (word == "--version") return term::WriteAll(STDOUT_FILENO, "appform " ZZQM_VERSION "\n") ? 0 : 1;

  if (isatty(STDOUT_FILENO)) return appform::RunOnTerminal(tail, {STDIN_FILENO, STDOUT_FILENO, {}});
  if (isatty(STDIN_FILENO)) {
    const int tty = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (tty >= 0) {
      const int code = appform::RunOnTerminal(tail, {tty, tty, WriteStdout});
      ::close(tty);
      return code;
    }
  }
  return RunWithoutTerminal(tail);
}
