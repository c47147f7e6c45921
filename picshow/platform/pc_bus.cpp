/*
 * Holds the current PC in one shared pointer; nested BindPc objects must end in reverse order to
 * restore it.
 */
#include "picshow/platform/pc_bus.h"

#include <stdexcept>

namespace picshow {
namespace {
SvgaPc* g_current_pc = nullptr;
}

SvgaPc& CurrentPc() {
  if (!g_current_pc) throw std::logic_error("picshow runs with no PC bound");
  return *g_current_pc;
}

BindPc::BindPc(SvgaPc& pc) : previous_(g_current_pc) { g_current_pc = &pc; }
BindPc::~BindPc() { g_current_pc = previous_; }

}  // namespace picshow
