#include "appform/tty_host.h"

#include <algorithm>
#include <cstdlib>

#include "appform/appform_pc.h"
#include "terminal/capabilities.h"

namespace appform {
namespace {

constexpr term::TermSize kScreen{kColumns, kRows};

}  // namespace

TtyHost::TtyHost(Clock& clock, term::Runtime& runtime, term::RendererOptions rendering)
    : clock_(clock),
      runtime_(runtime),
      renderer_(kColumns, kRows, rendering),
      frame_(kColumns * kRows) {}

bool TtyHost::LargeEnough() const {
  const term::TermSize s = runtime_.Size();
  return s.cols >= kScreen.cols && s.rows >= kScreen.rows;
}

void TtyHost::Show(TextPc& pc, bool may_block) {
  if (gone_) return;
  if (!LargeEnough()) {
    if (!notice_shown_) {
      runtime_.Write(term::SmallTerminalNotice(runtime_.Size(), kScreen));
      notice_shown_ = true;
    }
    if (!may_block) return;
    // The program waits here; keys typed meanwhile still go to the buffer.
    while (!LargeEnough() && !pc.break_request && !gone_) {
      Pump(pc, std::nullopt);
      if (!LargeEnough()) runtime_.Write(term::SmallTerminalNotice(runtime_.Size(), kScreen));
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
  if (!out_.empty() && !runtime_.Write(out_)) gone_ = true;
  // An ending from here on, by a signal too, leaves this screen where it stands.
  runtime_.SetFinalRow(FinalRow(pc));
}

void TtyHost::Pump(TextPc& pc, std::optional<uint64_t> deadline_ms) {
  // A terminal that takes no more output ends the program as Ctrl-Break does.
  if (gone_ && !pc.break_request) pc.RequestBreak();
  events_.clear();
  runtime_.Wait(deadline_ms, pc.key_buffer.size(), events_);
  for (const term::Event& e : events_) {
    switch (e.kind) {
      case term::Event::Kind::kKey:
        pc.PushKey(Keystroke{e.key.ch, e.key.scan});
        break;
      case term::Event::Kind::kBreak:
        pc.RequestBreak();
        break;
      case term::Event::Kind::kResized:
      case term::Event::Kind::kResumed:
        renderer_.Invalidate();
        notice_shown_ = false;
        break;
      case term::Event::Kind::kInputEnded:
        // From a terminal: it is gone, nothing more can be typed or shown. From a pipe or
        // a file: the next wait for a key finds the buffer empty and the PC takes that as
        // Ctrl-Break; keys read before stay in the buffer.
        if (runtime_.keys_from_terminal()) {
          gone_ = true;
          if (!pc.break_request) pc.RequestBreak();
        }
        break;
      case term::Event::Kind::kMouse:
      case term::Event::Kind::kAnswered:
        break;
    }
  }
}

void TtyHost::Wait(TextPc& pc, std::optional<uint64_t> deadline_ms) {
  Show(pc, true);
  for (;;) {
    if (deadline_ms) {
      if (clock_.NowMs() >= *deadline_ms) return;
    } else if (pc.KeyAvailable() || pc.break_request || runtime_.input_ended()) {
      return;
    }
    Pump(pc, deadline_ms);
    // A resize shows the whole screen again at once (or the notice).
    if (!notice_shown_ && !LargeEnough())
      Show(pc, true);
    else
      Show(pc, false);
  }
}

void TtyHost::Present(TextPc& pc) { Show(pc, false); }

int RunOnTerminal(std::string_view command_tail, const TerminalRun& run) {
  term::Runtime runtime(run.in_fd, run.out_fd, term::Runtime::Options{.screen_rows = kRows});
  RuntimeClock clock(runtime);
  TtyHost host(clock, runtime, term::RendererOptionsOfProcess(run.in_fd, run.out_fd));
  AppformPc appform(clock, host, run.stdout_sink);
  int code = 0;
  try {
    code = appform.Run(command_tail);
  } catch (...) {
    // Whatever escapes the program still finds the terminal given back.
    runtime.Restore();
    throw;
  }
  runtime.Finish(0);
  return code;
}

}  // namespace appform
