// The interface record the driver entry publishes: its exact bytes, the
// private record around it, the handle it goes on, and what happens when
// the protocol is already in the handle database.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "DriverTestSupport.h"

namespace quarn::test {
namespace {

using model::Access;

std::vector<std::uint8_t> BytesAt(const void* address, std::size_t size) {
  const auto* bytes = static_cast<const std::uint8_t*>(address);
  return {bytes, bytes + size};
}

// What the whole private record must hold once installed on `handle`: the
// signature, the handle, then the published record.
std::vector<std::uint8_t> PrivateRecord(EFI_HANDLE handle) {
  std::vector<std::uint8_t> bytes(kPrivateSignature.begin(), kPrivateSignature.end());
  const std::vector<std::uint8_t> handleBytes = BytesAt(&handle, sizeof handle);
  bytes.insert(bytes.end(), handleBytes.begin(), handleBytes.end());
  bytes.insert(bytes.end(), kRecordBytes.begin(), kRecordBytes.end());
  return bytes;
}

// The handles `after` holds that `before` does not, in order.
std::vector<EFI_HANDLE> NewHandles(const std::vector<EFI_HANDLE>& before,
                                   const std::vector<EFI_HANDLE>& after) {
  std::vector<EFI_HANDLE> added;
  std::copy_if(after.begin(), after.end(), std::back_inserter(added), [&](EFI_HANDLE handle) {
    return std::find(before.begin(), before.end(), handle) == before.end();
  });
  return added;
}

// Checks that `handle` carries only the interface protocol and that its
// interface sits in a 56-byte boot-services data allocation holding
// exactly the private record: no byte of the pool's fill is left.
void ExpectPublishedOn(DriverHarness& h, EFI_HANDLE handle) {
  EXPECT_NE(handle, h.ImageHandle());
  EXPECT_EQ(h.Firmware().ProtocolsOn(handle), std::vector<model::Guid>{kRuxelGuid});
  const std::optional<void*> interface = h.Firmware().InterfaceOn(handle, kRuxelGuid);
  ASSERT_TRUE(interface.has_value());
  ASSERT_NE(*interface, nullptr);
  const auto* base = static_cast<const std::uint8_t*>(*interface) - kInterfaceOffset;
  EXPECT_EQ(h.Firmware().FindAllocation(base),
            (model::PoolAllocation{base, kPrivateRecordSize, EfiBootServicesData}));
  EXPECT_EQ(BytesAt(*interface, kRecordBytes.size()),
            std::vector<std::uint8_t>(kRecordBytes.begin(), kRecordBytes.end()));
  EXPECT_EQ(BytesAt(base, kPrivateRecordSize), PrivateRecord(handle));
}

TEST(DriverRecord, PublishedOnANewHandleWithItsExactBytes) {
  DriverHarness h;
  const std::vector<EFI_HANDLE> before = h.Firmware().Handles();
  ASSERT_EQ(h.Start(), EFI_SUCCESS);

  const std::vector<EFI_HANDLE> added = NewHandles(before, h.Firmware().Handles());
  ASSERT_EQ(added.size(), 1u);
  ExpectPublishedOn(h, added[0]);
  EXPECT_EQ(h.Firmware().HandlesWith(kRuxelGuid), added);
  EXPECT_EQ(h.Firmware().OutstandingAllocations(), 1u);

  // One allocation of the private record, one native install of its
  // interface part that produced the new handle.
  const std::vector<model::ServiceCall> allocations = h.Trace().Calls("AllocatePool");
  ASSERT_EQ(allocations.size(), 1u);
  EXPECT_EQ(allocations[0].size, kPrivateRecordSize);
  EXPECT_EQ(allocations[0].memoryType, static_cast<std::uint32_t>(EfiBootServicesData));
  const std::vector<model::ServiceCall> installs = h.Trace().Calls("InstallProtocolInterface");
  ASSERT_EQ(installs.size(), 1u);
  EXPECT_EQ(installs[0].guids, std::vector<model::Guid>{kRuxelGuid});
  EXPECT_EQ(installs[0].interfaces,
            std::vector<const void*>{static_cast<const std::uint8_t*>(allocations[0].pointer) +
                                     kInterfaceOffset});
  EXPECT_EQ(installs[0].handle, added[0]);
  EXPECT_EQ(installs[0].status, EFI_SUCCESS);

  // Resident: nothing torn down, the debug-mask protocol stays on the image
  // handle, and the protocol check found nothing to report.
  EXPECT_TRUE(h.Trace().Calls("UninstallMultipleProtocolInterfaces").empty());
  EXPECT_EQ(
      h.Firmware().ProtocolsOn(h.ImageHandle()),
      (std::vector<model::Guid>{model::Firmware::kImageHandleGuid, model::kDebugMaskProtocolGuid}));
  const std::vector<model::ServiceCall> locates = h.Trace().Calls("LocateProtocol");
  ASSERT_EQ(locates.size(), 1u);
  EXPECT_EQ(locates[0].status, EFI_NOT_FOUND);
  EXPECT_EQ(h.Com1Text(), "");
}

// ---- The protocol already in the database

struct AlreadyInstalledRow {
  const char* name;
  const char* variant;
  bool checked;  // assertions on: the database is asked and the check reports
};

class DriverRecordAlreadyInstalled : public testing::TestWithParam<AlreadyInstalledRow> {};

TEST_P(DriverRecordAlreadyInstalled, ASecondInstanceGoesOnANewHandle) {
  const AlreadyInstalledRow& row = GetParam();
  DriverHarness h(row.variant);
  std::array<std::uint8_t, 40> otherRecord{};
  const EFI_HANDLE existing = h.Firmware().CreateHandle(kRuxelGuid, otherRecord.data());
  const std::vector<EFI_HANDLE> before = h.Firmware().Handles();

  ASSERT_EQ(h.Start(), EFI_SUCCESS);

  const std::vector<EFI_HANDLE> added = NewHandles(before, h.Firmware().Handles());
  ASSERT_EQ(added.size(), 1u);
  ExpectPublishedOn(h, added[0]);
  EXPECT_EQ(h.Firmware().HandlesWith(kRuxelGuid), (std::vector<EFI_HANDLE>{existing, added[0]}));
  EXPECT_EQ(h.Firmware().InterfaceOn(existing, kRuxelGuid),
            std::optional<void*>{otherRecord.data()});

  const std::vector<model::ServiceCall> locates = h.Trace().Calls("LocateProtocol");
  ASSERT_EQ(locates.size(), row.checked ? 1u : 0u);
  std::string report;
  if (row.checked) {
    EXPECT_EQ(locates[0].guids, std::vector<model::Guid>{kRuxelGuid});
    EXPECT_EQ(locates[0].status, EFI_SUCCESS);
    report = AssertionLine(kDriverSource,
                           SourceLine(kDriverSource, "QuarnRuxelInterfaceEntry (",
                                      "ASSERT_PROTOCOL_ALREADY_INSTALLED ("),
                           "&gQuarnRuxelInterfaceProtocolGuid already installed in database");
  }
  EXPECT_EQ(h.Com1Text(), report);
  EXPECT_EQ(h.Com2Text(), report);
  EXPECT_EQ(h.Platform().Cpu().Breakpoints(), row.checked ? 1u : 0u);

  // The whole report, and the breakpoint after it, come before anything is
  // allocated.
  if (row.checked) {
    const std::vector<Access> trace = h.Trace().Entries();
    const std::size_t allocation =
        FirstIndex(trace, [](const Access& a) { return IsBootService(a, "AllocatePool"); });
    const auto afterAllocation = [&](auto match) {
      return std::any_of(trace.begin() + static_cast<std::ptrdiff_t>(allocation), trace.end(),
                         match);
    };
    EXPECT_FALSE(afterAllocation([](const Access& a) {
      return IsPortWrite(a, model::board::kCom1) || IsPortWrite(a, model::board::kCom2) ||
             IsBreakpoint(a);
    }));
  }
}

INSTANTIATE_TEST_SUITE_P(ProtocolPresent, DriverRecordAlreadyInstalled,
                         testing::Values(AlreadyInstalledRow{"assertions_on", "default", true},
                                         AlreadyInstalledRow{"assertions_off", "props-1E", false}),
                         [](const testing::TestParamInfo<AlreadyInstalledRow>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace quarn::test
