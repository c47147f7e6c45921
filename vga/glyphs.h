// What the VGA's ROM font draws, as far as both emulated PCs and the terminal need it.
#pragma once

#include <cstdint>

namespace vga {

// True for the bytes the ROM font draws with no foreground pixels (00h, 20h, FFh): a cell
// holding one shows only its background, so its foreground colour and blink cannot be seen.
constexpr bool IsBlankGlyph(uint8_t byte) { return byte == 0x00 || byte == 0x20 || byte == 0xFF; }

}  // namespace vga
