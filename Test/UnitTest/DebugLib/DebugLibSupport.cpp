/*
 * Plays the debugger for image code that may stop in the dead loop, and prepares the mask and
 * console other tests start from. ProcessorThread runs the work on a second thread and records its
 * return in a State both sides share, while the test thread polls that State and the port sink.
 * RunWithDebugger joins the pieces: it starts the thread, watches for a return or an entry signal,
 * and answers the signal with ReleaseDeadLoop. The waits are bounded, so stuck image code ends in
 * a test failure.
 */
#include "DebugLibSupport.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

namespace quarn::test {

namespace {

constexpr std::uint16_t kUartLineControl = 3;
constexpr std::uint8_t kLcrDivisorLatch = 0x80;

std::size_t ReleaseCount(const model::PortSink& sink) {
  const std::vector<std::uint32_t> values = sink.Values();
  return static_cast<std::size_t>(std::count(values.begin(), values.end(), kLoopReleased));
}

}  // namespace

DebugLibApi::DebugLibApi(const DriverHarness& harness)
    : DebugLibClass(harness), DeadLoop(harness.Symbol<decltype(DeadLoop)>("DebugSupportDeadLoop")) {}

void SetImageMask(DriverHarness& harness, UINTN mask) {
  EFI_DEBUG_MASK_PROTOCOL* debugMask = ImageDebugMask(harness);
  if (debugMask == nullptr) {
    ADD_FAILURE() << "the image handle carries no debug-mask protocol";
    return;
  }
  EXPECT_EQ(debugMask->SetDebugMask(debugMask, mask), EFI_SUCCESS);
}

void ClearConsole(DriverHarness& harness) {
  harness.Platform().Uart(model::board::kCom1).ClearTransmitted();
  harness.Platform().Uart(model::board::kCom2).ClearTransmitted();
}

OpenMaskLookup::OpenMaskLookup(std::string_view variant, std::uint32_t cmosMask)
    : harness_(variant), api_(harness_) {
  SetCmosMask(harness_, cmosMask);
  harness_.Firmware().SetTpl(TPL_NOTIFY);
  EXPECT_EQ(harness_.Start(), EFI_SUCCESS);
  harness_.Firmware().SetTpl(TPL_APPLICATION);
  // No CMOS read during the start means the mask is still unsettled; without that, a test would
  // find no lookup in its trace.
  EXPECT_EQ(CmosMaskReads(harness_), 0u) << "the mask lookup is not open";
  ClearConsole(harness_);
}

std::string TestNameOf(std::string_view variant) {
  std::string name(variant);
  std::replace(name.begin(), name.end(), '-', '_');
  return name;
}

// ---- ProcessorThread

struct ProcessorThread::State {
  std::mutex mutex;
  std::condition_variable done;
  bool returned = false;
};

// The thread starts inside the initializer list, so state_ must be declared before thread_. The
// lambda holds its own shared_ptr copy and not this, which keeps State alive after a detach.
ProcessorThread::ProcessorThread(DriverHarness& harness, std::function<void()> work)
    : harness_(harness),
      state_(std::make_shared<State>()),
      thread_([state = state_, work = std::move(work)] {
        work();
        {
          const std::lock_guard lock(state->mutex);
          state->returned = true;
        }
        state->done.notify_all();
      }) {}

bool ProcessorThread::Returned() const {
  const std::lock_guard lock(state_->mutex);
  return state_->returned;
}

bool ProcessorThread::WaitReturned(std::chrono::milliseconds timeout) {
  std::unique_lock lock(state_->mutex);
  return state_->done.wait_for(lock, timeout, [this] { return state_->returned; });
}

ProcessorThread::~ProcessorThread() {
  // The zero wait is a plain check: work that has already returned needs no release, and
  // ReleaseDeadLoop would then write for the full kPatience and fail. After a release the work
  // still needs time to return, hence the second wait.
  if (WaitReturned(std::chrono::milliseconds(0)) ||
      (ReleaseDeadLoop(harness_, kPatience) && WaitReturned(kPatience))) {
    thread_.join();
    return;
  }
  // The thread is still in image code. Keep the image mapped for it (one
  // more reference, so the harness's unload does not unmap it) and leave it
  // running; the test has failed.
  const std::string file = harness_.Image().File().string();
  // RTLD_NOLOAD yields a handle only for an image that is already loaded. The handle is dropped,
  // because a dlclose would give the reference back.
  if (dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD) == nullptr) {
    std::fprintf(stderr, "could not keep %s loaded for the stuck processor thread\n", file.c_str());
  }
  thread_.detach();
  ADD_FAILURE() << "image code did not return within " << kPatience.count()
                << " ms even after the dead loop's index was written; the thread is left running and "
                << file << " stays loaded for the rest of this process";
}

bool Eventually(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) {
      return false;
    }
    std::this_thread::yield();
  }
  return true;
}

bool ReleaseDeadLoop(DriverHarness& harness, std::chrono::milliseconds timeout) {
  auto* index = harness.Symbol<volatile UINTN*>("mCpuDeadLoopIndex");
  const model::PortSink& sink = harness.Platform().PortSink();
  // Has to be read before the first write; otherwise a release caused by that write could already
  // be in the count. With 1 earlier release, the wait ends when the count reaches 2.
  const std::size_t before = ReleaseCount(sink);
  return Eventually(
      [&] {
        *index = 1;
        return ReleaseCount(sink) > before;
      },
      timeout);
}

DebuggerOutcome RunWithDebugger(DriverHarness& harness, std::function<void()> work) {
  const model::PortSink& sink = harness.Platform().PortSink();
  DebuggerOutcome outcome;
  ProcessorThread processor(harness, std::move(work));
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (std::chrono::steady_clock::now() < deadline) {
    if (processor.WaitReturned(std::chrono::milliseconds(1))) {
      outcome.returned = true;
      return outcome;
    }
    if (sink.WaitFor(kLoopEntered, std::chrono::milliseconds(0))) {
      outcome.loopEntered = true;
      outcome.released = ReleaseDeadLoop(harness, kPatience);
      EXPECT_TRUE(outcome.released) << "writing mCpuDeadLoopIndex did not end the dead loop";
      // One dead loop is released here. Work that enters a second one runs out of kPatience,
      // leaves returned false and is left to the destructor of processor.
      outcome.returned = outcome.released && processor.WaitReturned(kPatience);
      return outcome;
    }
  }
  ADD_FAILURE() << "image code neither returned nor entered the dead loop within "
                << kPatience.count() << " ms";
  return outcome;
}

// ---- Trace helpers

bool IsMaskLookupAccess(const Access& access) {
  return IsBootService(access, "RaiseTPL") || IsBootService(access, "RestoreTPL") ||
         IsPortAccess(access, model::Cmos::kIndexPort, model::Cmos::kDataPort);
}

bool IsDivisorLatchOpen(const Access& access, std::uint16_t uartBase) {
  // A value of 0x83 has the latch bit set and matches; 0x03 written to the same register does not.
  return IsPortWrite(access, static_cast<std::uint16_t>(uartBase + kUartLineControl)) &&
         (access.value & kLcrDivisorLatch) != 0;
}

}  // namespace quarn::test
