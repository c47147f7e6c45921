// One run of picshow: the program's state, made fresh when a run starts and gone when it
// ends, so that nothing of one run reaches the next (in a test, a fuzz run or a second run
// in one process). The program's procedures reach it through the functions named after the
// variables (SvgaFamily(), MousePresent(), PrimaryAdapter(), SecondaryAdapter()), which
// answer for the run in progress. The PC the run uses is bound apart (BindPc).
#pragma once

#include <cstdint>

#include "picshow/text_mode_return.h"

namespace picshow {

// While it lives, the run in progress, with no Super VGA family, no mouse and no adapter
// found yet. The run that was in progress before it (a test's, say) is again after it.
class ProgramRun {
 public:
  ProgramRun();
  ~ProgramRun();
  ProgramRun(const ProgramRun&) = delete;
  ProgramRun& operator=(const ProgramRun&) = delete;

  uint16_t svga_family = 0;
  uint8_t mouse_present = 0;
  AdapterEntry primary_adapter;
  AdapterEntry secondary_adapter;

 private:
  ProgramRun* previous_;
};

// The run in progress; outside a run, a std::logic_error.
ProgramRun& CurrentRun();

}  // namespace picshow
