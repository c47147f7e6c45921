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
#include <cstring>

namespace term {
namespace {

// State the signal handlers use: plain data, set up before the handlers are installed.
int g_out_fd = -1;
int g_in_fd = -1;
char g_restore[256];
size_t g_restore_len = 0;
struct termios g_saved;
bool g_have_saved = false;  // termios settings to give back
bool g_active = false;      // a Tty has set up the handlers and the restore string
int g_pipe[2] = {-1, -1};
volatile sig_atomic_t g_interrupt = 0;
volatile sig_atomic_t g_resize = 0;
volatile sig_atomic_t g_restored = 0;

constexpr int kEndSignals[] = {SIGTERM, SIGHUP, SIGQUIT};
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int kNoteSignals[] = {SIGINT, SIGWINCH};
struct sigaction g_old_end[3], g_old_crash[5], g_old_note[2];

void RestoreFromHandler() {
  if (g_restored) return;
  g_restored = 1;
  WriteAll(g_out_fd, std::string_view(g_restore, g_restore_len));
  if (g_have_saved) tcsetattr(g_in_fd, TCSADRAIN, &g_saved);
}

void Notify() {
  const int saved_errno = errno;
  const char b = 0;
  if (g_pipe[1] >= 0) (void)!write(g_pipe[1], &b, 1);
  errno = saved_errno;
}

void OnNote(int sig) {
  if (sig == SIGINT) g_interrupt = 1;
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

void Install(int sig, void (*fn)(int), int flags, struct sigaction* old) {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = fn;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = flags;
  sigaction(sig, &sa, old);
}

void AppendInt(std::string& s, int v) { s += std::to_string(v); }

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

std::string SmallTerminalNotice(TermSize have, TermSize need) {
  std::string s = "\x1b[?2026h\x1b[0m\x1b[H\x1b[2J";
  s += "Please make the terminal at least ";
  AppendInt(s, need.cols);
  s += " x ";
  AppendInt(s, need.rows);
  s += " (it is ";
  AppendInt(s, have.cols);
  s += " x ";
  AppendInt(s, have.rows);
  s += ").\x1b[?2026l";
  return s;
}

std::string RestoreString(int rows) {
  std::string s = "\x1b[?2026l\x1b[0m\x1b[?1006l\x1b[?1000l\x1b[?7h\x1b[?25h\x1b[";
  AppendInt(s, rows);
  // Column 1 of the last row of the screen, then a line feed: the next line is free,
  // scrolling the terminal if the screen fills it.
  s += "H\r\n";
  return s;
}

Tty::Tty(int in_fd, int out_fd, Options options) : in_fd_(in_fd), out_fd_(out_fd) {
  struct termios t;
  if (!isatty(out_fd)) return;
  const bool raw_input = isatty(in_fd) && tcgetattr(in_fd, &t) == 0;
  if (!raw_input && (isatty(in_fd) || !options.input_may_be_pipe)) return;
  if (raw_input) g_saved = t;
  g_have_saved = raw_input;
  g_active = true;
  g_in_fd = in_fd;
  g_out_fd = out_fd;
  const std::string restore = RestoreString(options.screen_rows);
  g_restore_len = std::min(restore.size(), sizeof g_restore);
  std::memcpy(g_restore, restore.data(), g_restore_len);
  g_restored = 0;
  g_interrupt = 0;
  g_resize = 0;
  if (pipe(g_pipe) == 0) {
    for (int fd : g_pipe) {
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
      fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
  } else {
    g_pipe[0] = g_pipe[1] = -1;
  }

  for (size_t i = 0; i < std::size(kEndSignals); ++i) Install(kEndSignals[i], OnEnd, SA_RESETHAND, &g_old_end[i]);
  for (size_t i = 0; i < std::size(kCrashSignals); ++i) Install(kCrashSignals[i], OnCrash, 0, &g_old_crash[i]);
  for (size_t i = 0; i < std::size(kNoteSignals); ++i) Install(kNoteSignals[i], OnNote, SA_RESTART, &g_old_note[i]);

  // Raw input: every byte as typed, no echo, no signals from the keyboard (Ctrl-C and
  // Ctrl-\ arrive as bytes), no flow control; output passed as it is.
  if (raw_input) {
    t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    t.c_cflag |= CS8;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    if (tcsetattr(in_fd, TCSADRAIN, &t) != 0) {
      Restore();
      return;
    }
  }
  ok_ = true;
  // Wrap off: a glyph in the last column never scrolls the terminal.
  std::string setup = "\x1b[?7l";
  if (options.mouse) setup += "\x1b[?1000h\x1b[?1006h";
  Write(setup);
}

Tty::~Tty() { Restore(); }

void Tty::Restore() {
  if (restored_ || !g_active) return;
  restored_ = true;
  // Block the handlers' signals while giving back, so none runs halfway.
  sigset_t all, old;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &old);
  RestoreFromHandler();
  for (size_t i = 0; i < std::size(kEndSignals); ++i) sigaction(kEndSignals[i], &g_old_end[i], nullptr);
  for (size_t i = 0; i < std::size(kCrashSignals); ++i) sigaction(kCrashSignals[i], &g_old_crash[i], nullptr);
  for (size_t i = 0; i < std::size(kNoteSignals); ++i) sigaction(kNoteSignals[i], &g_old_note[i], nullptr);
  for (int& fd : g_pipe) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
  g_have_saved = false;
  g_active = false;
  sigprocmask(SIG_SETMASK, &old, nullptr);
}

TermSize Tty::Size() const {
  struct winsize ws;
  if (ioctl(out_fd_, TIOCGWINSZ, &ws) != 0 && ioctl(in_fd_, TIOCGWINSZ, &ws) != 0) return {80, 25};
  if (ws.ws_col == 0 || ws.ws_row == 0) return {80, 25};
  return {ws.ws_col, ws.ws_row};
}

bool Tty::Write(std::string_view bytes) { return WriteAll(out_fd_, bytes); }

Tty::Wake Tty::Wait(std::optional<uint64_t> deadline_ms, std::string& input) {
  for (;;) {
    if (g_interrupt || g_resize) return Wake::kSignal;
    int timeout = -1;
    if (deadline_ms) {
      const uint64_t now = MonotonicMs();
      if (now >= *deadline_ms) return Wake::kTimeout;
      const uint64_t left = *deadline_ms - now;
      timeout = left > 60000 ? 60000 : static_cast<int>(left);
    }
    struct pollfd fds[2] = {{in_fd_, POLLIN, 0}, {g_pipe[0], POLLIN, 0}};
    const int r = poll(fds, g_pipe[0] >= 0 ? 2 : 1, timeout);
    if (r < 0) {
      if (errno == EINTR) continue;
      return Wake::kEof;
    }
    if (r > 0 && (fds[1].revents & POLLIN)) {
      char drain[64];
      while (read(g_pipe[0], drain, sizeof drain) > 0) {
      }
    }
    if (r > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
      char buf[4096];
      const ssize_t got = read(in_fd_, buf, sizeof buf);
      if (got > 0) {
        input.append(buf, static_cast<size_t>(got));
        return Wake::kInput;
      }
      if (got == 0 || (errno != EINTR && errno != EAGAIN)) return Wake::kEof;
    }
  }
}

bool Tty::TakeInterrupt() {
  if (!g_interrupt) return false;
  g_interrupt = 0;
  return true;
}

bool Tty::TakeResize() {
  if (!g_resize) return false;
  g_resize = 0;
  return true;
}

}  // namespace term
