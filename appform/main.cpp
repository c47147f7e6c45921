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
#include "terminal/tty.h"

#ifndef ZZQM_VERSION
#error "the build defines ZZQM_VERSION, the version the program reports"
#endif

namespace {

constexpr std::string_view kUsage =
    "Usage: appform [FILE]\n"
    "       appform --help | --version\n"
    "\n"
    "Without FILE: entry mode. The logo, then the application form; type the nineteen\n"
    "answers, each ended by Enter. The answers are written to zzqm.app in the current\n"
    "directory (replacing an earlier one only once the new one is complete).\n"
    "With FILE: review mode. The answers of the application file FILE are shown in the\n"
    "form; Enter ends the program.\n"
    "\n"
    "Keys while typing an answer:\n"
    "  Backspace, Ctrl-S   remove the last character\n"
    "  Esc, Ctrl-A         remove the whole line\n"
    "  Ctrl-D              retype the next character of the previous answer\n"
    "  Ctrl-F              retype the rest of the previous answer\n"
    "  Enter               end the answer\n"
    "  Ctrl-\\ (or SIGINT)  Ctrl-Break: the program ends at once and writes no file\n"
    "\n"
    "With standard input not a terminal, each byte is one key (LF, CR and CR LF are each\n"
    "Enter); input that runs out while a key is awaited acts as Ctrl-Break.\n"
    "\n"
    "Exit status: 0 normal end, 1 FILE is not an application file, 255 Ctrl-Break,\n"
    "otherwise the DOS error code of a failed file operation after a \"Runtime error\"\n"
    "report on standard output (2 file not found, 3 path not found, 4 too many open\n"
    "files, 5 access denied, 101 disk full).\n";

void WriteStdout(const std::string& text) { term::WriteAll(STDOUT_FILENO, text); }

int RunWithoutTerminal(std::string_view tail) {
  appform::VirtualClock clock;
  appform::StdinHost host(clock, STDIN_FILENO);
  appform::StdinHost::InstallBreakSignal();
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
