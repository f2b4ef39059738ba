// The standalone build takes every build-time value from QuarnRuxelPkg.dsc
// through the generated AutoGen.h. These tests check that the generated
// values agree with the .dsc, that the package's GUIDs agree with the
// headers other drivers compile against, and that bad package files are
// refused with a message that says where.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <tuple>

#include "PackageFiles/ModuleBuild.hpp"
#include "PackageFiles/Platform.hpp"
#include "Edk2Declarations.hpp"

extern "C" {
#include QUARN_AUTOGEN_HEADER
#include <Guid/DebugMask.h>
#include <Guid/HobList.h>
#include <Protocol/QuarnRuxelInterface.h>
}

namespace {

namespace ag = quarn::package;
const std::filesystem::path kRoot = QUARN_SOURCE_ROOT;

const std::filesystem::path kDsc = kRoot / "QuarnRuxelPkg.dsc";
const std::filesystem::path kModule = kRoot / "Feature/QuarnRuxelInterfaceDxe/QuarnRuxelInterfaceDxe.inf";

// The packages as the standalone build names them.
ag::PackageMap Packages() {
  ag::PackageMap packages;
  packages.Add("MdePkg", kRoot / "Standalone/Packages/MdePkg");
  packages.Add("MdeModulePkg", kRoot / "Standalone/Packages/MdeModulePkg");
  packages.Add("QuarnRuxelPkg", kRoot);
  return packages;
}

ag::ModuleBuild DriverBuild() { return ag::BuildModule(ag::ReadDsc(kDsc, Packages()), Packages(), kModule); }

ag::Declarations PackageDeclarations() { return DriverBuild().declarations; }

// The generated value of every PCD, as the module's code sees it.
std::map<std::string, std::uint64_t> GeneratedValues() {
#define QUARN_PCD(Name) {#Name, static_cast<std::uint64_t>(_PCD_VALUE_##Name)}
  return {QUARN_PCD(PcdDebugPropertyMask),
          QUARN_PCD(PcdFixedDebugPrintErrorLevel),
          QUARN_PCD(PcdMaximumAsciiStringLength),
          QUARN_PCD(PcdMaximumUnicodeStringLength),
          QUARN_PCD(PcdDebugClearMemoryValue),
          QUARN_PCD(PcdDebugPrintErrorLevel),
          QUARN_PCD(PcdDebugLevelOverride),
          QUARN_PCD(PcdSerialUseHardwareFlowControl),
          QUARN_PCD(PcdSerialDetectCable),
          QUARN_PCD(PcdSerialUseMmio),
          QUARN_PCD(PcdSerialRegisterBase),
          QUARN_PCD(PcdSerialRegisterStride),
          QUARN_PCD(PcdSerialLineControl),
          QUARN_PCD(PcdSerialFifoControl),
          QUARN_PCD(PcdSerialExtendedTxFifoSize),
          QUARN_PCD(PcdMaximumLinkedListLength),
          QUARN_PCD(PcdControlFlowEnforcementPropertyMask),
          QUARN_PCD(PcdSpeculationBarrierType),
          QUARN_PCD(PcdVerifyNodeInList)};
#undef QUARN_PCD
}

// Every PCD the module and its instances read gets the .dsc's value; as in
// EDK II, one the .dsc sets but no .inf lists (PcdSerialBaudRate,
// PcdSerialClockRate, PcdSerialPciDeviceInfo) gets none.
TEST(GeneratedValues, AgreeWithEveryValueOfTheDsc) {
  const auto generated = GeneratedValues();
  const auto dsc = DriverBuild().pcds;
  for (const auto& pcd : dsc) {
    const auto& name = pcd.declaration.name;
    auto it = generated.find(name);
    ASSERT_NE(it, generated.end()) << name << " is generated but not checked here";
    EXPECT_EQ(it->second, pcd.number) << name;
  }
  EXPECT_EQ(dsc.size(), generated.size()) << "every checked PCD is generated";
  for (const char* unread : {"PcdSerialBaudRate", "PcdSerialClockRate", "PcdSerialPciDeviceInfo"}) {
    EXPECT_TRUE(std::ranges::none_of(dsc, [&](const ag::PcdValue& pcd) { return pcd.declaration.name == unread; }))
        << unread;
  }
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

// The stand-in packages declare each PCD and GUID where EDK II does: in the
// same package and sections, a PCD with the same type and default. One in
// another section or package builds here and fails in a real workspace.
// Edk2TwinTest holds the same table against EDK II's own files.
TEST(StandInPackages, DeclareEachPcdAndGuidAsEdk2Does) {
  ag::edk2::ExpectDeclaredAsEdk2Does(kRoot / "Standalone/Packages", true);
}

// The stand-in instances consume the classes, and list the PCDs and
// protocols, that EDK II's instances do, so the same instances are linked
// and the same values generated.
TEST(StandInPackages, InstancesListWhatEdk2sDo) {
  ag::edk2::ExpectInstancesAsEdk2Lists(kRoot / "Standalone/Packages/MdePkg", true);
}

TEST(ModuleDescription, HasTheDriverIdentityAndNoRevisionOrUnload) {
  std::map<std::string, std::string> defines;
  for (const auto& define : ag::ReadDefines(ag::LoadPackageLines(kModule, "module"), kModule.string())) {
    defines.emplace(define.name, define.value);
  }
  EXPECT_EQ(defines["BASE_NAME"], "QuarnRuxelInterface");
  EXPECT_EQ(defines["MODULE_TYPE"], "DXE_DRIVER");
  EXPECT_EQ(defines["ENTRY_POINT"], "QuarnRuxelInterfaceEntry");
  EXPECT_FALSE(defines.contains("UEFI_SPECIFICATION_VERSION"));
  EXPECT_FALSE(defines.contains("UNLOAD_IMAGE"));
}

// The package as it stands passes every check of the build, and the
// mappings its .dsc takes from MdeLibs.dsc.inc are the ones EDK II needs:
// without the !include, UefiDriverEntryPoint's StackCheckLib has no instance.
TEST(PackageChecks, PassForThePackageAndFailWithoutMdeLibs) {
  const ag::ModuleBuild build = DriverBuild();
  std::vector<std::string> classes;
  for (const auto& instance : build.instances) classes.push_back(instance.libraryClass);
  for (const char* expected : {"StackCheckLib", "RegisterFilterLib", "DebugPrintErrorLevelLib", "DebugSupportLib"}) {
    EXPECT_NE(std::find(classes.begin(), classes.end(), expected), classes.end()) << expected;
  }

  std::ifstream in(kDsc);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string include = "!include MdePkg/MdeLibs.dsc.inc";
  ASSERT_NE(text.find(include), std::string::npos);
  text.replace(text.find(include), include.size(), "");
  const auto dsc = std::filesystem::temp_directory_path() / "quarn-package-without-mdelibs.dsc";
  std::ofstream(dsc) << text;
  try {
    ag::BuildModule(ag::ReadDsc(dsc, Packages()), Packages(), kModule);
    ADD_FAILURE() << "built without MdeLibs.dsc.inc";
  } catch (const ag::InputError& e) {
    const std::string message = e.what();
    EXPECT_NE(message.find("UefiDriverEntryPoint.inf:"), std::string::npos) << message;
    EXPECT_NE(message.find("library class StackCheckLib has no instance"), std::string::npos) << message;
    EXPECT_NE(message.find("[rule: library class mapped]"), std::string::npos) << message;
  }
  std::filesystem::remove(dsc);
}

}  // namespace
