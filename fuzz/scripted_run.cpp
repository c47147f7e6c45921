/*
 * Turns a flat run of input bytes into a simulated terminal session and judges what a program
 * wrote to it. One Reader is passed along, so each draw moves the point where the next begins and
 * the order of calls decides what the bytes mean. ScriptEvents queues keys, resizes and signals at
 * times that never go back, and returns the typed bytes that TerminalLeftWell later looks for in
 * the output. AnsweringTerminal stands between the program and the scripted terminal, queueing
 * probe answers as queries are written.
 */
#include "fuzz/scripted_run.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/terminal_output.h"
#include "terminal/picture_probe.h"

namespace fuzz {

std::string Reader::Bytes(size_t n) {
  // Cutting n to what is left keeps at_ from passing size_, so this subtraction cannot wrap: with
  // 3 bytes left, Bytes(10) returns 3 and more() turns false.
  n = std::min(n, size_ - at_);
  std::string s(reinterpret_cast<const char*>(data_) + at_, n);
  at_ += n;
  return s;
}

std::string_view Reader::Rest() const {
  return {reinterpret_cast<const char*>(data_) + at_, size_ - at_};
}

term::TerminalGeometry Window(Reader& in) {
  term::TerminalGeometry g;
  // The remainders give 0 to 160 columns and 0 to 64 rows, so a window without cells can come up;
  // a word of 161 gives 0 columns.
  g.columns = static_cast<int>(in.Word() % (2 * 80 + 1));
  g.rows = static_cast<int>(in.Word() % (2 * 25 + 15));
  g.pixel_width = static_cast<int>(in.Word());
  g.pixel_height = static_cast<int>(in.Word());
  return g;
}

term::TerminalEnvironment EnvironmentOf(unsigned kind) {
  term::TerminalEnvironment env;
  env.input_is_tty = true;
  env.output_is_tty = true;
  switch (kind % 5) {
    case 0:
      env.term = "xterm-256color";
      env.terminfo_colours = 256;
      env.colorterm = "truecolor";
      break;
    case 1:
      env.term = "xterm";
      env.terminfo_colours = 8;
      break;
    case 2:
      env.term = "xterm-kitty";
      env.terminfo_colours = 256;
      env.term_program = "kitty";
      break;
    case 3:
      env.term = "linux";
      env.terminfo_colours = 8;
      break;
    default:
      env.term = "tmux-256color";
      env.terminfo_colours = 256;
      env.multiplexer = true;
      break;
  }
  return env;
}

Script ScriptEvents(Reader& in, term::ScriptedTerminal& terminal, int enters) {
  Script script;
  uint64_t now = 0;
  while (in.more()) {
    const unsigned event = in.Byte();
    // For example 0x1B is event 3 after 3 * 3 = 9 ms; the longest step is 31 * 31 = 961 ms, and
    // high bits of zero put the event at the same time as the one before.
    now += (event >> 3) * (event >> 3);
    switch (event & 7) {
      case 3:
        script.windows.push_back(Window(in));
        terminal.ResizeAt(now, script.windows.back());
        break;
      case 4:
        terminal.InterruptAt(now);
        break;
      case 5:
        terminal.ResumeAt(now);
        break;
      case 6:
      case 7:
        terminal.ForegroundAt(now, (event & 7) == 7);
        break;
      default:
        // A length of 0, which is also what an input ending here reads as, still records an empty
        // keys event.
        script.typed.push_back(in.Bytes(in.Byte()));
        terminal.InputAt(now, script.typed.back());
        break;
    }
  }
  // The last event 6 may have left the process in the background; the closing Enter keys are to
  // reach it in the foreground.
  terminal.ForegroundAt(now, true);
  for (int i = 1; i <= enters; ++i) terminal.InputAt(now + 1000u * static_cast<unsigned>(i), "\r");
  return script;
}

namespace {

// The terminal's own DA1 answer (a VT220 with colour), after answers that hold none.
constexpr std::string_view kFenceAnswer = "\x1b[?62;22c";
constexpr std::string_view kDa1Query = "\x1b[c";

}  // namespace

AnsweringTerminal::AnsweringTerminal(term::ScriptedTerminal& terminal, std::string_view first,
                                     std::string_view later)
    : t_(terminal), answers_{std::string(first), std::string(later)} {
  for (std::string& a : answers_)
    if (term::ParseProbeAnswers(a).fences == 0) a += kFenceAnswer;
}

term::TerminalDevice::Wake AnsweringTerminal::Wait(std::optional<uint64_t> deadline_ms,
                                                   size_t max_input, std::string& input) {
  const Wake wake = t_.Wait(deadline_ms, max_input, input);
  if (wake == Wake::kEnded && running) ended_while_running = true;
  return wake;
}

bool AnsweringTerminal::Write(std::string_view bytes) {
  const bool ok = t_.Write(bytes);
  // Each query in the write queues its own answer, due at the current time, even when the write
  // itself failed. rounds_ carries over from write to write, so only the very first query gets
  // answers_[0]. A query has to lie whole within one write to be found.
  for (size_t at = 0; (at = Find(bytes, kDa1Query, at)) != std::string_view::npos;
       at += kDa1Query.size())
    t_.InputAt(t_.NowMs(), answers_[rounds_++ == 0 ? 0 : 1]);
  return ok;
}

bool TerminalLeftWell(std::string_view out, const std::vector<std::string>& typed,
                      bool text_shown) {
  const size_t bad = BadByte(out, text_shown);
  if (getenv("ZZQM_FUZZ_SHOW") != nullptr) {
    fwrite(out.data(), 1, out.size(), stderr);
    if (bad != std::string_view::npos) fprintf(stderr, "\nnot well formed at byte %zu\n", bad);
  }
  auto fail = [](const char* why) {
    fprintf(stderr, "%s\n", why);
    return false;
  };
  if (bad != std::string_view::npos) return fail("not well formed");
  if (!TurnedOff(out, "\x1b[?1000h", "\x1b[?1000l") ||
      !TurnedOff(out, "\x1b[?1006h", "\x1b[?1006l"))
    return fail("mouse reporting left on");
  if (!TurnedOff(out, "\x1b[?25l", "\x1b[?25h")) return fail("cursor left hidden");
  // Each entry set by OSC 4 is given back by OSC 104, those of the Linux console by its
  // palette reset. (The sequences hold ESC, which no typed text shown brings.)
  for (int n = 0; n < 16; ++n) {
    const std::string entry = std::to_string(n);
    // The text after the number keeps entries apart: the search for entry 1 ends in "1;rgb:" and
    // so does not match a setting of entry 12.
    if (!TurnedOff(out, "\x1b]4;" + entry + ";rgb:", "\x1b]104;" + entry + "\x1b\\"))
      return fail("palette not given back");
  }
  if (!TurnedOff(out, "\x1b]P", "\x1b]R")) return fail("palette not given back");
  for (const std::string& keys : typed)
    if (EchoesTyped(out, keys, text_shown)) return fail("typed bytes written back raw");
  return true;
}

}  // namespace fuzz
