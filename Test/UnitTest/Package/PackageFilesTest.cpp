// The standalone build takes every build-time value from QuarnRuxelPkg.dsc
// through the generated AutoGen.h. These tests check that the generated
// values agree with the .dsc, that the package's GUIDs agree with the
// headers other drivers compile against, and that bad package files are
// refused with a message that says where.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>

#include "PackageFiles/BuildValues.hpp"

extern "C" {
#include QUARN_AUTOGEN_HEADER
#include <Guid/DebugMask.h>
#include <Guid/HobList.h>
#include <Protocol/QuarnRuxelInterface.h>
}

namespace {

namespace ag = quarn::package;
const std::filesystem::path kRoot = QUARN_SOURCE_ROOT;

ag::Declarations PackageDeclarations() {
  ag::Declarations d;
  for (const char* dec : {"Standalone/Packages/MdePkg.dec", "Standalone/Packages/MdeModulePkg.dec",
                          "QuarnRuxelPkg.dec"}) {
    d = ag::ReadDec(kRoot / dec, std::move(d));
  }
  return d;
}

// The generated value of every PCD, as the module's code sees it.
std::map<std::string, std::uint64_t> GeneratedValues() {
#define QUARN_PCD(Name) {#Name, static_cast<std::uint64_t>(_PCD_VALUE_##Name)}
  return {QUARN_PCD(PcdDebugPropertyMask),
          QUARN_PCD(PcdFixedDebugPrintErrorLevel),
          QUARN_PCD(PcdMaximumAsciiStringLength),
          QUARN_PCD(PcdMaximumUnicodeStringLength),
          QUARN_PCD(PcdDebugPrintErrorLevel),
          QUARN_PCD(PcdDebugLevelOverride),
          QUARN_PCD(PcdSerialUseHardwareFlowControl),
          QUARN_PCD(PcdSerialDetectCable),
          QUARN_PCD(PcdSerialUseMmio),
          QUARN_PCD(PcdSerialRegisterBase),
          QUARN_PCD(PcdSerialRegisterStride),
          QUARN_PCD(PcdSerialBaudRate),
          QUARN_PCD(PcdSerialClockRate),
          QUARN_PCD(PcdSerialLineControl),
          QUARN_PCD(PcdSerialFifoControl),
          QUARN_PCD(PcdSerialExtendedTxFifoSize)};
#undef QUARN_PCD
}

TEST(GeneratedValues, AgreeWithEveryValueOfTheDsc) {
  const auto generated = GeneratedValues();
  const auto dsc = ag::ReadDscPcds(kRoot / "QuarnRuxelPkg.dsc", PackageDeclarations());
  for (const auto& pcd : dsc) {
    const auto& name = pcd.declaration.name;
    if (pcd.declaration.type == ag::PcdType::Pointer) {
      EXPECT_EQ(std::vector<std::uint8_t>(_PCD_VALUE_PcdSerialPciDeviceInfo,
                                          _PCD_VALUE_PcdSerialPciDeviceInfo + _PCD_SIZE_PcdSerialPciDeviceInfo),
                pcd.bytes)
          << name;
      continue;
    }
    auto it = generated.find(name);
    ASSERT_NE(it, generated.end()) << name << " is set in the .dsc but not checked here";
    EXPECT_EQ(it->second, pcd.number) << name;
  }
  EXPECT_EQ(dsc.size(), generated.size() + 1) << "every checked PCD is set in the .dsc";
}

TEST(GeneratedValues, ShipTheDebugPropertiesOfTheProduct) {
  // Assertions, messages, debug code, clear memory and the breakpoint; no
  // dead loop. Test variants change this by override only.
  EXPECT_EQ(_PCD_VALUE_PcdDebugPropertyMask, 0x1F);
  EXPECT_EQ(_PCD_VALUE_PcdFixedDebugPrintErrorLevel, 0xFFFFFFFFu);
  EXPECT_EQ(_PCD_VALUE_PcdSerialRegisterBase, 0x3F8u);
}

TEST(PackageGuids, DecAgreesWithTheHeaders) {
  const std::map<std::string, EFI_GUID> headers = {
      {"gQuarnRuxelInterfaceProtocolGuid", QUARN_RUXEL_INTERFACE_PROTOCOL_GUID},
      {"gEfiHobListGuid", HOB_LIST_GUID},
      {"gEfiDebugMaskProtocolGuid", EFI_DEBUG_MASK_PROTOCOL_GUID}};
  const auto declarations = PackageDeclarations();
  for (const auto& [name, header] : headers) {
    auto it = std::find_if(declarations.guids.begin(), declarations.guids.end(),
                           [&](const ag::GuidDeclaration& g) { return g.name == name; });
    ASSERT_NE(it, declarations.guids.end()) << name;
    const ag::Guid expected{header.Data1, header.Data2, header.Data3,
                            std::to_array(header.Data4)};
    EXPECT_TRUE(it->value == expected) << name;
  }
}

TEST(ModuleDescription, HasTheDriverIdentityAndNoRevisionOrUnload) {
  const auto inf = kRoot / "Feature/QuarnRuxelInterfaceDxe/QuarnRuxelInterfaceDxe.inf";
  EXPECT_EQ(ag::ReadInfDefine(inf, "BASE_NAME"), "QuarnRuxelInterface");
  EXPECT_EQ(ag::ReadInfDefine(inf, "MODULE_TYPE"), "DXE_DRIVER");
  EXPECT_EQ(ag::ReadInfDefine(inf, "ENTRY_POINT"), "QuarnRuxelInterfaceEntry");
  EXPECT_EQ(ag::ReadInfDefine(inf, "UEFI_SPECIFICATION_VERSION"), std::nullopt);
  EXPECT_EQ(ag::ReadInfDefine(inf, "UNLOAD_IMAGE"), std::nullopt);
}

class BadPackageFiles : public ::testing::Test {
 protected:
  std::filesystem::path Write(const std::string& name, const std::string& text) {
    auto path = dir / name;
    std::ofstream(path) << text;
    return path;
  }
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() /
          ("quarn-autogen-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::create_directories(dir);
    dec = Write("Test.dec",
                "[PcdsFixedAtBuild]\n  gTs.PcdByte|0|UINT8|1\n  gTs.PcdPtr|{0}|VOID*|2\n"
                "[PcdsFeatureFlag]\n  gTs.PcdFlag|FALSE|BOOLEAN|3\n");
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  std::filesystem::path dir, dec;
};

TEST_F(BadPackageFiles, AreRefusedWithTheLineAndTheReason) {
  struct Case {
    std::string dsc;
    std::map<std::string, std::string> overrides;
    std::string message;
  };
  const Case cases[] = {
      {"[PcdsFixedAtBuild]\n  gTs.PcdByte|0x100\n", {}, "Test.dsc:2: PCD PcdByte: '0x100' does not fit"},
      {"[PcdsFixedAtBuild]\n  gTs.PcdNone|1\n", {}, "Test.dsc:2: PCD gTs.PcdNone is not declared"},
      {"[PcdsFixedAtBuild]\n  gOther.PcdByte|1\n", {}, "is not declared"},
      {"[PcdsFixedAtBuild]\n  gTs.PcdFlag|TRUE\n", {}, "declared as a feature flag"},
      {"[PcdsFeatureFlag]\n  gTs.PcdFlag|1\n", {}, "must be TRUE or FALSE"},
      {"[PcdsFixedAtBuild]\n  gTs.PcdPtr|0xFF\n", {}, "must be a byte array"},
      {"[PcdsFixedAtBuild]\n  gTs.PcdByte|12abc\n", {}, "'12abc' is not a number"},
      {"[PcdsFixedAtBuild]\n  gTs.PcdByte|1\n", {{"PcdByte", "300"}}, "'300' does not fit"},
      {"[PcdsFixedAtBuild]\n  gTs.PcdByte|1\n", {{"PcdOther", "1"}}, "override PcdOther=1"},
  };
  const auto declarations = ag::ReadDec(dec);
  for (const auto& c : cases) {
    const auto dsc = Write("Test.dsc", c.dsc);
    try {
      ag::ReadDscPcds(dsc, declarations, c.overrides);
      ADD_FAILURE() << "accepted:\n" << c.dsc;
    } catch (const ag::InputError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

TEST_F(BadPackageFiles, OverridesReplaceDscValues) {
  const auto dsc = Write("Test.dsc", "[PcdsFixedAtBuild]\n  gTs.PcdByte|1  # comment\n");
  const auto values = ag::ReadDscPcds(dsc, ag::ReadDec(dec), {{"PcdByte", "0x2F"}});
  ASSERT_EQ(values.size(), 1u);
  EXPECT_EQ(values[0].number, 0x2Fu);
}

}  // namespace
