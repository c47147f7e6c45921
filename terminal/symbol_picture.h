#pragma once
// A picture as coloured block symbols for terminals without pixel graphics (through libchafa).
#include <string>
#include <vector>

#include "terminal/picture_image.h"
#include "terminal/picture_probe.h"

namespace term {

struct SymbolArea {
  int columns = 0;  // room in cells
  int rows = 0;
  PixelSize cell;  // one cell in pixels; 0 when unknown (then 1:2 is assumed)
};

// The size in cells at which a picture of `picture` pixels is drawn: as large as fits in the
// area with the picture's aspect kept, but not larger than one picture pixel per terminal pixel
// when the cell size is known.
PixelSize SymbolPictureCells(PixelSize picture, const SymbolArea& area);

// The picture drawn with block symbols in the given colours, one string per row of cells; each
// row sets its own colours and ends with the attributes reset, and holds no cursor movement or
// line break, so the caller places the rows. Empty for an invalid image or an empty area.
std::vector<std::string> RenderSymbols(const RgbImage& image, SymbolColours colours,
                                       const SymbolArea& area);

}  // namespace term
