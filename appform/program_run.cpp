/*
 * Runs nest through one pointer: each new run becomes the current one, and the accessors below
 * answer from the innermost run still alive.
 */
#include "appform/program_run.h"

#include <stdexcept>

namespace appform {

namespace {
ProgramRun* current_run = nullptr;
}  // namespace

// The outer run is saved before the pointer moves, so nested runs must end in reverse order.
ProgramRun::ProgramRun(TextPc& pc) : pc_run(pc), previous_(current_run) { current_run = this; }

ProgramRun::~ProgramRun() { current_run = previous_; }

ProgramRun& CurrentRun() {
  if (current_run == nullptr) throw std::logic_error("appform: no run of the program");
  return *current_run;
}

// The program-wide variables, each the run's own.
Palette& SavedPalette() { return CurrentRun().saved_palette; }
Palette& WorkPalette() { return CurrentRun().work_palette; }
ApplicationRecord& TheApplicationRecord() { return CurrentRun().application; }
const std::string& ReviewFileName() { return CurrentRun().review_file_name; }

}  // namespace appform
