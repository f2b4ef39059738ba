// The reports the entry glue raises for a failing constructor: what they
// say, that the first constructor's report goes out before the serial
// console is programmed (on the UARTs as the earlier firmware left them),
// the halt that follows, and that start-up then goes on.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "DebugLibSupport.h"

namespace quarn::test {
namespace {

enum class Failing { MaskInstall, SerialInit };
enum class Halt { None, Breakpoint, DeadLoop };

struct StartupRow {
  const char* name;
  const char* variant;
  Failing failing;
  EFI_TPL tpl;
  std::uint32_t cmosMask;
  bool statusLine;
  bool assertionLine;
  Halt halt;
  std::size_t maskLookups;  // TPL probes before the console is programmed
};

void PrintTo(const StartupRow& row, std::ostream* out) { *out << row.name << " (" << row.variant << ")"; }

class DebugLibStartupReport : public testing::TestWithParam<StartupRow> {};

TEST_P(DebugLibStartupReport, ReportedBeforeTheConsoleAndStartUpGoesOn) {
  const StartupRow& row = GetParam();
  DriverHarness h(row.variant, model::Preset::Q35);  // UARTs as the earlier firmware left them
  SetCmosMask(h, row.cmosMask);
  h.Firmware().SetTpl(row.tpl);
  if (row.failing == Failing::MaskInstall) {
    h.Firmware().FailCall(model::Service::InstallMultipleProtocolInterfaces, 1, EFI_OUT_OF_RESOURCES);
  }

  EFI_STATUS status = EFI_NOT_STARTED;
  const DebuggerOutcome outcome = RunWithDebugger(h, [&] { status = h.Start(); });
  ASSERT_TRUE(outcome.returned);

  // Start-up went on: the record is published and the entry succeeded.
  EXPECT_EQ(status, EFI_SUCCESS);
  EXPECT_EQ(h.Firmware().HandlesWith(*h.Symbol<EFI_GUID*>("gQuarnRuxelInterfaceProtocolGuid")).size(), 1u);

  const bool maskFails = row.failing == Failing::MaskInstall;
  const std::string statusText = maskFails ? "Out of Resources" : "Not Ready";
  const std::string console = h.Com1Text();
  // Without an assertion line there is no recorded name to find.
  const std::string glueName(kGlueSource);
  const std::string expected =
      GlueReport(glueName, maskFails ? "DebugLevelConstructor" : "QuarnDebugLibConstructor", statusText,
                 row.statusLine, row.assertionLine);
  EXPECT_EQ(console, expected);
  EXPECT_EQ(h.Com2Text(), expected);

  // The report is complete before SerialPortInitialize opens the first
  // divisor latch (the failing hook never gets that far).
  const std::vector<Access> trace = h.Trace().Entries();
  const std::size_t programmed = FirstIndex(
      trace, [](const Access& a) { return IsDivisorLatchOpen(a, model::board::kCom1); });
  EXPECT_EQ(programmed == trace.size(), !maskFails);
  const std::vector<Access> early(trace.begin(), trace.begin() + static_cast<std::ptrdiff_t>(programmed));
  EXPECT_EQ(PortWriteText(early, model::board::kCom1), expected);
  EXPECT_EQ(PortWriteText(early, model::board::kCom2), expected);
  EXPECT_EQ(std::count_if(early.begin(), early.end(),
                          [](const Access& a) { return IsBootService(a, "RaiseTPL"); }),
            static_cast<std::ptrdiff_t>(row.maskLookups));

  // The halt follows the report, before start-up goes on.
  const std::size_t lastByte =
      LastIndex(early, [](const Access& a) { return IsPortWrite(a, model::board::kCom2); });
  const auto breakpoints = std::count_if(trace.begin(), trace.end(), IsBreakpoint);
  EXPECT_EQ(breakpoints, row.halt == Halt::Breakpoint ? 1 : 0);
  EXPECT_EQ(outcome.loopEntered, row.halt == Halt::DeadLoop);
  const std::vector<std::uint32_t> signals =
      row.halt == Halt::DeadLoop ? std::vector<std::uint32_t>{kLoopEntered, kLoopReleased}
                                 : std::vector<std::uint32_t>{};
  EXPECT_EQ(h.Platform().PortSink().Values(), signals);
  if (row.halt != Halt::None) {
    const std::size_t halt = FirstIndex(trace, [](const Access& a) {
      return IsBreakpoint(a) || IsPortWrite(a, model::PortSink::kDefaultPort);
    });
    EXPECT_GT(halt, lastByte);
    EXPECT_LT(halt, programmed);
  }
}

INSTANTIATE_TEST_SUITE_P(
    FailingConstructors, DebugLibStartupReport,
    testing::Values(
        // The first constructor settles the mask from CMOS before it returns.
        StartupRow{"mask_with_error_level", "default", Failing::MaskInstall, TPL_APPLICATION,
                   0x80000000, true, true, Halt::Breakpoint, 1},
        StartupRow{"mask_zero", "default", Failing::MaskInstall, TPL_APPLICATION, 0, false, true,
                   Halt::Breakpoint, 1},
        // At TPL_NOTIFY the lookup stays open: the status line asks the mask
        // (a second probe), finds 0 and is not printed.
        StartupRow{"lookup_open", "default", Failing::MaskInstall, TPL_NOTIFY, 0x80000000, false,
                   true, Halt::Breakpoint, 2},
        // Filtered by the caller's tests: the mask is never asked.
        StartupRow{"debug_messages_off", "props-1D", Failing::MaskInstall, TPL_NOTIFY, 0x80000000,
                   false, true, Halt::Breakpoint, 1},
        StartupRow{"error_level_removed_lookup_open", "fixed-level-7F", Failing::MaskInstall,
                   TPL_NOTIFY, 0x80000000, false, true, Halt::Breakpoint, 1},
        StartupRow{"error_level_removed", "fixed-level-7F", Failing::MaskInstall, TPL_APPLICATION,
                   0x80000000, false, true, Halt::Breakpoint, 1},
        StartupRow{"assertions_off", "props-1E", Failing::MaskInstall, TPL_APPLICATION, 0x80000000,
                   false, false, Halt::None, 1},
        StartupRow{"no_halt", "props-0F", Failing::MaskInstall, TPL_APPLICATION, 0x80000000, true,
                   true, Halt::None, 1},
        StartupRow{"dead_loop", "props-2F", Failing::MaskInstall, TPL_APPLICATION, 0x80000000, true,
                   true, Halt::DeadLoop, 1},
        // The second constructor: the hook refuses, the UARTs stay untouched.
        StartupRow{"serial_init_fails", "hook-fails", Failing::SerialInit, TPL_APPLICATION,
                   0x80000000, true, true, Halt::Breakpoint, 1}),
    [](const testing::TestParamInfo<StartupRow>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quarn::test
