#include "picshow/display/pc_model.h"

namespace picshow {

PcModel TerminalPcModel(const term::TerminalAbilities& abilities) {
  PcModel m = PlainVga();
  if (abilities.protocol == term::PictureProtocol::kNone) return m;  // no family: no mode
  m.vesa_bios = true;
  m.mouse = Mouse::kPresent;
  return m;
}

}  // namespace picshow
