#include "appform/tty_host.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "appform/appform_pc.h"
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

  // Bit 7 of the attribute is blink, so the background has three bits.
  const std::array<term::Rgb, 16> colour = pc.ScreenColours();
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
  // An ending from here on, by a signal too, leaves this screen where it stands.
  tty_.SetFinalRow(FinalRow(pc));
}

std::optional<uint64_t> TtyHost::TtyDeadline(std::optional<uint64_t> deadline_ms) const {
  if (!deadline_ms) return std::nullopt;
  // The PC's clock and the terminal's may differ: the deadline is carried over as the
  // time that remains.
  const uint64_t now = clock_.NowMs();
  return term::MonotonicMs() + (*deadline_ms > now ? *deadline_ms - now : 0);
}

void TtyHost::TakeSignals(TextPc& pc) {
  if (tty_.TakeInterrupt()) pc.RequestBreak();
  const bool resumed = tty_.TakeResume();
  if (tty_.TakeResize() || resumed) {
    renderer_.Invalidate();
    notice_shown_ = false;
  }
}

void TtyHost::Pump(TextPc& pc, std::optional<uint64_t> deadline_ms) {
  std::string input;
  if (gone_) {
    // The terminal is gone: nothing more can be typed or shown; a wait for time still
    // takes its time.
    if (!pc.break_request) pc.RequestBreak();
    if (deadline_ms) tty_.Wait(TtyDeadline(deadline_ms), input, 0);
    return;
  }
  if (keys_ == Keys::kBytes) {
    // Bytes are taken only while there is room for their keys; the rest wait in the pipe.
    const size_t room = input_done_ ? 0 : ByteKeys::Room(pc);
    const term::Tty::Wake wake = tty_.Wait(TtyDeadline(deadline_ms), input, room);
    byte_keys_.Push(pc, input);
    // When the bytes have run out, the next wait for a key finds the buffer empty and
    // the PC takes that as Ctrl-Break. Keys read before stay in the buffer.
    if (wake == term::Tty::Wake::kEof) input_done_ = true;
    TakeSignals(pc);
    return;
  }
  std::optional<uint64_t> until = deadline_ms;
  if (auto esc = decoder_.Deadline()) until = until ? std::min(*until, *esc) : *esc;

  const term::Tty::Wake wake = tty_.Wait(TtyDeadline(until), input);
  events_.clear();
  if (!input.empty()) {
    decoder_.Feed(input, clock_.NowMs(), events_);
  } else {
    decoder_.Tick(clock_.NowMs(), events_);
  }
  for (const term::KeyEvent& e : events_) {
    if (e.kind == term::KeyEvent::Kind::kKey) pc.PushKey(Keystroke{e.ch, e.scan});
    if (e.kind == term::KeyEvent::Kind::kBreak) pc.RequestBreak();
  }
  TakeSignals(pc);
  if (wake == term::Tty::Wake::kEof) {
    // The terminal is gone: nothing more can be typed or shown.
    gone_ = true;
    if (!pc.break_request) pc.RequestBreak();
  }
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

int RunOnTerminal(std::string_view command_tail, const TerminalSetup& setup) {
  const TtyHost::Keys keys = isatty(setup.in_fd) ? TtyHost::Keys::kTerminal : TtyHost::Keys::kBytes;
  term::Tty tty(setup.in_fd, setup.out_fd,
                term::Tty::Options{.mouse = false, .screen_rows = kRows, .input_may_be_pipe = true, .suspend = true});
  SteadyClock clock;
  TtyHost host(clock, tty, term::RendererOptionsOfProcess(setup.in_fd, setup.out_fd), keys);
  AppformPc appform(clock, host, setup.stdout_sink);
  int code = 0;
  try {
    code = appform.Run(command_tail);
  } catch (...) {
    // Whatever escapes the program still finds the terminal given back.
    tty.Restore();
    throw;
  }
  tty.Restore();
  return code;
}

}  // namespace appform
