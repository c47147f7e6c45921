// The whole of appform on keys from standard input, in-process on the virtual clock with
// no terminal: every byte after the first is a key as a pipe gives it (LF, CR and CR LF
// are Enter). The first byte's low bit chooses the mode: entry (clear) or the review of a
// fixed application file (set). Checked: the exit code is one the program can give, a
// saved zzqm.app holds the typed answers each cut to its field's length, a run that
// saves nothing leaves no file behind, and a review changes no file.
#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/mman.h>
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
#include "appform/program_flow.h"
#include "terminal/runtime.h"
#include "terminal/tty.h"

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
    keys = memfd_create("fuzz_appform_run_keys", MFD_CLOEXEC);
    if (keys < 0) abort();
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
  int keys;
};

// The one place that knows how appform is run on a byte stream: the keys in a file (a
// memfd read from its start) through a runtime that takes no terminal, the stdin host on
// the virtual clock, DOS standard output collected.
int RunOnKeyBytes(std::string_view tail, int key_fd, std::string& stdout_text) {
  appform::VirtualClock clock;
  term::Tty keys(key_fd, -1, term::Tty::Options{.take_terminal = false, .clock = [&clock] {
                                                  return clock.NowMs();
                                                }});
  term::Runtime runtime(keys);
  appform::StdinHost host(clock, runtime);
  appform::AppformPc appform(clock, host, [&](const std::string& s) { stdout_text += s; });
  return appform::RunAppform(appform.pc, tail).exit_code;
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

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const Workspace ws;
  if (size == 0) return -1;
  const bool review = (data[0] & 1) != 0;
  const std::string_view keys(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (ftruncate(ws.keys, 0) != 0 ||
      pwrite(ws.keys, keys.data(), keys.size(), 0) != static_cast<ssize_t>(keys.size()) ||
      lseek(ws.keys, 0, SEEK_SET) != 0)
    abort();
  ws.Enter();
  unlink(appform::AppFileName.data());

  std::string stdout_text;
  const int code = RunOnKeyBytes(review ? kReviewName : "", ws.keys, stdout_text);

  // In a writable directory with a good file, only the two ordinary endings occur: done
  // (0) and input run out (255). Nothing is reported on standard output.
  if (code != 0 && code != 255) abort();
  if (!stdout_text.empty()) abort();
  const std::string saved = ReadWhole(appform::AppFileName.data());
  const std::vector<std::string> names = Workspace::Names();
  if (review || code != 0) {
    if (saved != "<none>" || names.size() != 1) abort();
  } else {
    if (!WellFormed(saved) || names.size() != 2) abort();
    std::vector<std::string> answers;
    if (PlainAnswers(keys, answers)) {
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
