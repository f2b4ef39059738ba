// The dead loop: its two signals on port 0xE8 and its index, which only a
// debugger writes. The test thread plays the debugger.

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "DebugLibSupport.h"

namespace quarn::test {
namespace {

TEST(DebugLibDeadLoop, SpinsUntilTheDebuggerReleasesIt) {
  DriverHarness h;
  const DebugLibApi api(h);
  const model::PortSink& sink = h.Platform().PortSink();
  auto* index = h.Symbol<volatile UINTN*>("mCpuDeadLoopIndex");
  *index = 5;  // left over from an earlier release: the loop must not take it as one

  const std::size_t mark = h.Trace().Size();
  bool continued = false;
  ProcessorThread processor(h, [&] {
    api.DeadLoop();
    continued = true;
  });

  ASSERT_TRUE(sink.WaitFor(kLoopEntered, kPatience)) << "no entry signal on port 0xE8";
  ASSERT_TRUE(Eventually([&] { return *index == 0 || processor.Returned(); }, kPatience));
  ASSERT_EQ(*index, 0u) << "the loop did not clear its index on entry";
  ASSERT_FALSE(processor.WaitReturned(std::chrono::milliseconds(50)))
      << "the loop ended with nobody writing its index";
  EXPECT_EQ(sink.Writes(), (std::vector<model::PortSink::Write>{{4, kLoopEntered}}));

  ASSERT_TRUE(ReleaseDeadLoop(h, kPatience)) << "writing the index did not end the loop";
  ASSERT_TRUE(processor.WaitReturned(kPatience));
  EXPECT_TRUE(continued);

  // Each signal is one 32-bit write; the loop does nothing else the
  // platform could see.
  EXPECT_EQ(sink.Writes(), (std::vector<model::PortSink::Write>{{4, kLoopEntered}, {4, kLoopReleased}}));
  EXPECT_EQ(h.Trace().Since(mark), (std::vector<Access>{model::PortWrite(0xE8, 4, kLoopEntered),
                                                         model::PortWrite(0xE8, 4, kLoopReleased)}));
}

}  // namespace
}  // namespace quarn::test
