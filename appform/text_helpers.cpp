/*
 * Cursor shapes go through the current PC's BIOS call; colours are edited in place through the
 * console attribute's reference.
 */
#include "appform/text_helpers.h"

#include "appform/console/direct_console.h"
#include "appform/console/text_pc.h"

namespace appform {

void CursorOff() { CurrentPc().BiosSetCursorShape(0x20, 0x00); }

void CursorOn() { CurrentPc().BiosSetCursorShape(0x06, 0x07); }

void SetColors(uint8_t background, uint8_t foreground) {
  uint8_t& attr = ConsoleAttribute();
  attr = static_cast<uint8_t>((attr & 0x8F) | ((background & 0x07) << 4));
  // Foreground 20 (14h) becomes 84h; with background 1 the attribute ends as 94h.
  if ((foreground & 0xF0) != 0) foreground = static_cast<uint8_t>((foreground & 0x0F) | 0x80);
  // The old blink bit is dropped here, so a foreground below 16 stops blinking.
  attr = static_cast<uint8_t>((attr & 0x70) | foreground);
}

}  // namespace appform
