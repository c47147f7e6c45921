// appform: the command line becomes one tail string, as DOS hands it to a program, and
// the program runs on the emulated PC with standard input as its keyboard.
#include <unistd.h>

#include <string>

#include "appform/console/ansi_driver.h"
#include "appform/console/text_pc.h"
#include "appform/program_flow.h"
#include "appform/stdin_host.h"

int main(int argc, char** argv) {
  std::string tail;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail += ' ';
    tail += argv[i];
  }
  appform::SteadyClock clock;
  // Standard input that is a terminal is read as it comes, in its line mode, until the
  // terminal front end takes it over.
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
