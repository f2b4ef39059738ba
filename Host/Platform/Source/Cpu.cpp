// The processor state.
#include "Cpu.h"

namespace quarn::model {

// Traces an interrupt-flag write only when it changes the flag; breakpoints are counted and traced
// each time.
void Cpu::SetInterruptFlag(bool enabled) {
  if (interrupts_.exchange(enabled) != enabled) {
    trace_.Record(InterruptChange(enabled));
  }
}

void Cpu::Breakpoint() {
  ++breakpoints_;
  trace_.Record({.kind = AccessKind::Breakpoint});
}

}  // namespace quarn::model
