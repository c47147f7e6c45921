// The user's terminal as picshow's display, keyboard and mouse: the runtime's events go to
// the PC (keys into the BIOS buffer, mouse reports to the mouse driver), and the PC's
// display is shown whenever the program waits for input.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "picshow/display/presenter.h"
#include "picshow/platform/svga_pc.h"
#include "terminal/capabilities.h"
#include "terminal/runtime.h"

namespace picshow {

// A resize is acted on once the window has kept its size this long (a drag sends many).
inline constexpr uint64_t kResizeSettleMs = 120;

class TerminalHost : public Host {
 public:
  // `area`: the part of the screen shown (PicturePresenter).
  TerminalHost(term::Runtime& runtime, const term::TerminalAbilities& abilities,
               const DisplayArea& area = {});

  void Idle(SvgaPc& pc) override;
  void Deliver(SvgaPc& pc) override;
  // Shows the PC's final state (at the program's end). A picture still showing (the input
  // ended while the program waited for a key) is removed as the return to text mode would.
  void Finish(SvgaPc& pc);
  const PicturePresenter& presenter() const { return presenter_; }

 private:
  void Show(SvgaPc& pc);
  // The runtime's events: the terminal's own (resize, resume, an answer) are acted on,
  // the PC's input is queued.
  void Take(const std::vector<term::Event>& events);
  // Hands queued input to the PC. With `one_mouse_change`, stops right after an event that
  // changed the buttons, so that the program sees a press even when its release came in
  // the same read. Returns whether anything was handed over.
  bool Hand(SvgaPc& pc, bool one_mouse_change);
  void ApplyResize();
  void FinishResize();

  term::Runtime& runtime_;
  term::TerminalAbilities abilities_;
  PicturePresenter presenter_;
  std::deque<term::Event> queue_;
  std::vector<term::Event> events_;
  uint8_t buttons_ = 0;
  bool limit_asked_ = false;  // a sixel terminal was asked its largest picture after a resize
};

}  // namespace picshow
