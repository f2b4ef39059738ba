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
          QUARN_PCD(PcdSerialBaudRate),
          QUARN_PCD(PcdSerialClockRate),
          QUARN_PCD(PcdSerialLineControl),
          QUARN_PCD(PcdSerialFifoControl),
          QUARN_PCD(PcdSerialExtendedTxFifoSize)};
#undef QUARN_PCD
}

TEST(GeneratedValues, AgreeWithEveryValueOfTheDsc) {
  const auto generated = GeneratedValues();
  const auto dsc = DriverBuild().pcds;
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

// The stand-in packages declare each PCD and GUID where EDK II does: in the
// same package and sections, a PCD with the same type and default. One in
// another section or package builds here and fails in a real workspace.
TEST(StandInPackages, DeclareEachPcdAndGuidAsEdk2Does) {
  using S = ag::PcdSection;
  const std::set<S> fixedPatch{S::FixedAtBuild, S::PatchableInModule};
  const std::set<S> anyKind{S::FixedAtBuild, S::PatchableInModule, S::Dynamic, S::DynamicEx};
  struct Row {
    const char* package;
    const char* name;
    std::set<S> sections;
    ag::PcdType type;
    const char* defaultValue;
  };
  const Row rows[] = {
      {"MdePkg", "PcdDebugPropertyMask", fixedPatch, ag::PcdType::Uint8, "0"},
      {"MdePkg", "PcdDebugPrintErrorLevel", fixedPatch, ag::PcdType::Uint32, "0x80000000"},
      {"MdePkg", "PcdFixedDebugPrintErrorLevel", {S::FixedAtBuild}, ag::PcdType::Uint32, "0xFFFFFFFF"},
      {"MdePkg", "PcdMaximumAsciiStringLength", fixedPatch, ag::PcdType::Uint32, "1000000"},
      {"MdePkg", "PcdMaximumUnicodeStringLength", fixedPatch, ag::PcdType::Uint32, "1000000"},
      {"MdeModulePkg", "PcdSerialUseMmio", fixedPatch, ag::PcdType::Boolean, "FALSE"},
      {"MdeModulePkg", "PcdSerialUseHardwareFlowControl", fixedPatch, ag::PcdType::Boolean, "FALSE"},
      {"MdeModulePkg", "PcdSerialDetectCable", fixedPatch, ag::PcdType::Boolean, "FALSE"},
      {"MdeModulePkg", "PcdSerialBaudRate", fixedPatch, ag::PcdType::Uint32, "115200"},
      {"MdeModulePkg", "PcdSerialLineControl", fixedPatch, ag::PcdType::Uint8, "0x03"},
      {"MdeModulePkg", "PcdSerialFifoControl", fixedPatch, ag::PcdType::Uint8, "0x07"},
      {"MdeModulePkg", "PcdSerialPciDeviceInfo", fixedPatch, ag::PcdType::Pointer, "{0xFF}"},
      {"MdeModulePkg", "PcdSerialExtendedTxFifoSize", fixedPatch, ag::PcdType::Uint32, "64"},
      {"MdeModulePkg", "PcdSerialRegisterStride", fixedPatch, ag::PcdType::Uint32, "1"},
      {"MdeModulePkg", "PcdSerialRegisterBase", anyKind, ag::PcdType::Uint64, "0x03F8"},
      {"MdeModulePkg", "PcdSerialClockRate", anyKind, ag::PcdType::Uint32, "1843200"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string package = row.package;
    const auto dec = ag::ReadDec(kRoot / "Standalone/Packages" / package / (package + ".dec"));
    const auto it = dec.pcds.find(row.name);
    ASSERT_NE(it, dec.pcds.end());
    EXPECT_EQ(it->second.tokenSpace, package == "MdePkg" ? "gEfiMdePkgTokenSpaceGuid" : "gEfiMdeModulePkgTokenSpaceGuid");
    EXPECT_EQ(it->second.sections, row.sections);
    EXPECT_EQ(it->second.type, row.type);
    EXPECT_EQ(it->second.defaultValue, row.defaultValue);
  }
  const std::tuple<const char*, const char*, const char*> guids[] = {
      {"MdePkg", "gEfiHobListGuid", "Guids"},
      {"MdeModulePkg", "gEfiGenericVariableGuid", "Guids"},
      {"MdeModulePkg", "gEfiDebugMaskProtocolGuid", "Protocols"},
  };
  for (const auto& [package, name, section] : guids) {
    SCOPED_TRACE(name);
    const auto dec = ag::ReadDec(kRoot / "Standalone/Packages" / package / (std::string(package) + ".dec"));
    const auto it = std::find_if(dec.guids.begin(), dec.guids.end(),
                                 [&](const ag::GuidDeclaration& g) { return g.name == name; });
    ASSERT_NE(it, dec.guids.end());
    EXPECT_TRUE(ag::HasKind(it->section, section));
  }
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
