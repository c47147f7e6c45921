// Decoding a run-length encoded 16-colour PCX file straight into the bit planes of the
// 800 x 600 planar mode, a plane line at a time through the sequencer's Map Mask.
#pragma once

#include <cstdint>
#include <span>

namespace picshow {

// Draws picture (the PCX file from its header on) into page `page` of the window at
// A000h (page p begins 32768 bytes into every plane). Reads nothing beyond the end of
// picture. Leaves the Map Mask at 0Fh and graphics-controller registers 01h, 03h at 00h
// and 08h at FFh.
void DrawPcxPlanar(std::span<const uint8_t> picture, uint16_t page);

}  // namespace picshow
