#include "picshow/key_mouse_wait.h"

#include "picshow/platform/pc_bus.h"

namespace picshow {

// Head and tail of the BIOS keyboard buffer both point at its first slot: the buffer is
// empty. Interrupts are off meanwhile, so that a keystroke cannot arrive between the two
// writes and find the pointers half updated.
void FlushKeyboard() {
  DisableInterrupts();
  PokeWord(0x0040, 0x001A, 0x001E);
  PokeWord(0x0040, 0x001C, 0x001E);
  EnableInterrupts();
}

uint16_t MouseReset() {
  uint16_t status = 0;
  if (PeekWord(0x0000, 0x00CE) != 0) {  // the INT 33h vector's segment: a driver is there
    Regs r;
    r.ax = 0x0000;
    Int33(r);
    status = r.ax;
  }
  MousePresent() = static_cast<uint8_t>(status);
  return status;
}

MouseReading MouseState() {
  MouseReading m;
  if (MousePresent() == 0) return m;
  Regs r;
  r.ax = 0x0003;
  Int33(r);
  m.x = r.cx;
  m.y = r.dx;
  m.buttons = r.bx & 7;
  return m;
}

int16_t PollKey() {
  Regs r;
  r.ax = 0x0100;
  Int16(r);
  if (r.zf) return 0;
  r.ax = 0x0000;
  Int16(r);
  if (r.al() != 0) return r.al();
  return static_cast<int16_t>(-r.ah());
}

// The buttons' current state counts, not a click: a button held when the wait begins ends
// it at once. The key of a pass is read (and consumed) even when a button is down.
void WaitKeyOrButton() {
  FlushKeyboard();
  MouseReset();
  for (;;) {
    const MouseReading mouse = MouseState();
    const int16_t key = PollKey();
    if (mouse.buttons != 0 || key != 0) return;
  }
}

}  // namespace picshow
