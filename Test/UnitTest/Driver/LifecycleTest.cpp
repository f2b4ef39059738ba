// The lifecycle of the image entry on failures: a failing constructor is
// reported and start-up goes on; a failing driver entry runs the
// destructor and its status comes back unchanged; a failing destructor or
// pool free is reported and changes nothing about that status. After every
// failing entry the pool is back where it started.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DriverTestSupport.h"

extern "C" {
#include <Guid/DebugMask.h>
}

namespace quarn::test {
namespace {

using model::Access;
using model::Service;

// Which variant, which level the first constructor settles from CMOS, and
// what the report must hold then.
struct ReportRow {
  const char* name;
  const char* variant;
  std::uint32_t cmosLevel;
  bool statusLine;
  bool assertionLine;
};

std::string RowName(const testing::TestParamInfo<ReportRow>& info) { return info.param.name; }

// Checks that the glue's report for a failing `routine` is all both UARTs
// carry and that it goes out after the failing `call`, whole before the
// breakpoint (when the row has one) and before the trace entry `limit`.
void ExpectGlueReport(DriverHarness& h, const ReportRow& row, std::string_view routine,
                      std::string_view statusName, std::string_view call, std::size_t limit) {
  const std::string report = GlueReport(kGlueSource, routine, statusName, row.statusLine, row.assertionLine);
  EXPECT_EQ(h.Com1Text(), report);
  EXPECT_EQ(h.Com2Text(), report);

  const std::vector<Access> trace = h.Trace().Entries();
  const std::size_t failed = FirstIndex(trace, [call](const Access& a) { return IsBootService(a, call); });
  const std::size_t breakpoint =
      FirstIndex(trace, IsBreakpoint);
  EXPECT_EQ(h.Platform().Cpu().Breakpoints(), row.assertionLine ? 1u : 0u);
  const std::size_t reportEnd = row.assertionLine ? breakpoint : limit;
  ASSERT_LE(reportEnd, limit);
  EXPECT_EQ(PortWriteText(trace, model::board::kCom1, failed, reportEnd), report);
  EXPECT_EQ(PortWriteText(trace, model::board::kCom2, failed, reportEnd), report);
}

// Assertions on: the status line only when the settled mask has the error
// level (CMOS 0 gives a mask of 0); assertions off: nothing at all.
const auto kReportRows =
    testing::Values(ReportRow{"mask_zero", "default", 0x00000000, false, true},
                    ReportRow{"mask_with_error_level", "default", 0x80000000, true, true},
                    ReportRow{"assertions_off", "props-1E", 0x80000000, false, false});

class DriverFailingConstructor : public testing::TestWithParam<ReportRow> {};

TEST_P(DriverFailingConstructor, IsReportedAndStartUpGoesOn) {
  const ReportRow& row = GetParam();
  // This report goes out before the serial console is programmed, so it
  // needs UARTs that earlier firmware left working (FIFO on), as on q35.
  DriverHarness h(row.variant, model::Preset::Q35);
  SetCmosMask(h, row.cmosLevel);
  h.Firmware().FailCall(Service::InstallMultipleProtocolInterfaces, 1, EFI_OUT_OF_RESOURCES);

  ASSERT_EQ(h.Start(), EFI_SUCCESS);

  // The later constructors and the entry ran: the record is published and
  // no destructor ran; the mask protocol never reached the image handle.
  EXPECT_EQ(h.Firmware().HandlesWith(kRuxelGuid).size(), 1u);
  EXPECT_FALSE(
      h.Firmware().InterfaceOn(h.ImageHandle(), model::kDebugMaskProtocolGuid).has_value());
  EXPECT_TRUE(h.Trace().Calls("UninstallMultipleProtocolInterfaces").empty());

  // The report and its breakpoint come after the failed install and before
  // the debug library constructor starts on the chipset.
  const std::size_t serial = FirstIndex(h.Trace().Entries(), IsSerialConsoleStart);
  ASSERT_LT(serial, h.Trace().Size());
  ExpectGlueReport(h, row, "DebugLevelConstructor", "Out of Resources",
                   "InstallMultipleProtocolInterfaces", serial);
}

INSTANTIATE_TEST_SUITE_P(MaskInstallFails, DriverFailingConstructor, kReportRows, RowName);

// ---- A failing driver entry

struct EntryFailureRow {
  const char* name;
  Service failing;
  EFI_STATUS injected;
  EFI_STATUS returned;
  std::vector<std::string> calls;  // every firmware call of the start
};

const std::vector<std::string> kConstructorCalls = {"InstallMultipleProtocolInterfaces", "RaiseTPL",
                                                    "RestoreTPL", "LocateProtocol"};

std::vector<std::string> StartCalls(std::initializer_list<const char*> entryCalls) {
  std::vector<std::string> calls = kConstructorCalls;
  calls.insert(calls.end(), entryCalls.begin(), entryCalls.end());
  calls.push_back("UninstallMultipleProtocolInterfaces");
  return calls;
}

class DriverFailingEntry : public testing::TestWithParam<EntryFailureRow> {};

TEST_P(DriverFailingEntry, RunsTheDestructorAndReturnsItsStatus) {
  const EntryFailureRow& row = GetParam();
  DriverHarness h;
  const std::size_t pool = h.Firmware().OutstandingAllocations();
  h.Firmware().FailCall(row.failing, 1, row.injected);

  EXPECT_EQ(h.Start(), row.returned);

  EXPECT_EQ(h.Trace().CallNames(), row.calls);
  EXPECT_TRUE(h.Firmware().HandlesWith(kRuxelGuid).empty());

  // The destructor took the debug-mask protocol off the image handle again.
  const std::vector<model::ServiceCall> uninstalls =
      h.Trace().Calls("UninstallMultipleProtocolInterfaces");
  ASSERT_EQ(uninstalls.size(), 1u);
  EXPECT_EQ(uninstalls[0].handle, h.ImageHandle());
  EXPECT_EQ(uninstalls[0].guids, std::vector<model::Guid>{model::kDebugMaskProtocolGuid});
  EXPECT_EQ(uninstalls[0].interfaces,
            std::vector<const void*>{h.Symbol<EFI_DEBUG_MASK_PROTOCOL*>("mDebugMaskProtocol")});
  EXPECT_EQ(uninstalls[0].status, EFI_SUCCESS);
  EXPECT_EQ(h.Firmware().ProtocolsOn(h.ImageHandle()),
            std::vector<model::Guid>{model::Firmware::kImageHandleGuid});

  // A record that was allocated went back: the very pointer the pool gave.
  const std::vector<model::ServiceCall> allocations = h.Trace().Calls("AllocatePool");
  const std::vector<model::ServiceCall> frees = h.Trace().Calls("FreePool");
  ASSERT_EQ(allocations.size(), 1u);
  if (row.failing == Service::InstallProtocolInterface) {
    ASSERT_EQ(frees.size(), 1u);
    EXPECT_NE(frees[0].pointer, nullptr);
    EXPECT_EQ(frees[0].pointer, allocations[0].pointer);
    EXPECT_EQ(frees[0].status, EFI_SUCCESS);
  }
  EXPECT_EQ(h.Firmware().OutstandingAllocations(), pool);

  // Nothing failed that would be reported.
  EXPECT_EQ(h.Com1Text(), "");
  EXPECT_EQ(h.Platform().Cpu().Breakpoints(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    EntryFails, DriverFailingEntry,
    testing::Values(
        // Whatever the pool says, no record means EFI_OUT_OF_RESOURCES.
        EntryFailureRow{"pool_exhausted", Service::AllocatePool, EFI_OUT_OF_RESOURCES,
                        EFI_OUT_OF_RESOURCES, StartCalls({"AllocatePool"})},
        EntryFailureRow{"pool_refuses", Service::AllocatePool, EFI_INVALID_PARAMETER,
                        EFI_OUT_OF_RESOURCES, StartCalls({"AllocatePool"})},
        // Whatever the install says, the entry answers EFI_DEVICE_ERROR.
        EntryFailureRow{"install_out_of_resources", Service::InstallProtocolInterface,
                        EFI_OUT_OF_RESOURCES, EFI_DEVICE_ERROR,
                        StartCalls({"AllocatePool", "InstallProtocolInterface", "FreePool"})},
        EntryFailureRow{"install_invalid_parameter", Service::InstallProtocolInterface,
                        EFI_INVALID_PARAMETER, EFI_DEVICE_ERROR,
                        StartCalls({"AllocatePool", "InstallProtocolInterface", "FreePool"})}),
    [](const testing::TestParamInfo<EntryFailureRow>& info) {
      return std::string(info.param.name);
    });

// ---- A failing destructor

class DriverFailingDestructor : public testing::TestWithParam<ReportRow> {};

TEST_P(DriverFailingDestructor, IsReportedAndTheEntryStatusStillReturned) {
  const ReportRow& row = GetParam();
  DriverHarness h(row.variant);
  SetCmosMask(h, row.cmosLevel);
  const std::size_t pool = h.Firmware().OutstandingAllocations();
  h.Firmware().FailCall(Service::InstallProtocolInterface, 1, EFI_OUT_OF_RESOURCES);
  h.Firmware().FailCall(Service::UninstallMultipleProtocolInterfaces, 1, EFI_INVALID_PARAMETER);

  EXPECT_EQ(h.Start(), EFI_DEVICE_ERROR);

  EXPECT_EQ(h.Trace().Calls("UninstallMultipleProtocolInterfaces").size(), 1u);
  EXPECT_EQ(h.Firmware().OutstandingAllocations(), pool);

  // The report is the last thing start-up does, the breakpoint after it.
  ExpectGlueReport(h, row, "DebugLevelDestructor", "Invalid Parameter",
                   "UninstallMultipleProtocolInterfaces", h.Trace().Size());
  if (row.assertionLine) {
    EXPECT_EQ(h.Trace().Entries().back().kind, model::AccessKind::Breakpoint);
  }
}

INSTANTIATE_TEST_SUITE_P(MaskUninstallFails, DriverFailingDestructor, kReportRows, RowName);

// ---- A failing pool free on the entry's failure path

TEST(DriverFailingFree, IsReportedByThePoolLibraryAndTheEntryStillFails) {
  DriverHarness h;
  SetCmosMask(h, 0x80000000);
  h.Firmware().FailCall(Service::InstallProtocolInterface, 1, EFI_OUT_OF_RESOURCES);
  h.Firmware().FailCall(Service::FreePool, 1, EFI_INVALID_PARAMETER);

  EXPECT_EQ(h.Start(), EFI_DEVICE_ERROR);

  const std::string report = StatusLine("Invalid Parameter") +
                             AssertionLine(kPoolSource,
                                           SourceLine(kPoolSource, "gBS->FreePool (Buffer);",
                                                      "ASSERT_EFI_ERROR (Status);"),
                                           ErrorStatusDescription());
  EXPECT_EQ(h.Com1Text(), report);
  EXPECT_EQ(h.Com2Text(), report);
  EXPECT_EQ(h.Platform().Cpu().Breakpoints(), 1u);
  // The destructor still ran after the report.
  EXPECT_FALSE(
      h.Firmware().InterfaceOn(h.ImageHandle(), model::kDebugMaskProtocolGuid).has_value());
  const std::vector<Access> trace = h.Trace().Entries();
  EXPECT_LT(
      FirstIndex(trace, IsBreakpoint),
      FirstIndex(trace,
                 [](const Access& a) { return IsBootService(a, "UninstallMultipleProtocolInterfaces"); }));
}

}  // namespace
}  // namespace quarn::test
