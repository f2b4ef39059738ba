// The processor state an image can touch: the interrupt flag and the
// breakpoint instruction. A breakpoint returns at once, as a debugger that
// resumes would.
#pragma once

#include <atomic>
#include <cstddef>

#include "Trace.h"

namespace quarn::model {

class Cpu {
 public:
  explicit Cpu(Trace& trace) : trace_(trace) {}
  Cpu(const Cpu&) = delete;
  Cpu& operator=(const Cpu&) = delete;

  bool InterruptsEnabled() const { return interrupts_; }
  // CLI / STI: traced when the flag changes.
  void SetInterruptFlag(bool enabled);
  // Setup of the state an earlier phase left; not traced.
  void PresetInterruptFlag(bool enabled) { interrupts_ = enabled; }

  // INT3: traced and counted.
  void Breakpoint();
  std::size_t Breakpoints() const { return breakpoints_; }

 private:
  Trace& trace_;
  std::atomic<bool> interrupts_{true};
  std::atomic<std::size_t> breakpoints_{0};
};

}  // namespace quarn::model
