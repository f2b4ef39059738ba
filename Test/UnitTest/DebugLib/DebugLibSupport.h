// What the debug-reporting tests share: the image's DebugLib routines, the
// caller's side of ASSERT_EFI_ERROR, a processor thread with a debugger
// that releases the dead loop, and trace helpers of their own.
//
// Copyright (c) 2026, Quarn Firmware. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "DebugLibClass.h"
#include "DriverHarness.h"
#include "DriverReports.h"
#include "TraceQueries.h"

extern "C" {
#include <Uefi.h>
#include <Guid/DebugMask.h>
}

namespace quarn::test {

// The image's DebugLib routines and its dead loop, looked up once.
struct DebugLibApi : DebugLibClass {
  explicit DebugLibApi(const DriverHarness& harness);

  VOID(EFIAPI* DeadLoop)(VOID);
};

// Sets the image's mask the way other software does, through the
// debug-mask protocol on the image handle; fails the test when the
// protocol is missing or refuses.
void SetImageMask(DriverHarness& harness, UINTN mask);

// Forgets what both UARTs transmitted so far.
void ClearConsole(DriverHarness& harness);

// The driver started at TPL_NOTIFY, so its mask lookup is still open, and
// now running at TPL_APPLICATION: the next question for the mask shows in
// the trace as the TPL probe and the CMOS reads. The console starts empty.
class OpenMaskLookup {
 public:
  explicit OpenMaskLookup(std::string_view variant, std::uint32_t cmosMask = 0);

  DriverHarness& Harness() { return harness_; }
  const DebugLibApi& Api() const { return api_; }

 private:
  DriverHarness harness_;
  DebugLibApi api_;
};

// A build variant's name as a test name ("props-2F" gives "props_2F").
std::string TestNameOf(std::string_view variant);

// ---- The dead loop and the debugger

inline constexpr std::uint32_t kLoopEntered = model::PortSink::kLoopEntered;
inline constexpr std::uint32_t kLoopReleased = model::PortSink::kLoopReleased;

// How long the debugger waits for anything: a bound so a fault fails the
// test instead of hanging it, not a measure of speed.
inline constexpr std::chrono::milliseconds kPatience{10000};

// Image code running on its own thread, as the processor that may end up
// in the dead loop. The destructor joins; a thread that is still in the
// loop is released first. A thread that cannot be released fails the test
// and is left running with the image kept loaded, so nothing hangs and
// nothing it runs is unmapped under it.
class ProcessorThread {
 public:
  ProcessorThread(DriverHarness& harness, std::function<void()> work);
  ~ProcessorThread();
  ProcessorThread(const ProcessorThread&) = delete;
  ProcessorThread& operator=(const ProcessorThread&) = delete;

  bool Returned() const;
  bool WaitReturned(std::chrono::milliseconds timeout);

 private:
  struct State;

  DriverHarness& harness_;
  std::shared_ptr<State> state_;  // shared with the thread, which may outlive this
  std::thread thread_;
};

// Polls `done` until it holds (true) or `timeout` has passed (false).
bool Eventually(const std::function<bool()>& done, std::chrono::milliseconds timeout);

// Writes 1 to the image's mCpuDeadLoopIndex, again and again (the loop
// clears it on entry, so one early write could be lost), until port 0xE8
// receives one more release signal than it had; false when that does not
// happen within `timeout`.
bool ReleaseDeadLoop(DriverHarness& harness, std::chrono::milliseconds timeout);

struct DebuggerOutcome {
  bool returned = false;     // the work returned to its caller
  bool loopEntered = false;  // the debugger found the processor in the dead loop
  bool released = false;     // and released it
};

// Runs `work` as the processor with a debugger attached: a dead loop it
// enters is released, and the work is waited for (within kPatience).
DebuggerOutcome RunWithDebugger(DriverHarness& harness, std::function<void()> work);

// ---- Trace helpers

using model::Access;

// The TPL probe and the CMOS accesses of the mask lookup.
bool IsMaskLookupAccess(const Access& access);
// A write of LCR with DLAB set: the serial console being programmed.
bool IsDivisorLatchOpen(const Access& access, std::uint16_t uartBase);

}  // namespace quarn::test
