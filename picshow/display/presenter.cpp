#include "picshow/display/presenter.h"

#include <algorithm>

#include "terminal/kitty_encoder.h"
#include "terminal/renderer.h"
#include "terminal/sequences.h"
#include "terminal/sixel_encoder.h"
#include "terminal/symbol_picture.h"

namespace picshow {
namespace {

constexpr uint32_t kKittyImageId = 6;

term::SymbolColours SymbolColoursFor(term::ColourMode mode) {
  switch (mode) {
    case term::ColourMode::kTrueColour:
      return term::SymbolColours::kTrueColour;
    case term::ColourMode::k256:
      return term::SymbolColours::kIndexed256;
    case term::ColourMode::k16:
    case term::ColourMode::kMonochrome:
    case term::ColourMode::kNone:
      break;
  }
  return term::SymbolColours::kIndexed16;
}

// The picture's pixels at `size`, each one of the display's pixels (nearest), so only the
// picture's own 16 colours appear.
term::IndexedImage Fitted(const term::IndexedImage& image, term::PixelSize size) {
  return size == term::PixelSize{image.width, image.height} ? image
                                                            : term::ScaleIndexed(image, size);
}

}  // namespace

void PicturePresenter::Begin(std::string& out) const {
  if (abilities_.synchronized_output) out += term::seq::kSynchronizedOutput.set;
}

void PicturePresenter::End(std::string& out) const {
  if (abilities_.synchronized_output) out += term::seq::kSynchronizedOutput.reset;
}

std::string PicturePresenter::Present(const SvgaPc& pc) {
  if (abilities_.protocol == term::PictureProtocol::kNone) return {};
  if (pc.planar_800x600 && pc.refresh_on && (!showing_ || stale_)) {
    showing_ = true;
    stale_ = false;
    return PictureBytes(DisplayedImage(pc, area_));
  }
  if (!pc.planar_800x600 && showing_) return Remove();
  return {};
}

std::string PicturePresenter::Remove() {
  std::string out = RemovalBytes();
  showing_ = false;
  stale_ = false;
  return out;
}

std::string PicturePresenter::RemovalBytes() const {
  if (!showing_) return {};
  // Back in text mode: the mode set cleared the screen; the cursor is at the top left.
  std::string out;
  Begin(out);
  if (abilities_.protocol == term::PictureProtocol::kKitty) out += term::KittyDelete(kKittyImageId);
  term::AppendClearToDefault(out);
  out += term::seq::kCursorVisible.set;
  End(out);
  return out;
}

void PicturePresenter::Resize(const term::TerminalAbilities& abilities) {
  abilities_ = abilities;
  if (showing_) stale_ = true;
}

std::string PicturePresenter::PictureBytes(const term::IndexedImage& image) {
  // The mode set clears the screen; the cursor is hidden while the picture shows. A kitty
  // picture appears only once all of it has arrived, and is far more than a terminal holds
  // back in synchronized output: it goes unwrapped.
  std::string out;
  const bool wrap = abilities_.protocol != term::PictureProtocol::kKitty;
  if (wrap) Begin(out);
  if (abilities_.protocol == term::PictureProtocol::kKitty) out += term::KittyDelete(kKittyImageId);
  term::AppendClearToDefault(out);
  out += term::seq::kCursorVisible.reset;
  switch (abilities_.protocol) {
    case term::PictureProtocol::kSixel:
      // The terminal puts the cursor on the text line below a sixel picture: the room
      // leaves the last line free, so that line never scrolls the terminal.
      shown_ = term::FitPicture(area_.size(), term::PictureRoom(abilities_));
      term::EncodeSixel(Fitted(image, shown_), out);
      break;
    case term::PictureProtocol::kKitty:
      shown_ = term::FitPicture(area_.size(), term::PictureRoom(abilities_));
      term::EncodeKitty(Fitted(image, shown_), {}, {kKittyImageId, true}, out);
      break;
    case term::PictureProtocol::kSymbols: {
      const term::SymbolArea area{abilities_.columns, std::max(abilities_.rows - 1, 0),
                                  abilities_.cell};
      shown_ = term::SymbolPictureCells(area_.size(), area);
      const auto rows = term::RenderSymbols(
          term::ToRgb(image), SymbolColoursFor(abilities_.colours), area,
          abilities_.linux_console ? term::SymbolSet::kLinuxConsole : term::SymbolSet::kBlocks);
      for (size_t i = 0; i < rows.size(); ++i) {
        out += term::seq::kCsi;
        out += std::to_string(i + 1);
        out += ";1";
        out += term::seq::kCursorPositionFinal;
        out += rows[i];
      }
      break;
    }
    case term::PictureProtocol::kNone:
      break;
  }
  if (wrap) End(out);
  return out;
}

std::pair<uint16_t, uint16_t> PicturePresenter::CellToDisplay(int col, int row) const {
  long x = 0, y = 0;
  if (shown_.width > 0 && shown_.height > 0) {
    if (abilities_.protocol == term::PictureProtocol::kSymbols) {
      x = (col - 1L) * area_.width / shown_.width;
      y = (row - 1L) * area_.height / shown_.height;
    } else {
      x = (col - 1L) * abilities_.cell.width * area_.width / shown_.width;
      y = (row - 1L) * abilities_.cell.height * area_.height / shown_.height;
    }
  }
  x += area_.x;
  y += area_.y;
  return {static_cast<uint16_t>(std::clamp(x, 0L, kDisplayWidth - 1L)),
          static_cast<uint16_t>(std::clamp(y, 0L, kDisplayHeight - 1L))};
}

}  // namespace picshow
