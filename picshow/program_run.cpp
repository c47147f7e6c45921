/*
 * Keeps runs as a stack linked through the objects themselves: construction pushes, destruction
 * pops, and the accessors use the top one.
 */
#include "picshow/program_run.h"

#include <stdexcept>

#include "picshow/key_mouse_wait.h"
#include "picshow/svga_setup.h"

namespace picshow {

namespace {
ProgramRun* current_run = nullptr;
}  // namespace

ProgramRun::ProgramRun() : previous_(current_run) { current_run = this; }

// Runs must end in reverse order of starting, or current_run is left pointing at a destroyed one.
ProgramRun::~ProgramRun() { current_run = previous_; }

// The reference is valid only while that run lives.
ProgramRun& CurrentRun() {
  if (current_run == nullptr) throw std::logic_error("picshow: no run of the program");
  return *current_run;
}

// The program-wide variables, each the run's own.
uint16_t& SvgaFamily() { return CurrentRun().svga_family; }
uint8_t& MousePresent() { return CurrentRun().mouse_present; }
AdapterEntry& PrimaryAdapter() { return CurrentRun().primary_adapter; }
AdapterEntry& SecondaryAdapter() { return CurrentRun().secondary_adapter; }

}  // namespace picshow
