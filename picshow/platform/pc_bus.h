// How the program reaches its PC: the processor's IN and OUT, memory through segment and
// offset, the software interrupts and the interrupt flag. The program runs on one PC at a
// time; BindPc makes it the current one (main does so once, a test for each case).
#pragma once

#include <cstdint>

#include "picshow/platform/svga_pc.h"

namespace picshow {

SvgaPc& CurrentPc();

// Makes pc the PC the program runs on for as long as this object lives.
class BindPc {
 public:
  explicit BindPc(SvgaPc& pc);
  ~BindPc();
  BindPc(const BindPc&) = delete;
  BindPc& operator=(const BindPc&) = delete;

 private:
  SvgaPc* previous_;
};

inline uint8_t PortIn(uint16_t port) { return CurrentPc().In(port); }
inline void PortOut(uint16_t port, uint8_t v) { CurrentPc().Out(port, v); }
inline uint8_t PeekByte(uint16_t seg, uint16_t off) { return CurrentPc().ReadByte(seg, off); }
inline void PokeByte(uint16_t seg, uint16_t off, uint8_t v) { CurrentPc().WriteByte(seg, off, v); }
inline uint16_t PeekWord(uint16_t seg, uint16_t off) { return CurrentPc().ReadWord(seg, off); }
inline void PokeWord(uint16_t seg, uint16_t off, uint16_t v) { CurrentPc().WriteWord(seg, off, v); }
inline void Int10(Regs& r) { CurrentPc().Int10(r); }
inline void Int16(Regs& r) { CurrentPc().Int16(r); }
inline void Int33(Regs& r) { CurrentPc().Int33(r); }
inline void DisableInterrupts() { CurrentPc().DisableInterrupts(); }
inline void EnableInterrupts() { CurrentPc().EnableInterrupts(); }

// A register of an indexed register file: the index goes to the index port, the value
// to (or from) the data port one above it.
inline void WriteRegister(uint16_t index_port, uint8_t index, uint8_t v) {
  PortOut(index_port, index);
  PortOut(static_cast<uint16_t>(index_port + 1), v);
}
inline uint8_t ReadRegister(uint16_t index_port, uint8_t index) {
  PortOut(index_port, index);
  return PortIn(static_cast<uint16_t>(index_port + 1));
}

}  // namespace picshow
