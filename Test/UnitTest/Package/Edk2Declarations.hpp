// What EDK II's MdePkg and MdeModulePkg give the package: where each PCD,
// GUID and protocol the package uses is declared (package, sections, type,
// default), and which library classes, PCDs and protocols each MdePkg
// instance the driver links lists. The same tables are held against the
// stand-ins of Standalone/Packages (PackageFilesTest) and against EDK II's
// own files (the edk2-labelled Edk2TwinTest), so a stand-in that drifts from
// EDK II fails here rather than in a real workspace.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "PackageFiles/BuildValues.hpp"
#include "PackageFiles/ModuleInf.hpp"
#include "PackageFiles/Text.hpp"

namespace quarn::package::edk2 {

// `packages` holds MdePkg/ and MdeModulePkg/: the stand-ins or EDK II's.
// `current` says they are those of the release the stand-ins follow, which
// also declares the row's later sections.
inline void ExpectDeclaredAsEdk2Does(const std::filesystem::path& packages, bool current) {
  using S = PcdSection;
  const std::set<S> fixedPatch{S::FixedAtBuild, S::PatchableInModule};
  const std::set<S> anyKind{S::FixedAtBuild, S::PatchableInModule, S::Dynamic, S::DynamicEx};
  struct Row {
    const char* package;
    const char* name;
    std::set<S> sections;
    PcdType type;
    const char* defaultValue;
    std::set<S> laterSections = {};  // declared from a later release than edk2-stable202211 on
  };
  const Row rows[] = {
      {"MdePkg", "PcdDebugPropertyMask", fixedPatch, PcdType::Uint8, "0"},
      {"MdePkg", "PcdDebugPrintErrorLevel", fixedPatch, PcdType::Uint32, "0x80000000"},
      {"MdePkg", "PcdFixedDebugPrintErrorLevel", {S::FixedAtBuild}, PcdType::Uint32, "0xFFFFFFFF"},
      {"MdePkg", "PcdMaximumAsciiStringLength", fixedPatch, PcdType::Uint32, "1000000"},
      {"MdePkg", "PcdMaximumUnicodeStringLength", fixedPatch, PcdType::Uint32, "1000000"},
      {"MdePkg", "PcdDebugClearMemoryValue", fixedPatch, PcdType::Uint8, "0xAF"},
      {"MdePkg", "PcdMaximumLinkedListLength", fixedPatch, PcdType::Uint32, "1000000"},
      {"MdePkg", "PcdControlFlowEnforcementPropertyMask", {S::FixedAtBuild}, PcdType::Uint32, "0x0"},
      {"MdePkg", "PcdSpeculationBarrierType", {S::FixedAtBuild}, PcdType::Uint8, "0x01"},
      {"MdePkg", "PcdVerifyNodeInList", {S::FeatureFlag}, PcdType::Boolean, "FALSE"},
      {"MdeModulePkg", "PcdSerialUseMmio", fixedPatch, PcdType::Boolean, "FALSE"},
      {"MdeModulePkg", "PcdSerialUseHardwareFlowControl", fixedPatch, PcdType::Boolean, "FALSE"},
      {"MdeModulePkg", "PcdSerialDetectCable", fixedPatch, PcdType::Boolean, "FALSE"},
      {"MdeModulePkg", "PcdSerialBaudRate", fixedPatch, PcdType::Uint32, "115200"},
      {"MdeModulePkg", "PcdSerialLineControl", fixedPatch, PcdType::Uint8, "0x03"},
      {"MdeModulePkg", "PcdSerialFifoControl", fixedPatch, PcdType::Uint8, "0x07"},
      {"MdeModulePkg", "PcdSerialPciDeviceInfo", fixedPatch, PcdType::Pointer, "{0xFF}"},
      {"MdeModulePkg", "PcdSerialExtendedTxFifoSize", fixedPatch, PcdType::Uint32, "64"},
      {"MdeModulePkg", "PcdSerialRegisterStride", fixedPatch, PcdType::Uint32, "1"},
      {"MdeModulePkg", "PcdSerialRegisterBase", fixedPatch, PcdType::Uint64, "0x03F8", {S::Dynamic, S::DynamicEx}},
      {"MdeModulePkg", "PcdSerialClockRate", anyKind, PcdType::Uint32, "1843200"},
  };
  const auto dec = [&](const std::string& package) { return ReadDec(packages / package / (package + ".dec")); };
  const Declarations mdePkg = dec("MdePkg");
  const Declarations mdeModulePkg = dec("MdeModulePkg");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const bool inMdePkg = std::string(row.package) == "MdePkg";
    const Declarations& declarations = inMdePkg ? mdePkg : mdeModulePkg;
    const auto it = declarations.pcds.find(row.name);
    ASSERT_NE(it, declarations.pcds.end());
    EXPECT_EQ(it->second.tokenSpace, inMdePkg ? "gEfiMdePkgTokenSpaceGuid" : "gEfiMdeModulePkgTokenSpaceGuid");
    std::set<S> sections = row.sections;
    if (current) sections.insert(row.laterSections.begin(), row.laterSections.end());
    EXPECT_EQ(it->second.sections, sections);
    EXPECT_EQ(it->second.type, row.type);
    EXPECT_EQ(it->second.defaultValue, row.defaultValue);
  }
  const std::tuple<const char*, const char*, const char*> guids[] = {
      {"MdePkg", "gEfiHobListGuid", "Guids"},
      {"MdePkg", "gEfiLoadedImageProtocolGuid", "Protocols"},
      {"MdeModulePkg", "gEfiGenericVariableGuid", "Guids"},
      {"MdeModulePkg", "gEfiDebugMaskProtocolGuid", "Protocols"},
  };
  for (const auto& [package, name, section] : guids) {
    SCOPED_TRACE(name);
    const Declarations& declarations = std::string(package) == "MdePkg" ? mdePkg : mdeModulePkg;
    const auto it = std::ranges::find_if(declarations.guids, [&](const GuidDeclaration& g) { return g.name == name; });
    ASSERT_NE(it, declarations.guids.end());
    EXPECT_TRUE(HasKind(it->section, section));
  }
}

// The MdePkg instances the driver links, as an X64 DXE driver links them.
struct InstanceRow {
  const char* folder;  // MdePkg/Library/<folder>/<folder>.inf
  std::vector<std::string> classes;
  std::vector<std::string> pcds;       // TokenSpace.Name as listed
  std::vector<std::string> protocols;  // and GUIDs
  std::vector<std::string> laterClasses;  // consumed from a later release than edk2-stable202211 on
};

inline const std::vector<InstanceRow>& Edk2Instances() {
  static const std::vector<InstanceRow> rows = {
      {"UefiDriverEntryPoint", {"UefiBootServicesTableLib", "DebugLib", "BaseLib"}, {},
       {"gEfiLoadedImageProtocolGuid"}, {"StackCheckLib"}},
      {"UefiBootServicesTableLib", {"DebugLib"}, {}, {}, {}},
      {"UefiMemoryAllocationLib", {"DebugLib", "BaseMemoryLib", "UefiBootServicesTableLib"}, {}, {}, {}},
      {"BaseLib", {"PcdLib", "DebugLib", "BaseMemoryLib", "RegisterFilterLib"},
       {"gEfiMdePkgTokenSpaceGuid.PcdMaximumLinkedListLength", "gEfiMdePkgTokenSpaceGuid.PcdMaximumAsciiStringLength",
        "gEfiMdePkgTokenSpaceGuid.PcdMaximumUnicodeStringLength",
        "gEfiMdePkgTokenSpaceGuid.PcdControlFlowEnforcementPropertyMask",
        "gEfiMdePkgTokenSpaceGuid.PcdSpeculationBarrierType", "gEfiMdePkgTokenSpaceGuid.PcdVerifyNodeInList"},
       {}, {}},
      {"BaseMemoryLibRepStr", {"DebugLib", "BaseLib"}, {}, {}, {}},
      {"BasePrintLib", {"DebugLib", "BaseLib", "PcdLib"},
       {"gEfiMdePkgTokenSpaceGuid.PcdMaximumAsciiStringLength", "gEfiMdePkgTokenSpaceGuid.PcdMaximumUnicodeStringLength"},
       {}, {}},
      {"BaseIoLibIntrinsic", {"DebugLib", "BaseLib", "RegisterFilterLib"}, {}, {}, {}},
      {"BasePciLibCf8", {"PciCf8Lib"}, {}, {}, {}},
      {"BasePciCf8Lib", {"BaseLib", "DebugLib", "IoLib"}, {}, {}, {}},
      {"BasePcdLibNull", {"DebugLib", "BaseMemoryLib"}, {}, {}, {}},
      {"RegisterFilterLibNull", {}, {}, {}, {}},
  };
  return rows;
}

// Each instance under `mdePkg` lists what its row says for an X64 DXE
// driver. `current` says the files are those of the release the stand-ins
// follow, which also consume the row's later classes.
inline void ExpectInstancesAsEdk2Lists(const std::filesystem::path& mdePkg, bool current) {
  const auto names = [](const std::vector<InfEntry>& entries) {
    std::set<std::string> set;
    for (const InfEntry& entry : entries) set.insert(entry.name);
    return set;
  };
  for (const InstanceRow& row : Edk2Instances()) {
    SCOPED_TRACE(row.folder);
    const ModuleInf inf =
        ReadModuleInf(mdePkg / "Library" / row.folder / (std::string(row.folder) + ".inf"), "DXE_DRIVER");
    std::set<std::string> classes(row.classes.begin(), row.classes.end());
    if (current) classes.insert(row.laterClasses.begin(), row.laterClasses.end());
    EXPECT_EQ(names(inf.libraryClasses), classes);
    EXPECT_EQ(names(inf.pcds), std::set<std::string>(row.pcds.begin(), row.pcds.end()));
    EXPECT_EQ(names(inf.guids), std::set<std::string>(row.protocols.begin(), row.protocols.end()));
  }
}

}  // namespace quarn::package::edk2
