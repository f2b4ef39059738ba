// The processor state an image can touch: the interrupt flag, the
// breakpoint instruction and the spin-loop hint. A breakpoint returns at
// once, as a debugger that resumes would; so does a pause.
//
// Copyright (c) 2026, Quarn Firmware. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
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

  // PAUSE: counted, not traced, since a spinning loop executes it without
  // end.
  void Pause() { ++pauses_; }
  std::size_t Pauses() const { return pauses_; }

 private:
  Trace& trace_;
  std::atomic<bool> interrupts_{true};
  std::atomic<std::size_t> breakpoints_{0};
  std::atomic<std::size_t> pauses_{0};
};

}  // namespace quarn::model
