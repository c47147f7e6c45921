#include "terminal/tty.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "terminal/capabilities.h"
#include "terminal/renderer.h"
#include "terminal/sequences.h"

namespace term {
namespace {

// State the signal handlers use: plain data, set up before the handlers are installed.
int g_out_fd = -1;
int g_in_fd = -1;
char g_setup[64];
size_t g_setup_len = 0;
// The ending bytes: allocated outside the handlers and swapped in with the signals
// blocked, so a handler only reads them.
const char* volatile g_ending = nullptr;
volatile size_t g_ending_len = 0;
std::string* g_ending_owner = nullptr;
struct termios g_saved;
struct termios g_raw;
bool g_have_saved = false;  // termios settings to give back (and raw ones to take again)
bool g_active = false;      // a Tty has set up the handlers and the restore string
int g_pipe[2] = {-1, -1};
volatile sig_atomic_t g_interrupt = 0;
volatile sig_atomic_t g_resize = 0;
volatile sig_atomic_t g_resume = 0;
volatile sig_atomic_t g_restored = 0;
volatile sig_atomic_t g_final_row = 26;
volatile sig_atomic_t g_suspending = 0;  // the SIGTSTP handler has given the terminal back

constexpr int kEndSignals[] = {SIGTERM, SIGHUP, SIGQUIT};
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int kNoteSignals[] = {SIGINT, SIGWINCH};
constexpr int kSuspendSignals[] = {SIGTSTP, SIGCONT};
struct sigaction g_old_end[3], g_old_crash[5], g_old_note[2], g_old_suspend[2], g_old_quit;
bool g_suspend_installed = false;
bool g_quit_noted = false;  // nothing taken, SIGQUIT noted as an interrupt

// The terminal's rows as it reports them now (async-signal-safe), 25 when unknown.
int TerminalRows() {
  struct winsize ws;
  if (ioctl(g_out_fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0) return ws.ws_row;
  return 25;
}

// The ending bytes and the restore string, then the termios settings as they were found.
void GiveBack() {
  if (g_ending != nullptr) WriteAll(g_out_fd, std::string_view(g_ending, g_ending_len));
  char restore[160];
  const size_t n = FormatRestore(restore, sizeof restore, g_final_row, TerminalRows());
  WriteAll(g_out_fd, std::string_view(restore, n));
  if (g_have_saved) tcsetattr(g_in_fd, TCSADRAIN, &g_saved);
}

// Raw mode and the set-up again, after the process was stopped.
void TakeBack() {
  if (g_have_saved) tcsetattr(g_in_fd, TCSADRAIN, &g_raw);
  WriteAll(g_out_fd, std::string_view(g_setup, g_setup_len));
}

void RestoreFromHandler() {
  if (g_restored) return;
  g_restored = 1;
  GiveBack();
}

void Notify() {
  const int saved_errno = errno;
  const char b = 0;
  if (g_pipe[1] >= 0) (void)!write(g_pipe[1], &b, 1);
  errno = saved_errno;
}

void OnNote(int sig) {
  if (sig == SIGINT || sig == SIGQUIT) g_interrupt = 1;
  if (sig == SIGWINCH) g_resize = 1;
  Notify();
}

void OnEnd(int sig) {
  RestoreFromHandler();
  // The handler was installed with SA_RESETHAND: the signal, blocked while we run, ends
  // the program with its default action once we return.
  raise(sig);
}

void OnCrash(int sig) {
  RestoreFromHandler();
  for (size_t i = 0; i < std::size(kCrashSignals); ++i)
    if (kCrashSignals[i] == sig) sigaction(sig, &g_old_crash[i], nullptr);
  // A fault repeats when the instruction runs again and reaches the previous handler; a
  // raised signal is raised once more.
  raise(sig);
}

void Install(int sig, void (*fn)(int), int flags, struct sigaction* old);

// Raw settings that keep the suspend character of the settings found (usually Ctrl-Z): the
// kernel stops the job on it as for any program, with its shell's job control. Only it: the
// interrupt and quit characters are switched off, so that Ctrl-C and Ctrl-\ still arrive as
// bytes, and nothing typed or written is flushed. Where the settings found have no suspend
// character (or no signal characters at all), no key suspends.
void KeepSuspendCharacter(const struct termios& found, struct termios& raw) {
  if ((found.c_lflag & ISIG) == 0 || found.c_cc[VSUSP] == _POSIX_VDISABLE) return;
  raw.c_lflag |= ISIG | NOFLSH;
  raw.c_cc[VINTR] = _POSIX_VDISABLE;
  raw.c_cc[VQUIT] = _POSIX_VDISABLE;
}

// SIGTSTP: the terminal is given back as at an ending, then the process stops with the
// signal's default action. It goes on here once continued (or at once, where the system
// lets no process of an orphaned process group stop), and takes the terminal again.
void OnSuspend(int) {
  const int saved_errno = errno;
  if (!g_restored) {
    g_suspending = 1;
    GiveBack();
  }
  struct sigaction dfl;
  std::memset(&dfl, 0, sizeof dfl);
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(SIGTSTP, &dfl, nullptr);
  sigset_t tstp;
  sigemptyset(&tstp);
  sigaddset(&tstp, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &tstp, nullptr);
  raise(SIGTSTP);
  Install(SIGTSTP, OnSuspend, SA_RESTART, nullptr);
  if (g_suspending) {
    g_suspending = 0;
    TakeBack();
    g_resume = 1;
    Notify();
  }
  errno = saved_errno;
}

// SIGCONT after a stop that was not ours (SIGSTOP): raw mode and the set-up again. After
// our own, the SIGTSTP handler does that once the stop is over.
void OnContinue(int) {
  const int saved_errno = errno;
  if (!g_restored && !g_suspending) {
    TakeBack();
    g_resume = 1;
    Notify();
  }
  errno = saved_errno;
}

void Install(int sig, void (*fn)(int), int flags, struct sigaction* old) {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = fn;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = flags;
  sigaction(sig, &sa, old);
}

void AppendInt(std::string& s, int v) { s += std::to_string(v); }

// Appends bytes to a fixed buffer, dropping what does not fit (async-signal-safe).
struct FixedOut {
  char* out;
  size_t size;
  size_t used = 0;
  void Add(std::string_view s) {
    for (char c : s)
      if (used < size) out[used++] = c;
  }
  void AddInt(int v) {
    char digits[12];
    int n = 0;
    unsigned u = v < 0 ? 0u : static_cast<unsigned>(v);
    do {
      digits[n++] = static_cast<char>('0' + u % 10);
      u /= 10;
    } while (u != 0 && n < 12);
    while (n > 0) Add(std::string_view(&digits[--n], 1));
  }
};

}  // namespace

uint64_t MonotonicMs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

bool WriteAll(int fd, std::string_view bytes) {
  const char* p = bytes.data();
  size_t n = bytes.size();
  while (n > 0) {
    const ssize_t w = write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // A non-blocking descriptor whose buffer is full: wait until it drains.
      struct pollfd pfd = {fd, POLLOUT, 0};
      poll(&pfd, 1, 100);
      continue;
    }
    if (w <= 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

namespace {

// Words wrapped greedily at `width` columns; a word wider than that is cut at it.
std::vector<std::string> WrapWords(const std::vector<std::string>& words, size_t width) {
  std::vector<std::string> lines;
  std::string line;
  for (const std::string& word : words) {
    if (!line.empty() && line.size() + 1 + word.size() <= width) {
      line += ' ';
      line += word;
      continue;
    }
    if (!line.empty()) lines.push_back(line);
    std::string_view rest = word;
    for (; rest.size() > width; rest.remove_prefix(width))
      lines.emplace_back(rest.substr(0, width));
    line = rest;
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

}  // namespace

std::vector<std::string> SmallTerminalNoticeLines(TermSize have, TermSize need) {
  auto size = [](TermSize s, std::string_view x) {
    return std::to_string(s.cols) + std::string(x) + std::to_string(s.rows);
  };
  const std::string need_text = size(need, " x "), have_text = size(have, " x ");
  // From the longest wording to the shortest; a size is one word, kept on one line.
  const std::vector<std::vector<std::string>> wordings = {
      {"Please", "make", "the", "terminal", "at", "least", need_text, "(it", "is",
       have_text + ")."},
      {"Needs", need_text, "(is", have_text + ")."},
      {size(need, "x"), std::string("(").append(size(have, "x")).append(")")},
  };
  const size_t width = have.cols > 0 ? static_cast<size_t>(have.cols) : SIZE_MAX;
  const size_t rows = have.rows > 0 ? static_cast<size_t>(have.rows) : SIZE_MAX;
  for (const auto& words : wordings) {
    const bool words_fit = std::all_of(words.begin(), words.end(),
                                       [width](const std::string& w) { return w.size() <= width; });
    if (!words_fit) continue;
    std::vector<std::string> lines = WrapWords(words, width);
    if (lines.size() <= rows) return lines;
  }
  // Narrower than a size, or too few rows: the shortest wording, cut to fit.
  std::vector<std::string> lines = WrapWords(wordings.back(), width);
  if (lines.size() > rows) lines.resize(rows);
  return lines;
}

std::string SmallTerminalNotice(TermSize have, TermSize need) {
  std::string s;
  s += seq::kSynchronizedOutput.set;
  AppendClearToDefault(s);
  int row = 1;
  for (const std::string& line : SmallTerminalNoticeLines(have, need)) {
    s += seq::kCsi;
    AppendInt(s, row++);
    s += ";1";
    s += seq::kCursorPositionFinal;
    s += line;
  }
  s += seq::kSynchronizedOutput.reset;
  return s;
}

size_t FormatRestore(char* out, size_t size, int final_row, int terminal_rows) {
  FixedOut s{out, size};
  // Every mode the set-up or a frame may have switched on, switched off again. Synchronized
  // output is not among them: a frame goes out whole (Tty::Write holds the handlers that
  // write back until it is done), so its end always follows its begin, and an end without
  // a begin is an error some terminals log.
  s.Add(seq::kSgrReset);
  s.Add(seq::kMouseSgr.reset);
  s.Add(seq::kMouseButtons.reset);
  s.Add(seq::kAutoWrap.set);
  s.Add(seq::kCursorVisible.set);
  // Column 1 of the final row where the terminal has it; a row below its last is reached
  // by line feeds from the last row, which scroll the terminal as far as needed.
  if (terminal_rows < 1) terminal_rows = 1;
  if (final_row < 1) final_row = 1;
  s.Add(seq::kCsi);
  s.AddInt(std::min(final_row, terminal_rows));
  s.Add(";1");
  s.Add(std::string_view(&seq::kCursorPositionFinal, 1));
  for (int row = terminal_rows; row < final_row && row < terminal_rows + 100; ++row) s.Add("\n");
  return s.used;
}

std::string RestoreString(int final_row, int terminal_rows) {
  char buf[256];
  return std::string(buf, FormatRestore(buf, sizeof buf, final_row, terminal_rows));
}

std::string SetupString(bool mouse) {
  // Wrap off: a glyph in the last column never scrolls the terminal.
  std::string s(seq::kAutoWrap.reset);
  if (mouse) {
    s += seq::kMouseButtons.set;
    s += seq::kMouseSgr.set;
  }
  return s;
}

namespace {

// The pipe the handlers write to, so that a wait in poll wakes for a signal that comes at any
// moment, also just before the poll.
void OpenNotePipe() {
  if (pipe(g_pipe) == 0) {
    for (int fd : g_pipe) {
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
      fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
  } else {
    g_pipe[0] = g_pipe[1] = -1;
  }
}

void CloseNotePipe() {
  for (int& fd : g_pipe) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
}

}  // namespace

Tty::Tty(int in_fd, int out_fd, Options options)
    : in_fd_(in_fd), out_fd_(out_fd), clock_(std::move(options.clock)) {
  g_interrupt = 0;
  g_resize = 0;
  g_resume = 0;
  struct termios t;
  const bool raw_input = isatty(in_fd) && tcgetattr(in_fd, &t) == 0;
  if (!options.take_terminal || !isatty(out_fd) || (!raw_input && isatty(in_fd))) {
    // Nothing to show on: SIGINT alone is taken, as the PC's Ctrl-Break.
    bare_ = true;
    OpenNotePipe();
    Install(SIGINT, OnNote, SA_RESTART, &g_old_note[0]);
    g_quit_noted = options.quit_is_interrupt;
    if (g_quit_noted) Install(SIGQUIT, OnNote, SA_RESTART, &g_old_quit);
    return;
  }
  raw_input_ = raw_input;
  if (raw_input) g_saved = t;
  g_have_saved = raw_input;
  g_active = true;
  g_in_fd = in_fd;
  g_out_fd = out_fd;
  const std::string setup = SetupString(options.mouse && raw_input);
  g_setup_len = std::min(setup.size(), sizeof g_setup);
  std::memcpy(g_setup, setup.data(), g_setup_len);
  g_final_row = options.screen_rows + 1;
  SetEndingBytes({});
  g_restored = 0;
  g_suspending = 0;
  OpenNotePipe();

  for (size_t i = 0; i < std::size(kEndSignals); ++i)
    Install(kEndSignals[i], OnEnd, SA_RESETHAND, &g_old_end[i]);
  for (size_t i = 0; i < std::size(kCrashSignals); ++i)
    Install(kCrashSignals[i], OnCrash, 0, &g_old_crash[i]);
  for (size_t i = 0; i < std::size(kNoteSignals); ++i)
    Install(kNoteSignals[i], OnNote, SA_RESTART, &g_old_note[i]);
  g_suspend_installed = options.suspend;
  if (options.suspend) {
    Install(SIGTSTP, OnSuspend, SA_RESTART, &g_old_suspend[0]);
    Install(SIGCONT, OnContinue, SA_RESTART, &g_old_suspend[1]);
  }

  // Raw input: every byte as typed, no echo, no signals from the keyboard (Ctrl-C and
  // Ctrl-\ arrive as bytes; the suspend character stops the program where it is asked
  // for), no flow control; output passed as it is.
  if (raw_input) {
    t.c_iflag &=
        ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    t.c_cflag |= CS8;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    if (options.suspend && options.suspend_key) KeepSuspendCharacter(g_saved, t);
    g_raw = t;
    if (tcsetattr(in_fd, TCSADRAIN, &t) != 0) {
      Restore();
      return;
    }
  }
  ok_ = true;
  Write(setup);
}

Tty::~Tty() { Restore(); }

void Tty::Restore() {
  if (restored_) return;
  restored_ = true;
  if (bare_) {
    sigaction(SIGINT, &g_old_note[0], nullptr);
    if (g_quit_noted) sigaction(SIGQUIT, &g_old_quit, nullptr);
    g_quit_noted = false;
    CloseNotePipe();
    return;
  }
  if (!g_active) return;
  // Block the handlers' signals while giving back, so none runs halfway.
  sigset_t all, old;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &old);
  RestoreFromHandler();
  for (size_t i = 0; i < std::size(kEndSignals); ++i)
    sigaction(kEndSignals[i], &g_old_end[i], nullptr);
  for (size_t i = 0; i < std::size(kCrashSignals); ++i)
    sigaction(kCrashSignals[i], &g_old_crash[i], nullptr);
  for (size_t i = 0; i < std::size(kNoteSignals); ++i)
    sigaction(kNoteSignals[i], &g_old_note[i], nullptr);
  if (g_suspend_installed) {
    for (size_t i = 0; i < std::size(kSuspendSignals); ++i)
      sigaction(kSuspendSignals[i], &g_old_suspend[i], nullptr);
    g_suspend_installed = false;
  }
  CloseNotePipe();
  g_have_saved = false;
  g_active = false;
  sigprocmask(SIG_SETMASK, &old, nullptr);
  SetEndingBytes({});
}

void Tty::SetFinalRow(int row) {
  if (ok_) g_final_row = row;
}

void Tty::SetEndingBytes(std::string_view bytes) {
  // Allocated here, where allocation is allowed; the handlers see either the old bytes
  // or the new, never a half of each.
  auto* fresh = bytes.empty() || !ok_ ? nullptr : new std::string(bytes);
  sigset_t all, old;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &old);
  std::string* previous = g_ending_owner;
  g_ending_owner = fresh;
  g_ending = fresh != nullptr ? fresh->data() : nullptr;
  g_ending_len = fresh != nullptr ? fresh->size() : 0;
  sigprocmask(SIG_SETMASK, &old, nullptr);
  delete previous;
}

uint64_t Tty::NowMs() const { return clock_ ? clock_() : MonotonicMs(); }

TerminalGeometry Tty::Geometry() const {
  if (!ok_) return {};
  TerminalGeometry g = GeometryOfTty(out_fd_);
  if (g.columns == 0 || g.rows == 0) g = GeometryOfTty(in_fd_);
  return g;
}

bool Tty::InForeground() const { return !ok_ || term::InForeground(out_fd_); }

void Tty::DiscardInput() {
  if (raw_input_) tcflush(in_fd_, TCIFLUSH);
}

bool Tty::Write(std::string_view bytes) {
  if (!ok_) return WriteAll(out_fd_, bytes);
  // The handlers that write to the terminal wait until this is out, so that their bytes
  // never land inside one of our sequences.
  sigset_t writers, old;
  sigemptyset(&writers);
  for (int sig : kEndSignals) sigaddset(&writers, sig);
  for (int sig : kSuspendSignals) sigaddset(&writers, sig);
  sigprocmask(SIG_BLOCK, &writers, &old);
  const bool ok = WriteAll(out_fd_, bytes);
  sigprocmask(SIG_SETMASK, &old, nullptr);
  return ok;
}

TerminalDevice::Wake Tty::Wait(std::optional<uint64_t> deadline_ms, size_t max_input,
                               std::string& input) {
  // The deadline on this device's clock is carried over to the monotonic one as the time that
  // remains.
  std::optional<uint64_t> until;
  if (deadline_ms) {
    const uint64_t now = NowMs();
    until = MonotonicMs() + (*deadline_ms > now ? *deadline_ms - now : 0);
  }
  // After the input's end only notes and the deadline can end a wait.
  if (ended_) max_input = 0;
  for (;;) {
    if (g_interrupt || g_resize || g_resume) return Wake::kNote;
    if (ended_ && !until) return Wake::kEnded;
    int timeout = -1;
    if (until) {
      const uint64_t now = MonotonicMs();
      const uint64_t left = *until > now ? *until - now : 0;
      timeout = left > 60000 ? 60000 : static_cast<int>(left);
    }
    // Without room for input only the signal pipe is watched (a negative descriptor is
    // skipped by poll).
    struct pollfd fds[2] = {{max_input > 0 ? in_fd_ : -1, POLLIN, 0}, {g_pipe[0], POLLIN, 0}};
    const int r = poll(fds, 2, timeout);
    if (r < 0) {
      if (errno == EINTR) continue;
      ended_ = true;
      return Wake::kEnded;
    }
    if (r == 0 && until && MonotonicMs() >= *until) return ended_ ? Wake::kEnded : Wake::kTimeout;
    if (r > 0 && (fds[1].revents & POLLIN)) {
      char drain[64];
      while (read(g_pipe[0], drain, sizeof drain) > 0) {
      }
    }
    if (r > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
      char buf[4096];
      const ssize_t got = read(in_fd_, buf, std::min(max_input, sizeof buf));
      if (got > 0) {
        input.append(buf, static_cast<size_t>(got));
        return Wake::kInput;
      }
      if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
        ended_ = true;
        return Wake::kEnded;
      }
    }
  }
}

namespace {

bool TakeFlag(volatile sig_atomic_t& flag) {
  if (!flag) return false;
  flag = 0;
  return true;
}

}  // namespace

DeviceNotes Tty::TakeNotes() {
  DeviceNotes notes;
  notes.interrupt = TakeFlag(g_interrupt);
  notes.resized = TakeFlag(g_resize);
  notes.resumed = TakeFlag(g_resume);
  return notes;
}

}  // namespace term
