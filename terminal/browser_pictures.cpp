// The picture encoders the web build leaves out. The page's terminal shows sixel pictures (its
// image addon answers the probe's DA1 with 4), so the kitty encoder (zlib) and the block
// symbols (libchafa) are never chosen there: these draw nothing.
#include "terminal/kitty_encoder.h"
#include "terminal/symbol_picture.h"

namespace term {

void EncodeKitty(const IndexedImage&, PixelSize, const KittyPlacement&, std::string&) {}

std::string KittyDelete(uint32_t) { return {}; }

PixelSize SymbolPictureCells(PixelSize, const SymbolArea&) { return {}; }

std::vector<std::string> RenderSymbols(const RgbImage&, SymbolColours, const SymbolArea&,
                                       SymbolSet) {
  return {};
}

}  // namespace term
