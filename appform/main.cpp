// appform: the command line becomes one tail string, as DOS hands it to a program.
// Standard output a terminal: the emulated PC's screen is drawn there, with the keys
// from the raw terminal or, when standard input is a pipe or a file, one key per byte.
// Standard output not a terminal: nothing is drawn; each byte of standard input is a key.
#include <unistd.h>

#include <string>

#include "appform/console/ansi_driver.h"
#include "appform/console/text_pc.h"
#include "appform/program_flow.h"
#include "appform/stdin_host.h"
#include "appform/tty_host.h"

namespace {

int RunWithoutTerminal(const std::string& tail) {
  appform::SteadyClock clock;
  // A terminal on standard input alone is read in its line mode: Enter arrives as LF.
  appform::StdinHost host(clock, STDIN_FILENO, isatty(STDIN_FILENO) != 0);
  appform::StdinHost::InstallBreakSignal();
  appform::TextPc pc(clock, host);
  // DOS's console device "con" with its ANSI driver, as the screens expect it.
  appform::AnsiDriver ansi(pc);
  ansi.Install();
  pc.stdout_sink = [](const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
      const ssize_t n = ::write(STDOUT_FILENO, text.data() + done, text.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
  };
  return appform::RunAppform(pc, tail);
}

}  // namespace

int main(int argc, char** argv) {
  std::string tail;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail += ' ';
    tail += argv[i];
  }
  if (isatty(STDOUT_FILENO)) return appform::RunOnTerminal(tail);
  return RunWithoutTerminal(tail);
}
