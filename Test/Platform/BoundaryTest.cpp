// A C shared library loaded as a host image crosses the boundary into the
// model: HostPlatform* calls and EFIAPI boot services through the system
// table, under the sanitizers.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "HostImage.h"
#include "Platform.h"

namespace quarn::model {
namespace {

// Loads the boundary image as a shared library, runs its entry point against a model platform and
// compares what the devices, the firmware and the trace hold afterwards. The fixture builds a
// Board platform for each test and makes it current through PlatformScope, because the image's
// boot-service calls act on the current platform. SetUp seeds the CMOS byte and the decode
// register that the image reads, so its output can be predicted.
class BoundaryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform->Cmos().SetByte(0x7A, 'R');
    // The image ORs in 0x1010, giving 0xFFFF1010; the set upper half shows that it kept the bits
    // it read.
    platform->Mmio().SetRegister(kDecodeMirror, 0xFFFF0000);
  }

  static constexpr std::uint64_t kDecodeMirror = board::kRegisterWindow + board::kDecodeMirrorOffset;
  // Must stay ahead of scope and imageHandle, whose initialisers dereference it. Destruction runs
  // in reverse, so the scope ends before the platform goes.
  std::unique_ptr<Platform> platform = MakePlatform(Preset::Board);
  PlatformScope scope{*platform};
  EFI_HANDLE imageHandle = platform->Firmware().CreateImageHandle();
};

TEST_F(BoundaryTest, ImageCodeReachesDevicesAndBootServices) {
  HostImage image(QUARN_BOUNDARY_IMAGE);
  const EFI_GUID recordGuid = *image.Symbol<const EFI_GUID*>("gBoundaryRecordGuid");
  const EFI_GUID markerGuid = *image.Symbol<const EFI_GUID*>("gBoundaryMarkerGuid");
  // Kept as a pointer, because the address itself is the installed interface; it is valid only
  // while the image stays loaded.
  auto* marker = image.Symbol<const UINT32*>("mBoundaryEntryCount");

  ASSERT_EQ(image.EntryPoint()(imageHandle, platform->Firmware().SystemTable()), EFI_SUCCESS);

  EXPECT_EQ(platform->Uart(0x3F8).TransmittedText(), "R");
  EXPECT_EQ(platform->Mmio().Register(kDecodeMirror), 0xFFFF1010u);
  EXPECT_EQ(platform->Cpu().Breakpoints(), 1u);
  EXPECT_TRUE(platform->Cpu().InterruptsEnabled());
  // The image turns interrupts off, then restores the saved state, which was on: one change each
  // way.
  EXPECT_EQ(platform->Trace().OfKind(AccessKind::InterruptDisable).size(), 1u);
  EXPECT_EQ(platform->Trace().OfKind(AccessKind::InterruptEnable).size(), 1u);
  EXPECT_EQ(platform->Trace().CallNames(),
            (std::vector<std::string>{"RaiseTPL", "RestoreTPL", "AllocatePool",
                                      "InstallMultipleProtocolInterfaces", "LocateProtocol",
                                      "CalculateCrc32", "UninstallMultipleProtocolInterfaces",
                                      "FreePool"}));
  const ServiceCall install = platform->Trace().Calls("InstallMultipleProtocolInterfaces")[0];
  EXPECT_EQ(install.guids, (std::vector<Guid>{recordGuid, markerGuid}));
  EXPECT_EQ(install.handle, imageHandle);
  // The record's GUID is gone because the image uninstalled it; the marker follows the handle's
  // own protocol in installation order.
  EXPECT_EQ(platform->Firmware().ProtocolsOn(imageHandle),
            (std::vector<Guid>{Firmware::kImageHandleGuid, markerGuid}));
  EXPECT_EQ(platform->Firmware().InterfaceOn(imageHandle, markerGuid),
            std::optional<void*>{const_cast<UINT32*>(marker)});
  EXPECT_EQ(platform->Firmware().OutstandingAllocations(), 0u);
  EXPECT_EQ(platform->Firmware().Tpl(), static_cast<EFI_TPL>(TPL_APPLICATION));
}

TEST_F(BoundaryTest, AnInjectedFaultTravelsBackThroughTheImage) {
  // Counting starts when the fault is armed, so 1 hits the image's only install call. The image
  // then frees its record and returns the injected status, which is why no allocation or new
  // protocol remains.
  platform->Firmware().FailCall(Service::InstallMultipleProtocolInterfaces, 1,
                                EFI_OUT_OF_RESOURCES);
  HostImage image(QUARN_BOUNDARY_IMAGE);
  EXPECT_EQ(image.EntryPoint()(imageHandle, platform->Firmware().SystemTable()),
            EFI_OUT_OF_RESOURCES);
  EXPECT_EQ(platform->Firmware().ProtocolsOn(imageHandle),
            std::vector<Guid>{Firmware::kImageHandleGuid});
  EXPECT_EQ(platform->Firmware().OutstandingAllocations(), 0u);
}

TEST_F(BoundaryTest, EachLoadStartsWithFreshGlobals) {
  // The image is destroyed at the end of each pass. Were its data kept, the second pass would
  // start at 1 instead of 0.
  for (int load = 0; load < 2; ++load) {
    HostImage image(QUARN_BOUNDARY_IMAGE);
    // EFIAPI has to match the image's declaration, or the call would use the wrong calling
    // convention.
    const auto count = image.Symbol<UINT32(EFIAPI*)()>("BoundaryEntryCount");
    EXPECT_EQ(count(), 0u) << "load " << load;
    // The earlier marker stays on the old handle, and UEFI refuses a second interface for the same
    // GUID on one handle.
    EFI_HANDLE handle = platform->Firmware().CreateImageHandle();
    ASSERT_EQ(image.EntryPoint()(handle, platform->Firmware().SystemTable()), EFI_SUCCESS);
    EXPECT_EQ(count(), 1u) << "load " << load;
  }
}

// Needs no fixture: no image code runs here, so no platform has to be current.
TEST(HostImageTest, LoadAndLookupFailuresNameTheFileAndTheSymbol) {
  try {
    HostImage missing("/nonexistent/QuarnRuxelInterface-none.so");
    FAIL() << "a missing file loaded";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find("/nonexistent/QuarnRuxelInterface-none.so"),
              std::string::npos)
        << error.what();
  }
  HostImage image(QUARN_BOUNDARY_IMAGE);
  EXPECT_FALSE(image.Has("NoSuchSymbol"));
  EXPECT_TRUE(image.Has("_ModuleEntryPoint"));
  try {
    image.Symbol<void*>("NoSuchSymbol");
    FAIL() << "a missing symbol was found";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find("does not export NoSuchSymbol"), std::string::npos)
        << error.what();
  }
}

}  // namespace
}  // namespace quarn::model
