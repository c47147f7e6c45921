// Identifying the display adapter that drives the active display, and returning it to
// its text mode: 3 on colour adapters, 7 on monochrome ones.
#pragma once

#include <cstdint>
#include <optional>

namespace picshow {

// Class: 0 none, 1 MDA, 2 CGA, 3 EGA, 4 MCGA, 5 VGA, 6-8 the Hercules cards.
// Display: 1 monochrome, 2 CGA colour, 3 EGA colour, 4 analog monochrome, 5 analog colour.
struct AdapterEntry {
  uint8_t adapter_class = 0;
  uint8_t display = 0;
  friend bool operator==(const AdapterEntry&, const AdapterEntry&) = default;
};

// The adapters IdentifyAdapter found, the active display's first: the current run's
// (ProgramRun).
AdapterEntry& PrimaryAdapter();
AdapterEntry& SecondaryAdapter();

void IdentifyAdapter();
// The text mode for an adapter entry, or none for class 0.
std::optional<uint8_t> TextModeFor(AdapterEntry adapter);
void SetTextMode();

}  // namespace picshow
