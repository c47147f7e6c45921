// One run of appform: the program's state, made fresh when a run starts and gone when it
// ends, so that nothing of one run reaches the next (in a test, a fuzz run or a second run
// in one process). The program's procedures reach it through the functions named after the
// variables (SavedPalette(), TheApplicationRecord(), ReviewFileName(), ConsoleAttribute(),
// CurrentPc()), which answer for the run in progress.
#pragma once

#include <string>

#include "appform/application_record.h"
#include "appform/console/direct_console.h"
#include "appform/console/text_pc.h"
#include "appform/fades.h"

namespace appform {

// While it lives, the run in progress: pc is the PC the procedures reach, the console has
// a fresh state, and so has the program (empty record, black palettes, no review file).
// The run that was in progress before it (a test's, say) is again after it.
class ProgramRun {
 public:
  explicit ProgramRun(TextPc& pc);
  ~ProgramRun();
  ProgramRun(const ProgramRun&) = delete;
  ProgramRun& operator=(const ProgramRun&) = delete;

  PcRun pc_run;
  Palette saved_palette{};
  Palette work_palette{};
  ApplicationRecord application;
  std::string review_file_name;  // empty in entry mode

 private:
  ProgramRun* previous_;
};

// The run in progress; outside a run, a std::logic_error.
ProgramRun& CurrentRun();

// The file to review: empty in entry mode.
const std::string& ReviewFileName();

}  // namespace appform
