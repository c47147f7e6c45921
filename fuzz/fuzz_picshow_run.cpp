// The whole of picshow on a scripted terminal: a pseudo-terminal whose far side this
// target plays. The input gives the terminal (its kind and window size), its answers to the
// two rounds of the probe and the bytes typed (keys and mouse reports). Checked: the run
// ends; everything written is made of well-formed sequences, printable text and UTF-8, and
// no typed byte comes back raw; raw mode, mouse reporting and the cursor are given back.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <future>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "picshow/display/run.h"
#include "picshow/program_flow.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

struct Script {
  int kind = 0;  // the terminal (low bits); bit 7: the window is resized after the typing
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
  s.kind = byte();
  s.size.ws_col = word();
  s.size.ws_row = word();
  s.size.ws_xpixel = word();
  s.size.ws_ypixel = word();
  if (s.kind & 0x80) {
    s.resized.ws_col = word();
    s.resized.ws_row = word();
    s.resized.ws_xpixel = word();
    s.resized.ws_ypixel = word();
  }
  for (std::string& a : s.answers) {
    const size_t n = byte();
    while (a.size() < n && at < size) a += static_cast<char>(data[at++]);
  }
  s.typed.assign(reinterpret_cast<const char*>(data) + at, size - at);
  return s;
}

// The one place that knows how picshow is started on a terminal.
int RunPicshowOn(int slave, int kind) {
  picshow::TerminalRun run;
  run.in_fd = slave;
  run.out_fd = slave;
  run.env.input_is_tty = true;
  run.env.output_is_tty = true;
  run.probe_timeout = milliseconds(30);
  switch ((kind & 0x7F) % 5) {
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

// Whether out is made only of what the renderer and the encoders write: printable ASCII,
// UTF-8, CR, LF, BS, and escape sequences (CSI, DCS/APC/OSC strings with printable
// contents, two- and three-byte escapes). Gives the offset of the first byte that is not,
// or npos.
size_t BadByte(std::string_view out) {
  size_t i = 0;
  auto at = [&](size_t k) -> uint8_t { return k < out.size() ? static_cast<uint8_t>(out[k]) : 0; };
  while (i < out.size()) {
    const size_t start = i;
    const uint8_t b = at(i);
    if (b == 0x1B) {
      const uint8_t k = at(i + 1);
      if (k == '[') {
        i += 2;
        while (at(i) >= 0x30 && at(i) <= 0x3F) ++i;
        while (at(i) >= 0x20 && at(i) <= 0x2F) ++i;
        if (at(i) < 0x40 || at(i) > 0x7E) return start;
        ++i;
      } else if (k == 'P' || k == '_' || k == ']') {
        i += 2;
        while (true) {
          if (i >= out.size()) return start;
          if (at(i) == 0x1B) {
            if (at(i + 1) != '\\') return start;
            i += 2;
            break;
          }
          if (k == ']' && at(i) == 0x07) {
            ++i;
            break;
          }
          if (at(i) < 0x20 || at(i) > 0x7E) return start;
          ++i;
        }
      } else {
        i += 1;
        while (at(i) >= 0x20 && at(i) <= 0x2F) ++i;
        if (at(i) < 0x30 || at(i) > 0x7E) return start;
        ++i;
      }
    } else if (b == '\r' || b == '\n' || b == '\b' || (b >= 0x20 && b <= 0x7E)) {
      ++i;
    } else if (b >= 0xC2 && b <= 0xF4) {
      const int n = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : 1;
      for (int k = 1; k <= n; ++k) {
        if ((at(i + k) & 0xC0) != 0x80) return start;
      }
      i += 1 + n;
    } else {
      return start;
    }
  }
  return std::string_view::npos;
}

// The last of `on` comes before the last of `off` (or `on` never came).
bool TurnedOff(std::string_view out, std::string_view on, std::string_view off) {
  const size_t set = out.rfind(on);
  if (set == std::string_view::npos) return true;
  const size_t reset = out.rfind(off);
  return reset != std::string_view::npos && reset > set;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Script script = ParseScript(data, size);
  int master = -1, slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, &script.size) != 0) abort();
  termios before{};
  tcgetattr(slave, &before);

  // The terminal's side: everything written is collected; the probe's fences (DA1) are
  // answered as they come; the keys go in once the program has started.
  std::string out;
  std::atomic<bool> done{false};
  std::atomic<bool> hung_up{false};
  std::thread terminal([&] {
    const auto start = Clock::now();
    int fences = 0;
    bool typed = false;
    auto next_enter = start + milliseconds(300);
    auto last_output = start;
    size_t scanned = 0, fences_seen = 0;
    char buf[65536];
    while (!done) {
      pollfd p{master, POLLIN, 0};
      if (poll(&p, 1, 5) > 0) {
        const ssize_t n = read(master, buf, sizeof buf);
        if (n > 0) {
          out.append(buf, static_cast<size_t>(n));
          last_output = Clock::now();
        }
      }
      for (size_t found; (found = out.find("\x1b[c", scanned)) != std::string::npos;) {
        ++fences_seen;
        scanned = found + 3;
      }
      if (out.size() > scanned + 2) scanned = out.size() - 2;
      // The first round gets the first answers, every later one (the second round, the
      // query after a resize) the second.
      while (static_cast<size_t>(fences) < fences_seen) {
        const std::string& a = script.answers[fences++ == 0 ? 0 : 1];
        if (!a.empty() && write(master, a.data(), a.size()) < 0) {
        }
      }
      const auto now = Clock::now();
      if (!typed && now - start > milliseconds(40)) {
        typed = true;
        for (size_t at = 0; at < script.typed.size();) {
          const ssize_t n = write(master, script.typed.data() + at, script.typed.size() - at);
          if (n <= 0) break;
          at += static_cast<size_t>(n);
        }
        // The new size as a terminal sets it; the kernel signals only a controlling
        // terminal's process group, so the signal is sent here.
        if ((script.kind & 0x80) != 0 && ioctl(master, TIOCSWINSZ, &script.resized) == 0)
          kill(getpid(), SIGWINCH);
      }
      // Then Enter now and again until the program ends; a program that has written nothing
      // for seconds of that is hung up on (and fails the check of the terminal's modes).
      if (typed && now > next_enter && !hung_up) {
        if (write(master, "\r", 1) < 0) {
        }
        next_enter = now + milliseconds(200);
      }
      if (!hung_up && now - start > std::chrono::seconds(3) &&
          now - last_output > std::chrono::seconds(3)) {
        hung_up = true;
        close(master);
        master = -1;
      }
      if (master < 0) std::this_thread::sleep_for(milliseconds(5));
    }
    // What is still on its way.
    while (master >= 0) {
      pollfd p{master, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) break;
      const ssize_t n = read(master, buf, sizeof buf);
      if (n <= 0) break;
      out.append(buf, static_cast<size_t>(n));
    }
  });

  auto program = std::async(std::launch::async, [&] { return RunPicshowOn(slave, script.kind); });
  if (program.wait_for(std::chrono::seconds(20)) != std::future_status::ready) abort();  // hung
  const int code = program.get();
  termios after{};
  tcgetattr(slave, &after);
  done = true;
  terminal.join();
  if (master >= 0) close(master);
  close(slave);

  (void)code;
  if (hung_up) {
    fprintf(stderr, "picshow did not end: no output and no end for 3 s of Enter keys\n");
    abort();
  }
  // ZZQM_FUZZ_SHOW=1 prints what the program wrote, to look at a finding.
  const size_t bad = BadByte(out);
  if (getenv("ZZQM_FUZZ_SHOW") != nullptr) {
    fwrite(out.data(), 1, out.size(), stderr);
    if (bad != std::string_view::npos) fprintf(stderr, "\nnot well formed at byte %zu\n", bad);
  }
  if (after.c_lflag != before.c_lflag || after.c_iflag != before.c_iflag ||
      after.c_oflag != before.c_oflag)
    abort();
  if (bad != std::string_view::npos) abort();
  if (!TurnedOff(out, "\x1b[?1000h", "\x1b[?1000l") ||
      !TurnedOff(out, "\x1b[?1006h", "\x1b[?1006l") || !TurnedOff(out, "\x1b[?25l", "\x1b[?25h"))
    abort();
  // Typed bytes that hold a control byte other than ESC or a non-ASCII byte never come back
  // as they were. (ESC with printable bytes may match picshow's own sequences, such as the
  // cursor's mode or a query; every ESC written must start a well-formed sequence anyway.)
  const std::string& t = script.typed;
  for (size_t i = 0; i + 6 <= t.size(); i += 6) {
    const std::string_view piece(t.data() + i, 6);
    bool special = false;
    for (char c : piece) {
      const auto b = static_cast<uint8_t>(c);
      special |= (b < 0x20 && b != 0x1B) || b >= 0x7F;
    }
    if (special && out.find(piece) != std::string::npos) abort();
  }
  return 0;
}
