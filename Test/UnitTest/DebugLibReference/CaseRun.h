// One case on one host image, in a process of its own, and what the
// platform saw of it: the bytes on both UARTs, every access in the trace,
// the case's result, the breakpoints and whether the processor ended in a
// dead loop.
//
// A case runs in a child process because a dead loop may never end: the
// package's is released by writing its index, but BaseLib's CpuDeadLoop
// spins on a local that only a debugger reaches. The child reports what
// the platform saw once the case returns or the processor is found in a
// dead loop, and then exits; the parent reads the report with a time limit.
//
// Copyright (c) 2026, Quarn Firmware. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "DebugLibClass.h"
#include "DriverHarness.h"

extern "C" {
#include <Uefi.h>
}

namespace quarn::test {

// What a case does with a started image; its result is any value the case
// wants compared (a status, a returned value).
using CaseBody = std::function<std::uint64_t(DriverHarness&, const DebugLibClass&)>;

struct Observation {
  bool ran = false;          // the child reported (else `failure` says why)
  std::string failure;       // how the child failed to report
  std::string com1;          // bytes the UART at 0x3F8 transmitted
  std::string com2;          // and the one at 0x2F8
  // The trace, one entry a line; a byte sent on a UART without its value,
  // which is in com1 and com2.
  std::vector<std::string> accesses;
  bool returned = false;     // the case returned to its caller
  std::uint64_t result = 0;  // what it returned
  bool deadLoop = false;     // the processor was found in a dead loop
  std::size_t breakpoints = 0;

  friend bool operator==(const Observation&, const Observation&) = default;
};

struct CaseSetup {
  std::uint32_t cmosMask = 0;  // the image's mask, from CMOS 0x7A-0x7D
  bool start = true;           // the image entry runs before the body
  // Armed before the image entry: the service's nth call fails.
  std::function<void(model::Firmware&)> faults{};
};

// Runs `body` on `variant` (with `setup`) in a child process and reports
// what the platform saw, from the platform's creation on.
Observation RunCase(std::string_view variant, const CaseSetup& setup, const CaseBody& body);

// A trace entry as the comparison sees it: boot-service calls without
// their pointers and handles, which differ from one image to another.
std::string AccessLine(const model::Access& access);

}  // namespace quarn::test
