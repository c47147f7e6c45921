// Text-mode helpers around the screens: the cursor's shape and the console's colours.
#pragma once

#include <cstdint>

namespace appform {

void CursorOff();  // INT 10h AH=01h, CX=2000h: bit 5 of CH hides the cursor
void CursorOn();   // INT 10h AH=01h, CX=0607h: the underline cursor of colour text modes

// Sets the console attribute: background (low three bits) first, then the foreground;
// a foreground of 16 or more switches blink on and keeps its low four bits.
void SetColors(uint8_t background, uint8_t foreground);

}  // namespace appform
