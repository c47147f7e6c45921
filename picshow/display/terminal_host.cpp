#include "picshow/display/terminal_host.h"

namespace picshow {

TerminalHost::TerminalHost(term::Runtime& runtime, const term::TerminalAbilities& abilities,
                           const DisplayArea& area)
    : runtime_(runtime), abilities_(abilities), presenter_(abilities, area) {}

void TerminalHost::Show(SvgaPc& pc) {
  const std::string bytes = presenter_.Present(pc);
  if (bytes.empty()) return;
  // Whatever ends the program from now on (a signal too, even one that comes while the
  // picture goes out) or stops it leaves the screen as the return to text mode does: the
  // picture removed, the screen clear.
  runtime_.SetEndingBytes(presenter_.RemovalBytes());
  runtime_.Write(bytes);
}

void TerminalHost::Take(const std::vector<term::Event>& events) {
  for (const term::Event& e : events) {
    switch (e.kind) {
      case term::Event::Kind::kResized:
        ApplyResize();
        break;
      // Back from a stop: the terminal may show anything now, at any size; the picture is
      // fitted and sent again.
      case term::Event::Kind::kResumed:
        ApplyResize();
        break;
      case term::Event::Kind::kAnswered:
        FinishResize();
        break;
      case term::Event::Kind::kKey:
      case term::Event::Kind::kMouse:
      case term::Event::Kind::kBreak:
        queue_.push_back(e);
        break;
      // The program ends once it has had every key that came before (Idle).
      case term::Event::Kind::kInputEnded:
        break;
    }
  }
}

bool TerminalHost::Hand(SvgaPc& pc, bool one_mouse_change) {
  bool any = false;
  while (!queue_.empty()) {
    const term::Event e = queue_.front();
    queue_.pop_front();
    any = true;
    switch (e.kind) {
      case term::Event::Kind::kKey:
        pc.PushKey(e.ch, e.scan);
        break;
      case term::Event::Kind::kBreak:
        // Ctrl-Break: the BIOS puts a keystroke of two zero bytes in the buffer. The
        // program's poll takes that for no key, so it would never end on it: the terminal's
        // Ctrl-Break ends the run as the end of its input does, leaving the screen as a key
        // would.
        pc.PushKey(0, 0);
        queue_.clear();
        throw ProgramExit{0};
      case term::Event::Kind::kMouse: {
        const auto [x, y] = presenter_.CellToDisplay(e.col, e.row);
        const bool changed = (e.buttons & 7) != buttons_;
        buttons_ = e.buttons & 7;
        pc.SetMouse(buttons_, x, y);
        if (changed && one_mouse_change) return true;
        break;
      }
      case term::Event::Kind::kResized:
      case term::Event::Kind::kResumed:
      case term::Event::Kind::kAnswered:
      case term::Event::Kind::kInputEnded:
        break;
    }
  }
  return any;
}

void TerminalHost::ApplyResize() {
  abilities_ = term::Resized(abilities_, runtime_.Geometry());
  if (abilities_.protocol == term::PictureProtocol::kSixel && runtime_.keys_from_terminal() &&
      presenter_.showing()) {
    // A sixel terminal's largest picture follows its window (up to a limit of its own): it
    // is asked again, and the picture waits for the answer a little while.
    runtime_.Write(term::SixelAreaQuery());
    runtime_.ExpectAnswer(kResizeSettleMs);
    limit_asked_ = true;
    return;
  }
  presenter_.Resize(abilities_);
}

void TerminalHost::FinishResize() {
  if (!limit_asked_) return;
  limit_asked_ = false;
  const term::PixelSize limit = runtime_.sixel_area();
  if (limit.width > 0 && limit.height > 0) abilities_.picture_limit = limit;
  presenter_.Resize(abilities_);
}

void TerminalHost::Deliver(SvgaPc& pc) {
  // Everything typed so far, still waiting in the tty included.
  for (;;) {
    events_.clear();
    runtime_.Poll(pc.KeysWaiting() + queue_.size(), events_);
    Take(events_);
    if (events_.empty()) break;
  }
  Hand(pc, false);
}

void TerminalHost::Idle(SvgaPc& pc) {
  Show(pc);
  if (Hand(pc, true)) return;
  events_.clear();
  runtime_.Wait(std::nullopt, pc.KeysWaiting() + queue_.size(), events_);
  Take(events_);
  if (runtime_.input_ended() && queue_.empty()) throw ProgramExit{0};
  Hand(pc, true);
}

void TerminalHost::Finish(SvgaPc& pc) {
  Show(pc);
  runtime_.Write(presenter_.Remove());
  runtime_.SetEndingBytes({});
}

}  // namespace picshow
