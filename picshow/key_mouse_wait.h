// Waiting for a key or a mouse button: the BIOS keyboard buffer and the mouse driver,
// polled.
#pragma once

#include <cstdint>

namespace picshow {

// FFh when the mouse driver reported a mouse at the last MouseReset, else 0: the current
// run's (ProgramRun).
uint8_t& MousePresent();

struct MouseReading {
  uint16_t x = 0;
  uint16_t y = 0;
  uint16_t buttons = 0;  // bit 0 left, bit 1 right, bit 2 middle
};

void FlushKeyboard();
uint16_t MouseReset();  // the driver's status: FFFFh with a mouse, 0 without
MouseReading MouseState();
// 0 no key; 1-255 a character code; -1 to -255 the negated scan code of a key without one.
int16_t PollKey();
void WaitKeyOrButton();

}  // namespace picshow
