#include "appform/host/tty_host.h"

#include <algorithm>
#include <cstdlib>

#include "appform/console/appform_pc.h"
#include "terminal/capabilities.h"
#include "terminal/picture_probe.h"
#include "terminal/program_terminal.h"

namespace appform {
namespace {

constexpr term::TermSize kScreen{kColumns, kRows};
// At the end, how long answers still owed to the probe are waited for, so none reaches
// the shell.
constexpr uint64_t kLateAnswerWaitMs = 200;

}  // namespace

TtyHost::TtyHost(Clock& clock, term::Runtime& runtime, term::RendererOptions rendering)
    : clock_(clock),
      runtime_(runtime),
      renderer_(kColumns, kRows, rendering),
      ending_renderer_(
          kColumns, kRows,
          term::RendererOptions{rendering.colours, rendering.synchronized_output,
                                term::PaletteKind::kNone, rendering.back_colour_erase}),
      frame_(kColumns * kRows) {}

bool TtyHost::LargeEnough() const {
  const term::TermSize s = runtime_.Size();
  return s.cols >= kScreen.cols && s.rows >= kScreen.rows;
}

void TtyHost::PrepareEnding(const term::CursorState& cursor) {
  ending_.clear();
  ending_renderer_.Invalidate();
  ending_renderer_.Frame(frame_, cursor, ending_);
  ending_ += term::PaletteRestore(renderer_.palette());
  runtime_.SetEndingBytes(ending_);
}

void TtyHost::Show(TextPc& pc, bool may_block) {
  if (gone_) return;
  // A background job's write could stop it, and the shell owns the screen meanwhile:
  // nothing is drawn, and all of it once the program is in the foreground again.
  if (!runtime_.InForeground()) {
    background_ = true;
    return;
  }
  if (background_) {
    background_ = false;
    renderer_.Invalidate();
  }
  if (!LargeEnough()) {
    if (!notice_shown_) {
      runtime_.Write(term::SmallTerminalNotice(runtime_.Size(), kScreen));
      notice_shown_ = true;
    }
    if (!may_block) return;
    // The program waits here; keys typed meanwhile still go to the buffer. Keys from a pipe
    // that has ended wait no more: no key can come, and the next wait for one ends the
    // program as Ctrl-Break.
    while (!LargeEnough() && !pc.break_request && !gone_ && !runtime_.input_ended()) {
      const term::TermSize before = runtime_.Size();
      Pump(pc, std::nullopt);
      const term::TermSize now = runtime_.Size();
      if (!LargeEnough() && (now.cols != before.cols || now.rows != before.rows))
        runtime_.Write(term::SmallTerminalNotice(now, kScreen));
    }
    if (!LargeEnough()) return;
  }
  if (notice_shown_) {
    notice_shown_ = false;
    renderer_.Invalidate();
  }

  // Bit 7 of the attribute is blink, so the background has three bits.
  const std::array<term::Rgb, 16> colour = pc.ScreenColours();
  auto cell = [&colour](uint8_t ch, uint8_t attr) {
    const auto fg = static_cast<uint8_t>(attr & 0x0F);
    const auto bg = static_cast<uint8_t>((attr >> 4) & 0x07);
    return term::RenderCell{ch, colour[fg], colour[bg], (attr & 0x80) != 0, fg, bg};
  };
  for (size_t i = 0; i < frame_.size(); ++i) frame_[i] = cell(pc.cells[i].ch, pc.cells[i].attr);
  renderer_.SetPalette(colour);
  // A cleared screen is one erase on the terminal too, which also wipes what a glyph
  // drew beyond its own cell.
  if (clears_known_ && pc.clears != clears_seen_) renderer_.Clear(cell(0x20, pc.cleared_attr));
  clears_seen_ = pc.clears;
  clears_known_ = true;
  const term::CursorState cursor{pc.cursor_col, pc.cursor_row, pc.CursorVisible()};
  out_.clear();
  renderer_.Frame(frame_, cursor, out_);
  if (bells_known_ && pc.bells != bells_seen_) out_ += '\a';
  bells_seen_ = pc.bells;
  bells_known_ = true;
  // The ending bytes follow the screen before it is sent: an ending at any moment finds
  // bytes that draw all of it.
  if (!out_.empty() && renderer_.palette() != term::PaletteKind::kNone) PrepareEnding(cursor);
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
        pc.PushKey(Keystroke{e.ch, e.scan});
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
    // In the background the wait looks again now and then whether it is back in front
    // (a `fg` sends SIGCONT, which wakes it at once).
    std::optional<uint64_t> until = deadline_ms;
    if (background_) {
      const uint64_t again = clock_.NowMs() + term::Runtime::kForegroundPollMs;
      if (!until || *until > again) until = again;
    }
    Pump(pc, until);
    // A resize shows the whole screen again at once (or the notice).
    if (!notice_shown_ && !LargeEnough())
      Show(pc, true);
    else
      Show(pc, false);
  }
}

void TtyHost::Present(TextPc& pc) { Show(pc, false); }

RunResult RunOnTerminal(std::string_view review_file, const TerminalRun& run) {
  std::optional<term::ProgramTerminal> tty;
  term::TerminalDevice* device = run.device;
  // The line input ignores Ctrl-Z: the terminal's suspend character suspends, as in every
  // full-screen program.
  if (device == nullptr)
    device = &tty.emplace(
        run.in_fd, run.out_fd,
        term::ProgramTerminal::Options{.screen_rows = kRows, .suspend = true, .suspend_key = true});
  term::Runtime runtime(*device);
  // Whether the terminal's palette can be set is asked once, in the foreground; keys typed
  // meanwhile are kept, answers that come late are dropped.
  const term::TerminalEnvironment env =
      run.env ? *run.env : term::EnvironmentOfProcess(run.in_fd, run.out_fd);
  term::ProbeAnswers answers;
  if (runtime.keys_from_terminal() && term::ProbeWanted(env))
    answers = runtime.ProbePalette(env, term::kProbeTimeout);
  const term::RendererOptions rendering =
      term::RenderingOf(term::DecideAbilities(env, answers, runtime.Geometry()));
  RuntimeClock clock(runtime);
  TtyHost host(clock, runtime, rendering);
  AppformPc appform(clock, host, run.stdout_sink);
  RunResult result;
  try {
    result = RunAppform(appform.pc, review_file);
  } catch (...) {
    // Whatever escapes the program still finds the terminal given back.
    runtime.Restore();
    throw;
  }
  // The ending bytes draw the final screen in direct colours and give the palette back.
  runtime.Finish(kLateAnswerWaitMs);
  return result;
}

}  // namespace appform
