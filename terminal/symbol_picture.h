#pragma once
// A picture as coloured block symbols for terminals without pixel graphics (through libchafa).
#include <string>
#include <vector>

#include "terminal/picture_image.h"

namespace term {

// The colours the symbols may use.
enum class SymbolColours { kTrueColour, kIndexed256, kIndexed16 };

// The symbols: every block element, or only those the Linux console's font has (space, the
// upper and lower halves, the full block, the left and right halves).
enum class SymbolSet { kBlocks, kLinuxConsole };

struct SymbolArea {
  int columns = 0;  // room in cells
  int rows = 0;
  PixelSize cell;  // one cell in pixels; 0 when unknown (then 1:2 is assumed)
};

// The size in cells at which a picture of `picture` pixels is drawn: it fills the area's width
// or height, whichever binds first, with the picture's aspect kept through the cell's aspect
// (1:2 when unknown); never larger than the area, nor wider or taller in cells than the
// picture is in pixels.
PixelSize SymbolPictureCells(PixelSize picture, const SymbolArea& area);

// The picture drawn with block symbols in the given colours, one string per row of cells; each
// row sets its own colours and ends with the attributes reset, and holds no cursor movement or
// line break, so the caller places the rows. Empty for an invalid image or an empty area.
std::vector<std::string> RenderSymbols(const RgbImage& image, SymbolColours colours,
                                       const SymbolArea& area, SymbolSet set = SymbolSet::kBlocks);

}  // namespace term
