// The whole of picshow on a scripted terminal: a pseudo-terminal whose far side this
// target plays. The input gives the terminal (its kind and window size), its answers to the
// two rounds of the probe and the bytes typed (keys and mouse reports). Checked: the run
// ends; everything written is made of well-formed sequences, printable text and UTF-8, and
// no typed byte comes back raw; raw mode, mouse reporting and the cursor are given back.
//
// The terminal answers every DA1 query at once (with the input's answers, then its own DA1
// answer where they hold none) and acts only when the program waits for input with no
// deadline: first its window is resized (if the input says so), then the keys are typed,
// then Enter until the program ends. The runtime's clock moves only while the terminal has
// nothing on its way, and then by a second at every reading, so every deadline of the
// runtime's own (the Esc timeout, a held answer, the resize settling, an answer awaited)
// has come by its next wait: a run never sleeps, and costs what the program computes.
//
// Input: kind (low bits: the terminal; bit 6: the keys are typed before the program starts,
// during the probe; bit 7: the window is resized), the window (columns, rows, width and
// height in pixels, 16 bits each, big-endian; columns modulo 161, rows modulo 65), the
// resized window if bit 7, each round's answers (a length byte, then the bytes), the typed
// bytes.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "fuzz/terminal_output.h"
#include "picshow/display/run.h"
#include "picshow/program_flow.h"
#include "terminal/capabilities.h"
#include "terminal/picture_probe.h"

namespace {

using std::chrono::milliseconds;

struct Script {
  int kind = 0;  // the terminal (low bits); bit 6: typed before the start; bit 7: resized
  winsize size{};
  winsize resized{};
  std::string answers[2];
  std::string typed;
};

Script ParseScript(const uint8_t* data, size_t size) {
  Script s;
  size_t at = 0;
  auto byte = [&]() -> uint8_t { return at < size ? data[at++] : 0; };
  auto word = [&] { return static_cast<uint16_t>(byte() << 8 | byte()); };
  // Columns and rows up to twice a DOS screen's: a window of thousands of cells costs the
  // program seconds a run (the symbols' picture grows with it, up to one cell a pixel).
  auto window = [&](winsize& w) {
    w.ws_col = word() % (2 * 80 + 1);
    w.ws_row = word() % (2 * 25 + 15);
    w.ws_xpixel = word();
    w.ws_ypixel = word();
  };
  s.kind = byte();
  window(s.size);
  if (s.kind & 0x80) window(s.resized);
  for (std::string& a : s.answers) {
    const size_t n = byte();
    while (a.size() < n && at < size) a += static_cast<char>(data[at++]);
  }
  s.typed.assign(reinterpret_cast<const char*>(data) + at, size - at);
  return s;
}

// The one place that knows how picshow is started on a terminal.
int RunPicshowOn(int slave, int kind, std::function<uint64_t()> clock) {
  picshow::TerminalRun run;
  run.in_fd = slave;
  run.out_fd = slave;
  run.env.input_is_tty = true;
  run.env.output_is_tty = true;
  run.probe_timeout = milliseconds(30);
  run.clock = std::move(clock);
  switch ((kind & 0x3F) % 5) {
    case 0:
      run.env.term = "xterm-256color";
      run.env.terminfo_colours = 256;
      run.env.colorterm = "truecolor";
      break;
    case 1:
      run.env.term = "xterm";
      run.env.terminfo_colours = 8;
      break;
    case 2:
      run.env.term = "xterm-kitty";
      run.env.terminfo_colours = 256;
      run.env.term_program = "kitty";
      break;
    case 3:
      run.env.term = "linux";
      run.env.terminfo_colours = 8;
      break;
    default:
      run.env.term = "tmux-256color";
      run.env.terminfo_colours = 256;
      run.env.multiplexer = true;
      break;
  }
  return picshow::RunOnTerminal([] { return picshow::RunPicshow(); }, run);
}

// The program's thread as the kernel shows it: the system call it is in and how often it
// has gone to sleep. The files are opened once and read again from their start.
class ProgramThread {
 public:
  explicit ProgramThread(pid_t tid) {
    char path[64];
    snprintf(path, sizeof path, "/proc/self/task/%d/syscall", static_cast<int>(tid));
    syscall_fd_ = open(path, O_RDONLY | O_CLOEXEC);
    snprintf(path, sizeof path, "/proc/self/task/%d/status", static_cast<int>(tid));
    status_fd_ = open(path, O_RDONLY | O_CLOEXEC);
  }
  ~ProgramThread() {
    if (syscall_fd_ >= 0) close(syscall_fd_);
    if (status_fd_ >= 0) close(status_fd_);
  }
  ProgramThread(const ProgramThread&) = delete;
  ProgramThread& operator=(const ProgramThread&) = delete;

  // Whether it is blocked in the runtime's wait for input with no deadline: poll on the
  // input and the signal pipe with no timeout.
  bool WaitsForInput() const {
    char buf[256];
    const ssize_t n = pread(syscall_fd_, buf, sizeof buf - 1, 0);
    if (n <= 0) return false;
    buf[n] = 0;
    unsigned long long nr = 0, fds = 0, nfds = 0, timeout = 0;
    if (sscanf(buf, "%llu %llx %llx %llx", &nr, &fds, &nfds, &timeout) != 4) return false;
    if (nfds != 2) return false;
#ifdef SYS_poll
    if (nr == SYS_poll) return (timeout & 0xFFFFFFFFu) == 0xFFFFFFFFu;
#endif
    return nr == SYS_ppoll && timeout == 0;
  }

  // How many times it has gone to sleep: a wait seen again with the same count is the same
  // wait.
  long Sleeps() const {
    char buf[4096];
    const ssize_t n = pread(status_fd_, buf, sizeof buf - 1, 0);
    if (n <= 0) return -1;
    buf[n] = 0;
    const char* line = strstr(buf, "\nvoluntary_ctxt_switches:");
    return line != nullptr ? strtol(line + 25, nullptr, 10) : -1;
  }

 private:
  int syscall_fd_ = -1;
  int status_fd_ = -1;
};

int Unread(int fd) {
  int n = 0;
  return ioctl(fd, FIONREAD, &n) == 0 ? n : 0;
}

void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

// Written to the program's side once it has ended: everything before it has reached the
// terminal's side once this has.
constexpr std::string_view kEndMark = "\x1b[77;77;77z";
// The terminal's own DA1 answer (a VT220 with colour), after answers that hold none.
constexpr std::string_view kFenceAnswer = "\x1b[?62;22c";
// Enter keys the program may take without ending before it is taken as hung up.
constexpr int kMaxEnters = 8;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Script script = ParseScript(data, size);
  int master = -1, slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, &script.size) != 0) abort();
  termios before{};
  tcgetattr(slave, &before);
  if (script.kind & 0x40) {
    // Keys typed ahead wait in the line discipline, which would echo them itself before the
    // program takes the terminal: the terminal starts without echo, as the program must
    // leave it.
    before.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    if (tcsetattr(slave, TCSANOW, &before) != 0) abort();
  }
  // What the terminal says to each DA1 query: the first round gets the first answers, every
  // later one (the second round, the query after a resize) the second.
  std::string answers[2];
  for (int i = 0; i < 2; ++i) {
    answers[i] = script.answers[i];
    if (term::ParseProbeAnswers(answers[i]).fences == 0) answers[i] += kFenceAnswer;
  }
  if (script.kind & 0x40) WriteAll(master, script.typed);

  std::string out;
  std::atomic<bool> done{false};
  std::atomic<bool> busy{false};  // the terminal's side has read output it has not acted on
  std::atomic<pid_t> program_tid{0};
  bool hung_up = false;
  auto clock = [&, now = uint64_t{0}]() mutable {
    if (!busy && Unread(master) == 0 && Unread(slave) == 0) now += 1000;
    return now;
  };
  std::thread terminal([&] {
    int fences = 0;
    int stage = script.kind & 0x80 ? 0 : 1;  // 0: resize, 1: type, then Enter
    if (script.kind & 0x40) stage = 2;
    int enters = 0;
    long acted_at = -1;
    int after_end = 0;
    std::optional<ProgramThread> thread;
    size_t scanned = 0;
    char buf[65536];
    while (master >= 0) {
      pollfd p{master, POLLIN, 0};
      if (poll(&p, 1, 1) > 0) {
        busy = true;
        const ssize_t n = read(master, buf, sizeof buf);
        if (n <= 0) break;
        out.append(buf, static_cast<size_t>(n));
        for (size_t found; (found = fuzz::Find(out, "\x1b[c", scanned)) != std::string::npos;) {
          WriteAll(master, answers[fences++ == 0 ? 0 : 1]);
          scanned = found + 3;
        }
        if (out.size() > scanned + 2) scanned = out.size() - 2;
        busy = false;
        continue;
      }
      if (done) {
        if (out.ends_with(kEndMark) || ++after_end > 1000) break;
        continue;
      }
      // The terminal acts once each time the program waits for it.
      if (!thread && program_tid != 0) thread.emplace(program_tid);
      if (!thread || Unread(slave) != 0 || !thread->WaitsForInput()) continue;
      const long sleeps = thread->Sleeps();
      if (sleeps == acted_at || !thread->WaitsForInput()) continue;
      acted_at = sleeps;
      if (stage == 0) {
        // The new size as a terminal sets it; the kernel signals only a controlling
        // terminal's process group, so the signal is sent here.
        if (ioctl(master, TIOCSWINSZ, &script.resized) == 0) kill(getpid(), SIGWINCH);
        ++stage;
      } else if (stage == 1 && !script.typed.empty()) {
        WriteAll(master, script.typed);
        ++stage;
      } else if (enters < kMaxEnters) {
        stage = 2;
        WriteAll(master, "\r");
        ++enters;
      } else {
        // A program that takes Enter after Enter without ending is hung up on (and fails
        // the check of the terminal's modes).
        hung_up = true;
        close(master);
        master = -1;
      }
    }
  });

  auto program = std::async(std::launch::async, [&] {
    program_tid = static_cast<pid_t>(syscall(SYS_gettid));
    return RunPicshowOn(slave, script.kind, clock);
  });
  if (program.wait_for(std::chrono::seconds(20)) != std::future_status::ready) abort();  // hung
  const int code = program.get();
  termios after{};
  tcgetattr(slave, &after);
  WriteAll(slave, kEndMark);
  done = true;
  terminal.join();
  if (master >= 0) close(master);
  close(slave);

  (void)code;
  if (hung_up) {
    fprintf(stderr, "picshow did not end after %d Enter keys\n", kMaxEnters);
    abort();
  }
  if (out.ends_with(kEndMark)) out.resize(out.size() - kEndMark.size());
  // ZZQM_FUZZ_SHOW=1 prints what the program wrote, to look at a finding.
  const size_t bad = fuzz::BadByte(out);
  if (getenv("ZZQM_FUZZ_SHOW") != nullptr) {
    fwrite(out.data(), 1, out.size(), stderr);
    if (bad != std::string_view::npos) fprintf(stderr, "\nnot well formed at byte %zu\n", bad);
  }
  if (after.c_lflag != before.c_lflag || after.c_iflag != before.c_iflag ||
      after.c_oflag != before.c_oflag)
    abort();
  if (bad != std::string_view::npos) abort();
  if (!fuzz::TurnedOff(out, "\x1b[?1000h", "\x1b[?1000l") ||
      !fuzz::TurnedOff(out, "\x1b[?1006h", "\x1b[?1006l") ||
      !fuzz::TurnedOff(out, "\x1b[?25l", "\x1b[?25h"))
    abort();
  // Typed bytes never come back as they were.
  if (fuzz::EchoesTyped(out, script.typed)) abort();
  return 0;
}
