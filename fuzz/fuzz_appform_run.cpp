// The whole of appform, in entry mode or in review of a fixed application file, on the
// scripted terminal in memory (no pty, no thread, no sleep: the terminal's clock moves only
// while the program waits) or with no terminal at all. Checked: the exit code is one the
// program can give, nothing goes to standard output, a saved zzqm.app is well formed and,
// for keys from a pipe, holds the typed answers each cut to its field's length, a run that
// ends 0 has saved one, a run that saves nothing leaves no file behind, and a review
// changes no file; on a terminal, the terminal is given back, everything written is well
// formed, no typed byte comes back raw, the cursor is shown and the palette's entries given
// back at the end.
//
// Input: a first byte whose bit 0 chooses review (set) or entry, and whose bits 1 and 2 how
// the program runs: 0, with no terminal; 1, drawn on a terminal with the keys from a pipe;
// 2 and 3, on a terminal with its raw keys. With no terminal the rest is the keys as a
// pipe gives them (every byte a key; LF, CR and CR LF are Enter). On a terminal: the
// terminal's kind (fuzz::EnvironmentOf) and window (fuzz::Window); then, keys from a pipe,
// the rest is the keys; raw keys, the answers to the first DA1 query and to every later one
// (each a length byte, then the bytes) and the events (fuzz::ScriptEvents).
#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "appform/application_file.h"
#include "appform/application_record.h"
#include "appform/console/appform_pc.h"
#include "appform/host/stdin_host.h"
#include "appform/host/tty_host.h"
#include "appform/program_flow.h"
#include "fuzz/scripted_run.h"
#include "terminal/runtime.h"
#include "terminal/scripted_terminal.h"

namespace {

constexpr std::string_view kReviewName = "review.app";

std::string ReadWhole(const char* name) {
  std::ifstream in(name, std::ios::binary);
  if (!in) return "<none>";
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string AppFile(const std::vector<std::string>& answers) {
  std::string bytes = std::string(appform::AppSignature) + "\r\n";
  for (const std::string& a : answers) bytes += a + "\r\n";
  return bytes;
}

// A private working directory in memory holding the file to review. A run goes there
// and back (libFuzzer keeps relative paths to its corpus).
struct Workspace {
  Workspace() {
    char name[] = "/dev/shm/fuzz_appform_run_XXXXXX";
    if (mkdtemp(name) == nullptr) abort();
    dir = name;
    back = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (back < 0) abort();
    Enter();
    std::vector<std::string> answers(appform::FormFieldTable.size());
    for (size_t i = 0; i < answers.size(); ++i) answers[i] = "answer " + std::to_string(i + 1);
    answers[3] = "\x1b[2J\x07 raw \x9b";
    review_file = AppFile(answers);
    std::ofstream(std::string(kReviewName), std::ios::binary) << review_file;
    Leave();
  }
  ~Workspace() {
    Enter();
    unlink(appform::AppFileName.data());
    unlink(kReviewName.data());
    Leave();
    rmdir(dir.c_str());
  }
  void Enter() const {
    if (chdir(dir.c_str()) != 0) abort();
  }
  void Leave() const {
    if (fchdir(back) != 0) abort();
  }
  // The names in the directory other than "." and "..".
  static std::vector<std::string> Names() {
    std::vector<std::string> names;
    DIR* d = opendir(".");
    if (d == nullptr) abort();
    while (const dirent* e = readdir(d)) {
      const std::string_view n = e->d_name;
      if (n != "." && n != "..") names.emplace_back(n);
    }
    closedir(d);
    return names;
  }
  std::string dir;
  int back;
  std::string review_file;
};

// appform with no terminal, as its main runs it then: the keys through a runtime on a
// device that shows nothing, the stdin host on the virtual clock.
appform::RunResult RunWithoutTerminal(std::string_view review, term::TerminalDevice& device,
                                      std::string& stdout_text) {
  appform::VirtualClock clock;
  term::Runtime runtime(device);
  appform::StdinHost host(clock, runtime);
  appform::AppformPc appform(clock, host, [&](const std::string& s) { stdout_text += s; });
  return appform::RunAppform(appform.pc, review);
}

// The answers the keys type when every answer is made with printable characters, Enter,
// Backspace or Ctrl-S (remove one) and Esc or Ctrl-A (remove all), and other control keys
// that do nothing; false when a key retypes from the previous answer (Ctrl-D, Ctrl-F) or
// the keys run out first.
bool PlainAnswers(std::string_view bytes, std::vector<std::string>& answers) {
  std::string line;
  bool after_cr = false;
  for (const char c : bytes) {
    const auto b = static_cast<uint8_t>(c);
    const bool lf_after_cr = b == '\n' && after_cr;
    after_cr = b == '\r';
    if (lf_after_cr) continue;
    if (b == '\r' || b == '\n') {
      answers.push_back(line);
      line.clear();
      if (answers.size() == appform::FormFieldTable.size()) return true;
    } else if (b == 0x08 || b == 0x13) {
      if (!line.empty()) line.pop_back();
    } else if (b == 0x1B || b == 0x01) {
      line.clear();
    } else if (b == 0x04 || b == 0x06) {
      return false;
    } else if (b >= 0x20 && line.size() < 126) {
      line += c;
    }
  }
  return false;
}

// A saved file: the signature, then one line per field of at most its length, holding
// no control byte (no key below 20h is ever stored).
bool WellFormed(const std::string& file) {
  const std::string head = std::string(appform::AppSignature) + "\r\n";
  if (file.compare(0, head.size(), head) != 0) return false;
  size_t pos = head.size();
  for (const appform::FormField& field : appform::FormFieldTable) {
    const size_t end = file.find("\r\n", pos);
    if (end == std::string::npos || end - pos > field.max_length) return false;
    for (size_t i = pos; i < end; ++i) {
      if (static_cast<uint8_t>(file[i]) < 0x20) return false;
    }
    pos = end + 2;
  }
  return pos == file.size();
}

}  // namespace

// The PC's memory and the screens are allocated afresh by every run: unrecorded and
// unfilled they cost their pages only. Run a finding with ASAN_OPTIONS=malloc_context_size=30
// to see where a block came from.
extern "C" const char* __asan_default_options() {
  return "malloc_context_size=2:max_malloc_fill_size=0";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const Workspace ws;
  if (size == 0) return -1;
  fuzz::Reader in(data, size);
  const unsigned first = in.Byte();
  const bool review = (first & 1) != 0;
  const unsigned mode = first >> 1 & 3;
  const std::string_view review_name = review ? kReviewName : "";
  ws.Enter();
  unlink(appform::AppFileName.data());

  std::string stdout_text;
  std::string keys;  // from a pipe
  appform::RunResult ending;
  if (mode == 0) {
    term::ScriptedTerminal terminal(
        term::ScriptedTerminal::Options{.shows = false, .keys_from_terminal = false});
    keys = in.Rest();
    terminal.InputAt(0, keys);
    ending = RunWithoutTerminal(review_name, terminal, stdout_text);
  } else {
    const term::TerminalEnvironment env = fuzz::EnvironmentOf(in.Byte());
    const term::TerminalGeometry window = fuzz::Window(in);
    const bool raw = mode >= 2;
    term::ScriptedTerminal terminal(term::ScriptedTerminal::Options{
        .take = appform::kTakeOptions, .keys_from_terminal = raw, .geometry = window});
    std::string answers[2];
    std::vector<std::string> typed;
    if (raw) {
      for (std::string& a : answers) a = in.Bytes(in.Byte());
      typed = fuzz::ScriptEvents(in, terminal, 0).typed;
    } else {
      keys = in.Rest();
      terminal.InputAt(0, keys);
      typed.push_back(keys);
    }
    fuzz::AnsweringTerminal answering(terminal, answers[0], answers[1]);
    ending = appform::RunOnTerminal(
        review_name,
        appform::TerminalRun{.stdout_sink = [&](const std::string& s) { stdout_text += s; },
                             .device = &answering,
                             .env = env});
    if (!terminal.restored() || !fuzz::TerminalLeftWell(terminal.output(), typed, true)) abort();
  }

  // In a writable directory with a good file, only the two ordinary endings occur: done
  // (0) and Ctrl-Break or input run out (255). Nothing is reported on standard output.
  const int code = ending.exit_code;
  if (code != 0 && code != 255) abort();
  if (ending.input_ran_out && code != 255) abort();
  if (!stdout_text.empty()) abort();
  const std::string saved = ReadWhole(appform::AppFileName.data());
  const std::vector<std::string> names = Workspace::Names();
  if (review) {
    if (saved != "<none>" || names.size() != 1) abort();
  } else if (saved == "<none>") {
    // Nothing saved: the run ended before the last answer, by a break or keys run out.
    if (code == 0 || names.size() != 1) abort();
  } else {
    // Saved with the last answer; a break after it (in the credits) still ends 255 and keeps
    // the file, as on DOS.
    if (!WellFormed(saved) || names.size() != 2) abort();
    std::vector<std::string> answers;
    if (mode <= 1 && PlainAnswers(keys, answers)) {
      for (size_t i = 0; i < answers.size(); ++i) {
        answers[i].resize(std::min(answers[i].size(), appform::FormFieldTable[i].max_length));
      }
      if (saved != AppFile(answers)) abort();
    }
  }
  if (ReadWhole(kReviewName.data()) != ws.review_file) abort();
  ws.Leave();
  return 0;
}
