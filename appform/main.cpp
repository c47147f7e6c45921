// appform: the command line chooses entry, review (the file named exactly as the shell
// passed it), the applications for scripts (--print, --json) or the usage.
// Standard output a terminal: the emulated PC's screen is drawn there, with the keys
// from the raw terminal or, when standard input is a pipe or a file, from its bytes.
// Standard input a terminal and standard output not: the screen is drawn on the
// controlling terminal, as DOS wrote "con" to the screen whatever standard output was.
// No terminal at all: nothing is drawn, each byte of standard input is a key, and waits
// for time take no time.
#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "appform/application_file.h"
#include "appform/application_record.h"
#include "appform/console/appform_pc.h"
#include "appform/host/application_export.h"
#include "appform/host/command_line.h"
#include "appform/host/line_prompts.h"
#include "appform/host/recovery_file.h"
#include "appform/host/stdin_host.h"
#include "appform/host/tty_host.h"
#include "appform/program_flow.h"
#include "terminal/runtime.h"
#include "terminal/tty.h"

#ifndef ZZQM_VERSION
#error "the build defines ZZQM_VERSION, the version the program reports"
#endif

namespace {

constexpr std::string_view kUsage =
    "Usage: appform              entry: the logo, then the form; nineteen answers,\n"
    "                            each ended by Enter, are saved to zzqm.app here\n"
    "       appform FILE         review: FILE's answers in the form; Enter ends.\n"
    "                            FILE is taken whole; give -x as ./-x or -- -x\n"
    "       appform --print FILE...  the answers as \"Label: answer\" lines, UTF-8\n"
    "       appform --json FILE...   one JSON array of {file, labels, answers}\n"
    "       appform --help | --version\n"
    "\n"
    "Keys while typing an answer:\n"
    "  Backspace, Ctrl-S     remove the last character\n"
    "  Esc, Ctrl-A           remove the whole line\n"
    "  Ctrl-D / Ctrl-F       retype the next character / the rest of the last answer\n"
    "  Ctrl-\\ (or SIGINT)    Ctrl-Break: end at once, save nothing; Ctrl-Z suspends\n"
    "Standard input not a terminal: each byte a key; LF, CR, CR LF are Enter.\n"
    "TERM=dumb: nothing is drawn, each answer is asked for by its label.\n"
    "\n"
    "Exit status: 0 done; 1 FILE is not an application file; 255 Ctrl-Break or input\n"
    "that ran out; 64 an unknown option or a second FILE; else a DOS error code after\n"
    "\"Runtime error NNN at XXXX:XXXX.\" on standard output: 2 file not found, 3 path\n"
    "not found, 4 too many open files, 5 access denied, 101 disk full or a file-size\n"
    "limit; --print, --json: the first failing FILE's code. A failed save leaves an\n"
    "earlier zzqm.app as it was and keeps the answers in $XDG_STATE_HOME/zzqm/\n"
    "(~/.local/state/zzqm/). A last line on standard error tells where the answers\n"
    "went, why FILE could not be reviewed, or that the input ended.\n";

void WriteStdout(const std::string& text) { term::WriteAll(STDOUT_FILENO, text); }

void WriteStderr(const std::string& text) {
  if (!text.empty()) term::WriteAll(STDERR_FILENO, text);
}

appform::RunResult RunWithoutTerminal(std::string_view review_file,
                                      appform::LinePrompts* prompts = nullptr) {
  appform::VirtualClock clock;
  term::Tty input(STDIN_FILENO, STDOUT_FILENO,
                  term::Tty::Options{.take_terminal = false,
                                     .quit_is_interrupt = prompts != nullptr,
                                     .clock = [&clock] { return clock.NowMs(); }});
  term::Runtime runtime(input);
  appform::StdinHost host(clock, runtime, prompts);
  appform::AppformPc appform(clock, host, WriteStdout);
  return appform::RunAppform(appform.pc, review_file);
}

// Keys typed on a terminal that cannot position the cursor: in entry the answers are asked
// for by their labels on the terminal (standard output, or the controlling terminal where standard
// output goes elsewhere), typed in the terminal's own line mode; Ctrl-\ (SIGQUIT there) and
// Ctrl-C are Ctrl-Break.
appform::RunResult RunOnLineTerminal(std::string_view review_file) {
  const bool output_tty = isatty(STDOUT_FILENO);
  const int fd = output_tty ? STDOUT_FILENO : ::open("/dev/tty", O_WRONLY | O_CLOEXEC | O_NOCTTY);
  struct termios settings {};
  const bool echoes_control = tcgetattr(STDIN_FILENO, &settings) == 0 &&
                              (settings.c_lflag & ECHO) && (settings.c_lflag & ECHOCTL);
  appform::LinePrompts prompts(
      [fd](std::string_view text) {
        if (fd >= 0) term::WriteAll(fd, text);
      },
      echoes_control, review_file.empty());
  const appform::RunResult ending = RunWithoutTerminal(review_file, &prompts);
  if (fd >= 0 && fd != STDOUT_FILENO) ::close(fd);
  return ending;
}

// A terminal that cannot place the cursor (no TERM, TERM=dumb) cannot show the screen.
bool CannotPositionCursor() {
  const char* term = std::getenv("TERM");
  return term == nullptr || term[0] == '\0' || std::string_view(term) == "dumb";
}

appform::RunResult RunProgram(const std::string& review_file) {
  const bool output_tty = isatty(STDOUT_FILENO);
  if ((output_tty || isatty(STDIN_FILENO)) && CannotPositionCursor()) {
    const char* term = std::getenv("TERM");
    // Keys are then read as bytes, as without a terminal.
    WriteStderr(std::string("appform: ") +
                (term == nullptr || term[0] == '\0'
                     ? "TERM is not set"
                     : "TERM=" + appform::PrintableName(term) + " cannot position the cursor") +
                ": nothing is drawn\n");
    // Someone types: each answer is asked for by its label.
    if (isatty(STDIN_FILENO)) return RunOnLineTerminal(review_file);
    return RunWithoutTerminal(review_file);
  }
  if (output_tty) return appform::RunOnTerminal(review_file, {STDIN_FILENO, STDOUT_FILENO, {}});
  if (isatty(STDIN_FILENO)) {
    const int tty = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (tty >= 0) {
      const appform::RunResult ending =
          appform::RunOnTerminal(review_file, {tty, tty, WriteStdout});
      ::close(tty);
      return ending;
    }
  }
  return RunWithoutTerminal(review_file);
}

// Where entry mode saved the application: zzqm.app in the working directory.
std::string SavedPath() {
  std::error_code err;
  const std::filesystem::path dir = std::filesystem::current_path(err);
  const std::string name(appform::AppFileName);
  return err ? name : (dir / name).string();
}

// The line on standard error that tells, once the terminal is given back, what the screen
// leaves unsaid: where the answers went, which file could not be reviewed and why, that
// the input ended. A failed save has its own line (the recovery file); Ctrl-Break typed
// and "Error." below the form say enough on the screen.
std::string EndingLine(const appform::CommandLine& line, const appform::RunResult& ending) {
  const bool entry = line.action == appform::Action::kEntry;
  if (ending.exit_code == 255) {
    if (!ending.input_ran_out) return {};
    return entry ? "appform: the input ended before the form was complete; nothing was saved\n"
                 : "appform: the input ended before Enter was pressed\n";
  }
  if (entry) {
    if (ending.exit_code != 0) return {};
    return "appform: the application was saved as " + appform::PrintableName(SavedPath()) + "\n";
  }
  if (ending.exit_code == 0 || ending.exit_code == 1) return {};
  return appform::LoadErrorLine(line.files.front(), ending.exit_code);
}

}  // namespace

int main(int argc, char** argv) {
  // A file-size limit (ulimit -f) makes a write past it fail with EFBIG, which the DOS
  // services report as a full disk, instead of killing the program with SIGXFSZ before it
  // can give the terminal back, remove its temporary file and keep the answers.
  ::signal(SIGXFSZ, SIG_IGN);
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : argc), argv + argc);
  const appform::CommandLine line = appform::ParseCommandLine(args);
  switch (line.action) {
    case appform::Action::kHelp:
      return term::WriteAll(STDOUT_FILENO, kUsage) ? 0 : 1;
    case appform::Action::kVersion:
      return term::WriteAll(STDOUT_FILENO, "appform " ZZQM_VERSION "\n") ? 0 : 1;
    case appform::Action::kUnknownOption:
    case appform::Action::kMissingFiles:
    case appform::Action::kExtraArgument:
      WriteStderr(appform::CommandLineError(line));
      return appform::kUsageExit;
    case appform::Action::kPrint:
    case appform::Action::kJson: {
      const appform::ExportResult result =
          appform::ExportApplications(line.files, line.action == appform::Action::kJson);
      WriteStderr(result.errors);
      if (!term::WriteAll(STDOUT_FILENO, result.output)) return 74;  // EX_IOERR
      return result.exit_code;
    }
    case appform::Action::kEntry:
    case appform::Action::kReview:
      break;
  }
  const std::string review_file = line.files.empty() ? std::string() : line.files.front();
  const appform::RunResult ending = RunProgram(review_file);
  const int code = ending.exit_code;
  WriteStderr(EndingLine(line, ending));
  // In entry mode every ending other than a normal one or Ctrl-Break is a failed save:
  // the answers typed are kept in a recovery file, told once the terminal is given back.
  if (line.action == appform::Action::kEntry && code != 0 && code != 255) {
    const appform::RecoveryResult kept = appform::WriteRecoveryFile(
        ending.answers,
        appform::RecoveryDirectory(std::getenv("XDG_STATE_HOME"), std::getenv("HOME")),
        std::time(nullptr));
    WriteStderr(appform::RecoveryNotice(kept));
  }
  return code;
}
