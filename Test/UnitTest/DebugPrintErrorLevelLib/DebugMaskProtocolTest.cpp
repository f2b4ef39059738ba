// The debug-mask protocol on the image handle, the constructor's install
// and its failure, the destructor, and the lookup as start-up runs it.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "DriverReports.h"
#include "LevelImage.h"

namespace quarn::test {
namespace {

using model::Access;
using model::ServiceCall;
using ::testing::HasSubstr;

constexpr UINTN kUnwritten = std::numeric_limits<UINTN>::max();

// What GetDebugMask stores, read through the installed protocol.
UINTN CurrentMask(EFI_DEBUG_MASK_PROTOCOL& protocol) {
  UINTN mask = kUnwritten;
  EXPECT_EQ(protocol.GetDebugMask(&protocol, &mask), EFI_SUCCESS);
  return mask;
}

TEST(DebugMaskProtocolTest, InstalledOnTheImageHandleWithItsRevisionAndMembers) {
  LevelImage image;
  ASSERT_EQ(image.Construct(), EFI_SUCCESS);

  EFI_DEBUG_MASK_PROTOCOL* installed = image.Installed();
  ASSERT_EQ(installed, &image.Protocol());
  EXPECT_EQ(installed->Revision, 0x00010000);
  EXPECT_EQ(installed->GetDebugMask, image.Harness().Symbol<EFI_GET_DEBUG_MASK>("GetDebugMask"));
  EXPECT_EQ(installed->SetDebugMask, image.Harness().Symbol<EFI_SET_DEBUG_MASK>("SetDebugMask"));
  EXPECT_EQ(image.Firmware().HandlesWith(model::kDebugMaskProtocolGuid),
            std::vector<EFI_HANDLE>{image.Harness().ImageHandle()});
  EXPECT_EQ(image.Trace().Calls("InstallMultipleProtocolInterfaces"),
            (std::vector<ServiceCall>{{.name = "InstallMultipleProtocolInterfaces",
                                       .guids = {model::kDebugMaskProtocolGuid},
                                       .interfaces = {installed},
                                       .handle = image.Harness().ImageHandle()}}));
}

TEST(DebugMaskProtocolTest, GetDebugMaskRefusesANullPointerAndStoresTheMaskZeroExtended) {
  LevelImage image;
  image.SetCmosLevel({0x46, 0x00, 0x00, 0x80});
  ASSERT_EQ(image.Construct(), EFI_SUCCESS);
  EFI_DEBUG_MASK_PROTOCOL& protocol = *image.Installed();

  EXPECT_EQ(protocol.GetDebugMask(&protocol, nullptr), EFI_INVALID_PARAMETER);
  // Neither member looks at This.
  UINTN mask = kUnwritten;
  EXPECT_EQ(protocol.GetDebugMask(nullptr, &mask), EFI_SUCCESS);
  EXPECT_EQ(mask, UINTN{0x80000046});
}

// GetDebugMask only reports: at a TPL that would let the lookup finish it
// still neither probes the TPL nor reads CMOS.
TEST(DebugMaskProtocolTest, GetDebugMaskDoesNotStartTheLookup) {
  LevelImage image;
  image.SetCmosLevel(kCmosBytes);
  image.Firmware().SetTpl(TPL_NOTIFY);
  ASSERT_EQ(image.Construct(), EFI_SUCCESS);
  image.Firmware().SetTpl(TPL_APPLICATION);
  const std::size_t mark = image.Trace().Size();

  EXPECT_EQ(CurrentMask(*image.Installed()), 0u);
  EXPECT_EQ(image.Trace().Since(mark), std::vector<Access>{});
  EXPECT_FALSE(image.Settled());
}

struct SetCase {
  UINTN value;
  std::uint32_t mask;  // the mask once the lookup has finished
  bool fromCmos;
};

// After the lookup: the low 32 bits are the mask from then on, 0 included,
// and CMOS is not read again.
TEST(DebugMaskProtocolTest, SetDebugMaskAfterSettlingKeepsTheLow32Bits) {
  for (const SetCase& c : {SetCase{0x80000000, 0x80000000, false}, SetCase{0xFFFFFFFF80000040, 0x80000040, false},
                           SetCase{0x0000000100000000, 0, false}, SetCase{0, 0, false}}) {
    SCOPED_TRACE(model::Hex(c.value));
    LevelImage image;
    image.SetCmosLevel(kCmosBytes);
    ASSERT_EQ(image.Construct(), EFI_SUCCESS);
    ASSERT_EQ(image.Level(), kCmosMask);
    EFI_DEBUG_MASK_PROTOCOL& protocol = *image.Installed();

    EXPECT_EQ(protocol.SetDebugMask(nullptr, c.value), EFI_SUCCESS);
    EXPECT_EQ(CurrentMask(protocol), UINTN{c.mask});
    for (const EFI_TPL tpl : {TPL_APPLICATION, TPL_CALLBACK}) {
      image.Firmware().SetTpl(tpl);
      EXPECT_EQ(image.Level(), c.mask);
    }
    EXPECT_EQ(image.CmosTrace(), CmosLevelReads(kCmosBytes));
  }
}

// Before the lookup has finished: a mask that is 0 in its low 32 bits is
// replaced by CMOS when it finishes; any other stays.
TEST(DebugMaskProtocolTest, SetDebugMaskBeforeSettlingIsReplacedByCmosOnlyWhenZero) {
  for (const SetCase& c : {SetCase{0, kCmosMask, true}, SetCase{0x0000000100000000, kCmosMask, true},
                           SetCase{0x20, 0x20, false}, SetCase{0xFFFFFFFF00000020, 0x20, false}}) {
    SCOPED_TRACE(model::Hex(c.value));
    LevelImage image;
    image.SetCmosLevel(kCmosBytes);
    image.Firmware().SetTpl(TPL_NOTIFY);
    ASSERT_EQ(image.Construct(), EFI_SUCCESS);
    EFI_DEBUG_MASK_PROTOCOL& protocol = *image.Installed();

    EXPECT_EQ(protocol.SetDebugMask(&protocol, c.value), EFI_SUCCESS);
    EXPECT_FALSE(image.Settled());
    EXPECT_EQ(CurrentMask(protocol), UINTN{static_cast<std::uint32_t>(c.value)});

    image.Firmware().SetTpl(TPL_CALLBACK);
    EXPECT_EQ(image.Level(), c.mask);
    EXPECT_TRUE(image.Settled());
    EXPECT_EQ(CurrentMask(protocol), UINTN{c.mask});
    EXPECT_EQ(image.CmosTrace(), c.fromCmos ? CmosLevelReads(kCmosBytes) : std::vector<Access>{});
  }
}

// The library class's own setter follows SetDebugMask's rules: it touches
// nothing but the mask and leaves the settled state alone, so only a 0 set
// before the lookup finishes gives way to CMOS.
TEST(SetDebugPrintErrorLevelTest, ReplacesTheMaskAsSetDebugMaskDoes) {
  struct Case {
    const char* name;
    bool settledBefore;
    std::uint32_t value;
    std::uint32_t mask;  // once the lookup has finished
    bool fromCmos;       // CMOS was read after the set
  };
  for (const Case& c : {Case{"after settling", true, 0x80000040, 0x80000040, false},
                        Case{"0 after settling", true, 0, 0, false},
                        Case{"before settling", false, 0x20, 0x20, false},
                        Case{"0 before settling", false, 0, kCmosMask, true}}) {
    SCOPED_TRACE(c.name);
    LevelImage image;
    image.SetCmosLevel(kCmosBytes);
    image.Firmware().SetTpl(c.settledBefore ? TPL_APPLICATION : TPL_NOTIFY);
    ASSERT_EQ(image.Construct(), EFI_SUCCESS);
    ASSERT_EQ(image.Settled() != FALSE, c.settledBefore);
    const std::size_t cmosReadsBefore = image.CmosLevelByteReads();
    const std::size_t mark = image.Trace().Size();

    EXPECT_TRUE(image.SetLevel(c.value));
    EXPECT_EQ(image.Trace().Since(mark), std::vector<Access>{});
    EXPECT_EQ(image.Settled() != FALSE, c.settledBefore);
    EXPECT_EQ(CurrentMask(*image.Installed()), UINTN{c.value});

    image.Firmware().SetTpl(TPL_CALLBACK);
    EXPECT_EQ(image.Level(), c.mask);
    EXPECT_EQ(CurrentMask(*image.Installed()), UINTN{c.mask});
    EXPECT_EQ(image.CmosLevelByteReads() - cmosReadsBefore, c.fromCmos ? 4u : 0u);
  }
}

// The install's status comes back unchanged, and the lookup still runs, so
// the image's own messages get their mask.
TEST(DebugMaskInstallFailureTest, ConstructorReturnsTheStatusAndStillSettlesTheMask) {
  for (const EFI_STATUS status : {EFI_OUT_OF_RESOURCES, EFI_INVALID_PARAMETER}) {
    SCOPED_TRACE(model::StatusText(status));
    LevelImage image;
    image.SetCmosLevel(kCmosBytes);
    image.Firmware().FailCall(model::Service::InstallMultipleProtocolInterfaces, 1, status);

    EXPECT_EQ(image.Construct(), status);
    EXPECT_EQ(image.Installed(), nullptr);
    EXPECT_TRUE(image.Settled());
    EXPECT_EQ(image.MaskGlobal(), kCmosMask);
    EXPECT_EQ(image.CmosTrace(), CmosLevelReads(kCmosBytes));
  }
}

// Start-up reports the failed install through the entry glue's
// error-status assertion and goes on. The status line is a DEBUG message
// at level 0x80000000, so it appears only when the mask the lookup has
// just settled holds that bit: proof that the lookup ran before the report.
// The report goes out before the serial console is programmed, so the UARTs
// are the ones earlier firmware set up (with their FIFOs on), as on q35.
TEST(DebugMaskInstallFailureTest, StartUpReportsItAndCarriesOn) {
  struct Case {
    CmosLevel bytes;
    bool statusLine;
  };
  for (const Case& c : {Case{{0x00, 0x00, 0x00, 0x80}, true}, Case{{0x46, 0x00, 0x00, 0x00}, false}}) {
    SCOPED_TRACE(c.statusLine ? "mask with 0x80000000" : "mask without 0x80000000");
    LevelImage image("default", model::Preset::Q35);
    image.SetCmosLevel(c.bytes);
    image.Firmware().FailCall(model::Service::InstallMultipleProtocolInterfaces, 1, EFI_OUT_OF_RESOURCES);

    EXPECT_EQ(image.Harness().Start(), EFI_SUCCESS);
    EXPECT_EQ(image.Installed(), nullptr);
    const std::string text = image.Harness().Com1Text();
    const std::string statusLine = "\r\nASSERT_EFI_ERROR (Status = Out of Resources)\r\n";
    EXPECT_EQ(text.find(statusLine) != std::string::npos, c.statusLine) << text;
    EXPECT_THAT(text, HasSubstr("] AutoGen.c(" + std::to_string(GlueReportLine("DebugLevelConstructor")) +
                                "): " + ErrorStatusDescription() + "\r\n"));
    EXPECT_EQ(image.Trace().OfKind(model::AccessKind::Breakpoint).size(), 1u);
    EXPECT_EQ(image.Trace().Calls("UninstallMultipleProtocolInterfaces"), std::vector<ServiceCall>{});
  }
}

TEST(DebugMaskDestructorTest, RemovesTheProtocolAndReturnsTheUninstallStatus) {
  for (const EFI_STATUS status : {EFI_SUCCESS, EFI_DEVICE_ERROR}) {
    SCOPED_TRACE(model::StatusText(status));
    LevelImage image;
    ASSERT_EQ(image.Construct(), EFI_SUCCESS);
    if (EFI_ERROR(status)) {
      image.Firmware().FailCall(model::Service::UninstallMultipleProtocolInterfaces, 1, status);
    }

    EXPECT_EQ(image.Destruct(), status);
    EXPECT_EQ(image.Installed(), EFI_ERROR(status) ? &image.Protocol() : nullptr);
    const auto calls = image.Trace().Calls("UninstallMultipleProtocolInterfaces");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].handle, image.Harness().ImageHandle());
    EXPECT_EQ(calls[0].guids, std::vector<model::Guid>{model::kDebugMaskProtocolGuid});
    EXPECT_EQ(calls[0].interfaces, std::vector<const void*>{&image.Protocol()});
  }
}

// A failing driver entry makes start-up run the destructor: the protocol
// leaves the image handle (which stays), and the mask, its settled state
// and the stored system table stay as they were.
TEST(DebugMaskDestructorTest, FailingEntryRemovesTheProtocolAndKeepsTheMask) {
  struct Case {
    model::Service service;
    EFI_STATUS entryStatus;
  };
  for (const Case& c : {Case{model::Service::AllocatePool, EFI_OUT_OF_RESOURCES},
                        Case{model::Service::InstallProtocolInterface, EFI_DEVICE_ERROR}}) {
    SCOPED_TRACE(model::StatusText(c.entryStatus));
    LevelImage image;
    image.SetCmosLevel(kCmosBytes);
    image.Firmware().FailCall(c.service, 1, c.entryStatus);

    EXPECT_EQ(image.Harness().Start(), c.entryStatus);
    EXPECT_EQ(image.Installed(), nullptr);
    EXPECT_TRUE(image.Firmware().HandleExists(image.Harness().ImageHandle()));
    const auto calls = image.Trace().Calls("UninstallMultipleProtocolInterfaces");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].status, EFI_SUCCESS);
    EXPECT_EQ(calls[0].handle, image.Harness().ImageHandle());

    EXPECT_TRUE(image.Settled());
    EXPECT_EQ(image.StoredSystemTable(), image.Harness().SystemTable());
    EXPECT_EQ(image.Level(), kCmosMask);
    EXPECT_EQ(CurrentMask(image.Protocol()), UINTN{kCmosMask});
    EXPECT_EQ(image.CmosLevelByteReads(), 4u);
  }
}

TEST(DebugMaskDestructorTest, SuccessfulStartUpLeavesTheProtocolInstalled) {
  LevelImage image;
  EXPECT_EQ(image.Harness().Start(), EFI_SUCCESS);
  EXPECT_EQ(image.Installed(), &image.Protocol());
  EXPECT_EQ(image.Trace().Calls("UninstallMultipleProtocolInterfaces"), std::vector<ServiceCall>{});
}

// The lookup as start-up runs it: the first constructor settles the mask
// before the serial console's constructor touches a UART, unless the TPL
// keeps it open.
TEST(LevelStartUpTest, FirstConstructorSettlesTheMaskFromItsSource) {
  struct Case {
    const char* name;
    const char* variant;
    EFI_TPL tpl;
    std::function<void(LevelImage&)> arrange;
    std::uint32_t mask;
    std::size_t cmosLevelReads;
  };
  const std::vector<Case> cases = {
      {"CmosAtTplApplication", "default", TPL_APPLICATION,
       [](LevelImage& image) { image.SetCmosLevel({0x40, 0x00, 0x00, 0x80}); }, 0x80000040, 4},
      {"LevelHob", "default", TPL_APPLICATION,
       [](LevelImage& image) {
         image.SetCmosLevel(kCmosBytes);
         image.PublishLevelHob(0x80000046);
       },
       0x80000046, 0},
      {"BuildTimeDefault", "level-default", TPL_APPLICATION,
       [](LevelImage& image) {
         image.SetCmosLevel(kCmosBytes);
         image.PublishLevelHob(0x80000046);
       },
       0x80000042, 0},
      {"CmosLeftForLaterAtTplNotify", "default", TPL_NOTIFY,
       [](LevelImage& image) { image.SetCmosLevel(kCmosBytes); }, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LevelImage image(c.variant);
    c.arrange(image);
    image.Firmware().SetTpl(c.tpl);

    EXPECT_EQ(image.Harness().Start(), EFI_SUCCESS);
    EXPECT_EQ(CurrentMask(*image.Installed()), UINTN{c.mask});
    EXPECT_EQ(image.CmosLevelByteReads(), c.cmosLevelReads);

    // The level bytes, when read, come before the first UART access.
    const std::vector<Access> entries = image.Trace().Entries();
    const auto isUart = [](const Access& a) {
      return (a.kind == model::AccessKind::IoRead || a.kind == model::AccessKind::IoWrite) &&
             ((a.address >= model::board::kCom1 && a.address < model::board::kCom1 + 8u) ||
              (a.address >= model::board::kCom2 && a.address < model::board::kCom2 + 8u));
    };
    const auto isLevelIndex = [](const Access& a) {
      return a.kind == model::AccessKind::IoWrite && a.address == model::Cmos::kIndexPort &&
             a.value >= kCmosMaskOffset && a.value < kCmosMaskOffset + 4u;
    };
    const auto firstUart = std::find_if(entries.begin(), entries.end(), isUart);
    ASSERT_NE(firstUart, entries.end());
    EXPECT_EQ(std::count_if(entries.begin(), firstUart, isLevelIndex), static_cast<long>(c.cmosLevelReads));
  }

  // Opened at TPL_NOTIFY, the lookup finishes on the first later call at
  // TPL_CALLBACK.
  LevelImage image;
  image.SetCmosLevel(kCmosBytes);
  image.Firmware().SetTpl(TPL_NOTIFY);
  ASSERT_EQ(image.Harness().Start(), EFI_SUCCESS);
  image.Firmware().SetTpl(TPL_CALLBACK);
  EXPECT_EQ(image.Level(), kCmosMask);
  EXPECT_EQ(image.CmosLevelByteReads(), 4u);
}

}  // namespace
}  // namespace quarn::test
