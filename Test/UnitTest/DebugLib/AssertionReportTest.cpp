// Assertion and error-status reports raised the way the ASSERT_EFI_ERROR
// macro raises them, and what the processor does after each: breakpoint,
// dead loop or nothing, as the build's property mask says.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "DebugLibSupport.h"

namespace quarn::test {
namespace {

constexpr const char* kFile = "QuarnRuxelInterfaceDxe.c";  // as the build records a source
constexpr UINTN kLine = 87;

const std::string& ExpectedAssertion() {
  static const std::string line = AssertionLine(kFile, kLine, ErrorStatusDescription());
  return line;
}

const std::string& ExpectedStatus() {
  static const std::string line = StatusLine("Out of Resources");
  return line;
}

bool IsCom2Data(const Access& access) { return IsPortWrite(access, model::board::kCom2); }

bool IsDeadLoopSignal(const Access& access) { return IsPortWrite(access, model::PortSink::kDefaultPort); }

// Where the mask comes from decides only whether the status line prints;
// the assertion line and the breakpoint follow whatever it is.
TEST(DebugLibAssertions, ErrorStatusReportFollowsTheMask) {
  struct Row {
    const char* name;
    std::function<void(DriverHarness&)> beforeStart;
    std::function<void(DriverHarness&)> afterStart;
    std::string console;
  };
  const auto setMask = [](UINTN value) {
    return [value](DriverHarness& h) { SetImageMask(h, value); };
  };
  const auto nothing = [](DriverHarness&) {};
  const std::vector<Row> rows = {
      {"mask 0", nothing, nothing, ExpectedAssertion()},
      {"mask 0x80000000 set through the protocol", nothing, setMask(0x80000000),
       ExpectedStatus() + ExpectedAssertion()},
      {"mask 0x80000000 from CMOS", [](DriverHarness& h) { SetCmosMask(h, 0x80000000); }, nothing,
       ExpectedStatus() + ExpectedAssertion()},
      {"mask with every level but the error level", nothing, setMask(0x7FFFFFFF),
       ExpectedAssertion()},
  };

  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    DriverHarness h;
    row.beforeStart(h);
    ASSERT_EQ(h.Start(), EFI_SUCCESS);
    row.afterStart(h);
    ClearConsole(h);
    const std::size_t mark = h.Trace().Size();

    AssertEfiError(DebugLibApi(h), EFI_OUT_OF_RESOURCES, kFile, kLine);

    EXPECT_EQ(h.Com1Text(), row.console);
    EXPECT_EQ(h.Com2Text(), row.console);
    const std::vector<Access> report = h.Trace().Since(mark);
    ASSERT_FALSE(report.empty());
    EXPECT_TRUE(IsBreakpoint(report.back())) << "the report does not end in the breakpoint: "
                                             << report.back();
    EXPECT_EQ(std::count_if(report.begin(), report.end(), IsBreakpoint), 1);
    EXPECT_TRUE(h.Platform().PortSink().Writes().empty());
  }
}

// An assertion report is written whatever the mask and without asking it.
TEST(DebugLibAssertions, AssertionReportDoesNotAskTheMask) {
  OpenMaskLookup open("default");
  DriverHarness& h = open.Harness();
  const std::size_t mark = h.Trace().Size();

  open.Api().Assert(kFile, kLine, "Private != NULL");

  const std::vector<Access> report = h.Trace().Since(mark);
  EXPECT_EQ(std::count_if(report.begin(), report.end(), IsMaskLookupAccess), 0);
  EXPECT_EQ(h.Com1Text(), AssertionLine(kFile, kLine, "Private != NULL"));
  EXPECT_EQ(h.Com2Text(), AssertionLine(kFile, kLine, "Private != NULL"));
  EXPECT_FALSE(*h.Symbol<BOOLEAN*>("mLevelSettled"));
}

enum class Halt { None, Breakpoint, DeadLoop };

struct PolicyRow {
  const char* variant;
  bool assertEnabled;
  bool statusLine;
  bool assertionLine;
  Halt halt;
};

void PrintTo(const PolicyRow& row, std::ostream* out) { *out << row.variant; }

class DebugLibHaltingPolicy : public testing::TestWithParam<PolicyRow> {};

// With 0x80000000 in the mask, ASSERT_EFI_ERROR (EFI_OUT_OF_RESOURCES)
// under each property mask; a debugger stands by to release a dead loop.
TEST_P(DebugLibHaltingPolicy, ReportThenHalt) {
  const PolicyRow& row = GetParam();
  DriverHarness h(row.variant);
  ASSERT_EQ(h.Start(), EFI_SUCCESS);
  SetImageMask(h, kErrorLevel);
  ClearConsole(h);
  const DebugLibApi api(h);
  EXPECT_EQ(api.AssertEnabled() != FALSE, row.assertEnabled);
  const std::size_t mark = h.Trace().Size();

  bool continued = false;
  const DebuggerOutcome outcome = RunWithDebugger(h, [&] {
    AssertEfiError(api, EFI_OUT_OF_RESOURCES, kFile, kLine);
    continued = true;
  });

  ASSERT_TRUE(outcome.returned);
  EXPECT_TRUE(continued);
  const std::string console = std::string(row.statusLine ? ExpectedStatus() : "") +
                              (row.assertionLine ? ExpectedAssertion() : "");
  EXPECT_EQ(h.Com1Text(), console);
  EXPECT_EQ(h.Com2Text(), console);

  const std::vector<Access> report = h.Trace().Since(mark);
  const auto breakpoints = std::count_if(report.begin(), report.end(), IsBreakpoint);
  EXPECT_EQ(breakpoints, row.halt == Halt::Breakpoint ? 1 : 0);
  EXPECT_EQ(outcome.loopEntered, row.halt == Halt::DeadLoop);
  const std::vector<model::PortSink::Write> expectedSignals =
      row.halt == Halt::DeadLoop
          ? std::vector<model::PortSink::Write>{{4, kLoopEntered}, {4, kLoopReleased}}
          : std::vector<model::PortSink::Write>{};
  EXPECT_EQ(h.Platform().PortSink().Writes(), expectedSignals);
  if (row.halt == Halt::DeadLoop) {
    EXPECT_TRUE(outcome.released);
  }

  // The halt, if any, comes after the whole report and is the last thing
  // that happens; without one the report's last byte is.
  if (console.empty()) {
    EXPECT_EQ(report, std::vector<Access>{});
    return;
  }
  const std::size_t lastByte = LastIndex(report, IsCom2Data);
  ASSERT_LT(lastByte, report.size());
  switch (row.halt) {
    case Halt::None:
      EXPECT_EQ(lastByte + 1, report.size()) << "after the report: " << report[lastByte + 1];
      break;
    case Halt::Breakpoint:
      EXPECT_EQ(FirstIndex(report, IsBreakpoint), lastByte + 1);
      EXPECT_EQ(lastByte + 2, report.size());
      break;
    case Halt::DeadLoop:
      EXPECT_EQ(FirstIndex(report, IsDeadLoopSignal), lastByte + 1);
      EXPECT_EQ(LastIndex(report, IsDeadLoopSignal) + 1, report.size());
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(
    PropertyMasks, DebugLibHaltingPolicy,
    testing::Values(PolicyRow{"default", true, true, true, Halt::Breakpoint},
                    PolicyRow{"props-1E", false, false, false, Halt::None},
                    PolicyRow{"props-1D", true, false, true, Halt::Breakpoint},
                    PolicyRow{"props-0F", true, true, true, Halt::None},
                    PolicyRow{"props-2F", true, true, true, Halt::DeadLoop},
                    // With both on, the breakpoint is taken and the dead loop never entered.
                    PolicyRow{"props-3F", true, true, true, Halt::Breakpoint}),
    [](const testing::TestParamInfo<PolicyRow>& info) {
      return TestNameOf(info.param.variant);
    });

}  // namespace
}  // namespace quarn::test
