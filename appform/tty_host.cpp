#include "appform/tty_host.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "appform/console/ansi_driver.h"
#include "appform/program_flow.h"
#include "appform/stdin_host.h"
#include "terminal/capabilities.h"

namespace appform {
namespace {

constexpr term::TermSize kScreen{kColumns, kRows};

}  // namespace

TtyHost::TtyHost(Clock& clock, term::Tty& tty, term::RendererOptions rendering, Keys keys)
    : clock_(clock), tty_(tty), keys_(keys), renderer_(kColumns, kRows, rendering), frame_(kColumns * kRows) {}

bool TtyHost::LargeEnough() const {
  const term::TermSize s = tty_.Size();
  return s.cols >= kScreen.cols && s.rows >= kScreen.rows;
}

void TtyHost::Show(TextPc& pc, bool may_block) {
  if (gone_) return;
  if (!LargeEnough()) {
    if (!notice_shown_) {
      tty_.Write(term::SmallTerminalNotice(tty_.Size(), kScreen));
      notice_shown_ = true;
    }
    if (!may_block) return;
    // The program waits here; keys typed meanwhile still go to the buffer.
    while (!LargeEnough() && !pc.break_request && !gone_) {
      Pump(pc, std::nullopt);
      if (!LargeEnough()) tty_.Write(term::SmallTerminalNotice(tty_.Size(), kScreen));
    }
    if (!LargeEnough()) return;
  }
  if (notice_shown_) {
    notice_shown_ = false;
    renderer_.Invalidate();
  }

  // Each cell's colour goes through the attribute controller's palette to a DAC entry,
  // whose 6-bit components the screen shows. Bit 7 of the attribute is blink, so the
  // background has three bits.
  std::array<term::Rgb, 16> colour;
  for (size_t i = 0; i < colour.size(); ++i) {
    const auto e = pc.DacEntry(static_cast<uint8_t>(pc.attribute_palette[i] & 0x3F));
    colour[i] = {term::Dac6To8(e[0]), term::Dac6To8(e[1]), term::Dac6To8(e[2])};
  }
  for (size_t i = 0; i < frame_.size(); ++i) {
    const Cell c = pc.cells[i];
    frame_[i] = {c.ch, colour[c.attr & 0x0F], colour[(c.attr >> 4) & 0x07], (c.attr & 0x80) != 0};
  }
  const term::CursorState cursor{pc.cursor_col, pc.cursor_row, pc.CursorVisible()};
  out_.clear();
  renderer_.Frame(frame_, cursor, out_);
  if (bells_known_ && pc.bells != bells_seen_) out_ += '\a';
  bells_seen_ = pc.bells;
  bells_known_ = true;
  if (!out_.empty() && !tty_.Write(out_)) gone_ = true;
}

void TtyHost::Pump(TextPc& pc, std::optional<uint64_t> deadline_ms) {
  // The PC's clock and the terminal's are both monotonic milliseconds, perhaps from
  // different origins: the deadline is carried over as a remaining time.
  std::optional<uint64_t> until;
  const uint64_t tty_now = term::MonotonicMs();
  if (deadline_ms) {
    const uint64_t now = clock_.NowMs();
    until = tty_now + (*deadline_ms > now ? *deadline_ms - now : 0);
  }
  if (gone_) {
    // The terminal is gone: nothing more can be typed or shown; a wait for time still
    // takes its time.
    if (!pc.break_request) pc.RequestBreak();
    if (until) Sleep(until);
    return;
  }
  if (keys_ == Keys::kBytes) {
    if (input_done_) {
      Sleep(until);
    } else {
      std::string input;
      const term::Tty::Wake wake = tty_.Wait(until, input);
      for (char c : input) pc.PushKey(StdinHost::KeyForByte(static_cast<uint8_t>(c)));
      // When the bytes have run out, the next wait for a key finds the buffer empty and
      // the PC takes that as Ctrl-Break. Keys read before stay in the buffer.
      if (wake == term::Tty::Wake::kEof) input_done_ = true;
    }
    if (tty_.TakeInterrupt()) pc.RequestBreak();
    if (tty_.TakeResize()) renderer_.Invalidate();
    return;
  }
  if (auto esc = decoder_.Deadline()) until = until ? std::min(*until, *esc) : *esc;

  std::string input;
  const term::Tty::Wake wake = tty_.Wait(until, input);
  events_.clear();
  if (!input.empty()) {
    decoder_.Feed(input, term::MonotonicMs(), events_);
  } else {
    decoder_.Tick(term::MonotonicMs(), events_);
  }
  for (const term::KeyEvent& e : events_) {
    if (e.kind == term::KeyEvent::Kind::kKey) pc.PushKey(Keystroke{e.ch, e.scan});
    if (e.kind == term::KeyEvent::Kind::kBreak) pc.RequestBreak();
  }
  if (tty_.TakeInterrupt()) pc.RequestBreak();
  if (tty_.TakeResize()) renderer_.Invalidate();
  if (wake == term::Tty::Wake::kEof) {
    // The terminal is gone: nothing more can be typed or shown.
    gone_ = true;
    if (!pc.break_request) pc.RequestBreak();
  }
}

void TtyHost::Sleep(std::optional<uint64_t> until_tty_ms) {
  // Blocks until a signal arrives or the deadline passes; without a deadline it looks
  // again every half second, so a signal that came just before the poll is not missed
  // for long.
  int timeout = 500;
  if (until_tty_ms) {
    const uint64_t now = term::MonotonicMs();
    timeout = *until_tty_ms > now ? static_cast<int>(std::min<uint64_t>(*until_tty_ms - now, 60000)) : 0;
  }
  if (timeout > 0) poll(nullptr, 0, timeout);
}

void TtyHost::Wait(TextPc& pc, std::optional<uint64_t> deadline_ms) {
  Show(pc, true);
  for (;;) {
    if (deadline_ms) {
      if (clock_.NowMs() >= *deadline_ms) return;
    } else if (pc.KeyAvailable() || pc.break_request || input_done_) {
      return;
    }
    Pump(pc, deadline_ms);
    if (gone_ && !deadline_ms) return;
    // A resize shows the whole screen again at once (or the notice).
    if (!notice_shown_ && !LargeEnough()) Show(pc, true);
    else Show(pc, false);
  }
}

void TtyHost::Present(TextPc& pc) { Show(pc, false); }

void TtyHost::WriteToConsole(TextPc& pc, const std::string& text) {
  if (pc.con_device) pc.con_device(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

int RunOnTerminal(std::string_view command_tail) {
  const TtyHost::Keys keys = isatty(STDIN_FILENO) ? TtyHost::Keys::kTerminal : TtyHost::Keys::kBytes;
  term::Tty tty(STDIN_FILENO, STDOUT_FILENO, term::Tty::Options{false, kRows, true});
  SteadyClock clock;
  TtyHost host(clock, tty, term::RendererOptionsOfProcess(STDIN_FILENO, STDOUT_FILENO), keys);
  TextPc pc(clock, host);
  // DOS's console device "con" with its ANSI driver, as the screens expect it.
  AnsiDriver ansi(pc);
  ansi.Install();
  pc.stdout_sink = [&pc](const std::string& text) { TtyHost::WriteToConsole(pc, text); };
  int code = 0;
  try {
    code = RunAppform(pc, command_tail);
  } catch (...) {
    // Whatever escapes the program still finds the terminal given back.
    tty.Restore();
    throw;
  }
  tty.Restore();
  return code;
}

}  // namespace appform
