// The standalone build held against EDK II itself (Debian's edk2-stable202211):
//   - the stand-in package files of Standalone/Packages against EDK II's
//     MdePkg.dec, MdeModulePkg.dec and instance .inf files, through the same
//     tables PackageFilesTest holds the stand-ins to;
//   - the standalone entry glue against the AutoGen.c EDK II generates for
//     the driver (edk2.build.GCC5-DEBUG);
//   - quarn-autogen's AutoGen.h and AutoGenData.c against EDK II's AutoGen:
//     every PCD value and GUID, and the instances it links;
//   - the README's component block in a platform of its own, built by EDK II
//     (edk2.platform.readme-block): the driver comes out as QuarnRuxelPkg.dsc
//     builds it, and the platform's other module keeps its own instances and
//     values, as EDK II's build report says.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../UnitTest/Package/Edk2Declarations.hpp"
#include "PackageFiles/ModuleBuild.hpp"
#include "PackageFiles/Platform.hpp"
#include "PackageFiles/Text.hpp"

namespace quarn::package {
namespace {

const std::filesystem::path kRoot = QUARN_SOURCE_ROOT;
const std::filesystem::path kTree = QUARN_EDK2_TREE;
// EDK II's build of QuarnRuxelPkg.dsc and of the README block's platform.
const std::filesystem::path kPackageBuild = QUARN_EDK2_PACKAGE_WORK;
const std::filesystem::path kPlatformBuild = QUARN_EDK2_PLATFORM_WORK;
// EDK II's builds with `--pcd ...PcdDebugPropertyMask=0x2F` and with the
// block edited to 0x2F.
const std::filesystem::path kPcdBuild = QUARN_EDK2_PCD_WORK;
const std::filesystem::path kBlockBuild = QUARN_EDK2_BLOCK_WORK;
const std::filesystem::path kStandaloneAutoGen = QUARN_STANDALONE_AUTOGEN;
const std::filesystem::path kDriverInf = kRoot / "Feature/QuarnRuxelInterfaceDxe/QuarnRuxelInterfaceDxe.inf";
const std::filesystem::path kDriverAutoGen =
    "X64/QuarnRuxelPkg/Feature/QuarnRuxelInterfaceDxe/QuarnRuxelInterfaceDxe/DEBUG";

std::string Read(const std::filesystem::path& path) { return ReadWholeFile(path, "generated source"); }

std::string PackageAutoGen(const std::string& file, const std::filesystem::path& build = kPackageBuild) {
  return Read(build / "Build/QuarnRuxelPkg/DEBUG_GCC5" / kDriverAutoGen / file);
}
std::string PlatformAutoGen(const std::string& file) {
  return Read(kPlatformBuild / "Build/Platform/DEBUG_GCC5" / kDriverAutoGen / file);
}

// The statements of C function `name` in `source`, one a line, trimmed,
// without blank lines and the local declaration of Status.
std::vector<std::string> Body(const std::string& source, const std::string& name) {
  const auto at = source.find("\n" + name + " (");
  if (at == std::string::npos) return {"<no function " + name + ">"};
  const auto open = source.find("\n{", at);
  const auto close = source.find("\n}", open);
  std::vector<std::string> lines;
  std::istringstream body(source.substr(open + 2, close - open - 2));
  for (std::string line; std::getline(body, line);) {
    const std::string trimmed(TrimSpace(line));
    if (!trimmed.empty() && trimmed != "EFI_STATUS  Status;") lines.push_back(trimmed);
  }
  return lines;
}

// #define _PCD_VALUE_<name> <value>, as a number: EDK II writes 0x1FU,
// 0x3F8ULL or ((BOOLEAN)0U), quarn-autogen ((UINT8) 0x1FULL) or
// ((BOOLEAN) FALSE).
std::map<std::string, std::uint64_t> PcdValues(const std::string& source) {
  static const std::regex define(R"(#define _PCD_VALUE_(\w+) +(.+))");
  static const std::regex number(R"(^\(*(?:\((?:UINT8|UINT16|UINT32|UINT64|BOOLEAN)\) *)?(0x[0-9A-Fa-f]+|[0-9]+|TRUE|FALSE)(?:U|ULL)?\)*$)");
  std::map<std::string, std::uint64_t> values;
  for (auto it = std::sregex_iterator(source.begin(), source.end(), define); it != std::sregex_iterator(); ++it) {
    const std::string name = (*it)[1];
    const std::string text(TrimSpace((*it)[2].str()));
    std::smatch m;
    if (!std::regex_match(text, m, number)) {
      ADD_FAILURE() << "PCD " << name << ": value '" << text << "' is not a number";
      continue;
    }
    values[name] = m[1] == "TRUE" ? 1 : m[1] == "FALSE" ? 0 : std::stoull(m[1], nullptr, 0);
  }
  return values;
}

// EFI_GUID gName = { ... }: the eleven numbers of each definition.
std::map<std::string, std::vector<std::uint64_t>> GuidDefinitions(const std::string& source) {
  static const std::regex definition(R"(EFI_GUID +(\w+) *= *\{([^;]*)\};?)");
  static const std::regex hex("0x[0-9A-Fa-f]+");
  std::map<std::string, std::vector<std::uint64_t>> guids;
  for (auto it = std::sregex_iterator(source.begin(), source.end(), definition); it != std::sregex_iterator(); ++it) {
    const std::string numbers = (*it)[2];
    std::vector<std::uint64_t>& value = guids[(*it)[1]];
    for (auto n = std::sregex_iterator(numbers.begin(), numbers.end(), hex); n != std::sregex_iterator(); ++n) {
      value.push_back(std::stoull(n->str(), nullptr, 16));
    }
  }
  return guids;
}

PackageMap Packages(const std::filesystem::path& packages) {
  PackageMap map;
  map.Add("MdePkg", packages / "MdePkg");
  map.Add("MdeModulePkg", packages / "MdeModulePkg");
  map.Add("QuarnRuxelPkg", kRoot);
  return map;
}

// A library instance's file as a workspace path: Pkg/Library/Name/Name.inf.
std::string WorkspacePath(const std::filesystem::path& file) {
  const std::filesystem::path canonical = std::filesystem::weakly_canonical(file);
  const std::filesystem::path inRoot = canonical.lexically_relative(std::filesystem::weakly_canonical(kRoot));
  if (!inRoot.empty() && *inRoot.begin() == "Library") return (std::filesystem::path("QuarnRuxelPkg") / inRoot).string();
  std::vector<std::filesystem::path> parts(canonical.begin(), canonical.end());
  if (parts.size() < 4) return canonical.string();
  return (parts[parts.size() - 4] / parts[parts.size() - 3] / parts[parts.size() - 2] / parts.back()).string();
}

ModuleBuild DriverBuild(const std::filesystem::path& packages) {
  return BuildModule(ReadDsc(kRoot / "QuarnRuxelPkg.dsc", Packages(packages)), Packages(packages), kDriverInf);
}

TEST(Edk2Packages, DeclareEachPcdAndGuidAsTheStandInsDo) { edk2::ExpectDeclaredAsEdk2Does(kTree, false); }

TEST(Edk2Packages, InstancesListWhatTheStandInsDo) { edk2::ExpectInstancesAsEdk2Lists(kTree / "MdePkg", false); }

// The standalone entry glue keeps ASSERT_EFI_ERROR after every constructor;
// EDK II checks the debug library's constructor, a BASE library's without
// arguments, with ASSERT_RETURN_ERROR. That one line is the only difference
// in the constructor list; the destructor list and the entry are the same.
TEST(Edk2EntryGlue, DiffersFromEdk2sAutoGenInTheDebugLibraryConstructorsCheckAlone) {
  const std::string glue = Read(kRoot / "Standalone/AutoGen/QuarnRuxelInterfaceDxe/AutoGen.c");
  const std::string edk2 = PackageAutoGen("AutoGen.c");
  const auto standalone = Body(glue, "ProcessLibraryConstructorList");
  const auto generated = Body(edk2, "ProcessLibraryConstructorList");
  ASSERT_EQ(standalone.size(), generated.size()) << ::testing::PrintToString(generated);
  std::vector<std::pair<std::string, std::string>> differences;
  for (std::size_t i = 0; i < standalone.size(); ++i) {
    if (standalone[i] != generated[i]) differences.emplace_back(standalone[i], generated[i]);
  }
  ASSERT_EQ(differences.size(), 1u) << ::testing::PrintToString(differences);
  EXPECT_EQ(differences[0].first, "ASSERT_EFI_ERROR (Status);");
  EXPECT_EQ(differences[0].second, "ASSERT_RETURN_ERROR (Status);");
  const auto at = std::ranges::find(generated, "ASSERT_RETURN_ERROR (Status);");
  ASSERT_NE(at, generated.begin());
  EXPECT_EQ(*(at - 1), "Status = QuarnDebugLibConstructor ();");
  EXPECT_EQ(generated,
            (std::vector<std::string>{"Status = DebugLevelConstructor (ImageHandle, SystemTable);",
                                      "ASSERT_EFI_ERROR (Status);", "Status = QuarnDebugLibConstructor ();",
                                      "ASSERT_RETURN_ERROR (Status);",
                                      "Status = UefiBootServicesTableLibConstructor (ImageHandle, SystemTable);",
                                      "ASSERT_EFI_ERROR (Status);"}));

  EXPECT_EQ(Body(glue, "ProcessLibraryDestructorList"), Body(edk2, "ProcessLibraryDestructorList"));
  EXPECT_EQ(Body(glue, "ProcessModuleEntryPointList"), Body(edk2, "ProcessModuleEntryPointList"));
}

// What the integration notes (Docs/Edk2Integration.md, linked from README.md)
// say an EDK II build prints when the debug library's
// constructor fails is what this release's headers and generated AutoGen.c
// make of ASSERT_RETURN_ERROR: the status line's format, and the assertion
// on the generated file's line with RETURN_ERROR expanded.
TEST(Edk2EntryGlue, IntegrationNotesGiveTheReleasesReportOfAFailingDebugLibraryConstructor) {
  const std::string readme = Read(kRoot / "Docs/Edk2Integration.md");
  const std::string debugLib = Read(kTree / "MdePkg/Include/Library/DebugLib.h");
  ASSERT_NE(debugLib.find(R"("\nASSERT_RETURN_ERROR (Status = %r)\n")"), std::string::npos);
  EXPECT_NE(readme.find("`ASSERT_RETURN_ERROR (Status = ...)`"), std::string::npos);

  std::smatch m;
  const std::string base = Read(kTree / "MdePkg/Include/Base.h");
  ASSERT_TRUE(std::regex_search(base, m, std::regex(R"(#define RETURN_ERROR\(StatusCode\) +([^\n]+))")));
  const std::string description =
      "!" + std::regex_replace(std::string(TrimSpace(m[1].str())), std::regex("StatusCode"), "Status");
  EXPECT_EQ(description, "!(((INTN)(RETURN_STATUS)(Status)) < 0)");

  std::istringstream autoGen(PackageAutoGen("AutoGen.c"));
  std::size_t number = 0, line = 0;
  for (std::string text; std::getline(autoGen, text);) {
    ++number;
    if (TrimSpace(text) == "ASSERT_RETURN_ERROR (Status);") line = number;
  }
  ASSERT_NE(line, 0u);
  const std::string report = "AutoGen.c(" + std::to_string(line) + "): " + description;
  EXPECT_NE(readme.find(report), std::string::npos) << report;
}

// Every PCD value quarn-autogen generates for the standalone image is the
// one EDK II generates, and it generates each PCD EDK II does.
TEST(Edk2AutoGen, QuarnAutogenGivesEdk2sPcdValues) {
  const auto standalone = PcdValues(Read(kStandaloneAutoGen / "AutoGen.h"));
  const auto generated = PcdValues(PackageAutoGen("AutoGen.c") + PackageAutoGen("AutoGen.h"));
  EXPECT_GE(generated.size(), 19u);
  EXPECT_EQ(standalone, generated);
}

// quarn-autogen defines each GUID and protocol the .infs list with EDK II's
// value; EDK II adds the token-space GUIDs of the PCDs, which the standalone
// build has no use for.
TEST(Edk2AutoGen, QuarnAutogenDefinesEdk2sGuids) {
  const auto standalone = GuidDefinitions(Read(kStandaloneAutoGen / "AutoGenData.c"));
  auto generated = GuidDefinitions(PackageAutoGen("AutoGen.c"));
  std::erase_if(generated, [](const auto& guid) { return guid.first.ends_with("TokenSpaceGuid"); });
  EXPECT_EQ(generated.size(), 5u);
  EXPECT_EQ(standalone, generated);
}

// quarn-autogen reading EDK II's own packages links the same instances and
// gives the same values as it does reading the stand-ins; only the classes
// of a later release (StackCheckLib) are the stand-ins' alone.
TEST(Edk2AutoGen, QuarnAutogenOnEdk2sPackagesBuildsTheDriverAsOnTheStandIns) {
  const ModuleBuild standIns = DriverBuild(kRoot / "Standalone/Packages");
  const ModuleBuild real = DriverBuild(kTree);
  const auto instances = [](const ModuleBuild& build, bool current) {
    std::set<std::string> later;
    if (current) {
      for (const auto& row : edk2::Edk2Instances()) later.insert(row.laterClasses.begin(), row.laterClasses.end());
    }
    std::map<std::string, std::string> byClass;
    for (const LinkedInstance& instance : build.instances) {
      if (!later.contains(instance.libraryClass)) byClass[instance.libraryClass] = WorkspacePath(instance.inf.file);
    }
    return byClass;
  };
  EXPECT_EQ(instances(standIns, true), instances(real, false));
  const auto values = [](const ModuleBuild& build) {
    std::map<std::string, std::string> byName;
    for (const PcdValue& pcd : build.pcds) byName[pcd.declaration.name] = HexNumber(pcd.number) + " " + pcd.text;
    return byName;
  };
  EXPECT_EQ(values(standIns), values(real));
  const auto guids = [](const ModuleBuild& build) {
    std::map<std::string, std::string> byName;
    for (const GuidDeclaration& guid : build.guids) byName[guid.name] = guid.value.ToString();
    return byName;
  };
  EXPECT_EQ(guids(standIns), guids(real));
}

// A PCD set in the component block wins over `build --pcd`: the driver's
// generated files are those of the plain build, mask 0x1F, and only
// editing the block gives 0x2F.
TEST(Edk2CommandLine, PcdDoesNotOverrideTheBlock) {
  for (const std::string file : {"AutoGen.c", "AutoGen.h"}) {
    SCOPED_TRACE(file);
    EXPECT_EQ(PackageAutoGen(file, kPcdBuild), PackageAutoGen(file));
  }
  EXPECT_EQ(PcdValues(PackageAutoGen("AutoGen.c", kPcdBuild)).at("PcdDebugPropertyMask"), 0x1Fu);
  EXPECT_EQ(PcdValues(PackageAutoGen("AutoGen.c", kBlockBuild)).at("PcdDebugPropertyMask"), 0x2Fu);
}

// The generated file with the line that carries the platform's GUID blanked.
std::string WithoutPlatformGuid(const std::string& source, const std::string& data1) {
  std::istringstream in(source);
  std::string out;
  for (std::string line; std::getline(in, line);) out += (line.find(data1) != std::string::npos ? "<platform GUID>" : line) + "\n";
  return out;
}

// The README's block in a platform that maps and sets everything the block
// does, differently: EDK II generates the driver's AutoGen.c and AutoGen.h as
// for QuarnRuxelPkg.dsc, constructor and destructor lists and every PCD
// value, but for the platform GUID.
TEST(Edk2ReadmeBlock, DriverComesOutAsQuarnRuxelPkgDscBuildsIt) {
  for (const std::string file : {"AutoGen.c", "AutoGen.h"}) {
    SCOPED_TRACE(file);
    const std::string package = PackageAutoGen(file);
    const std::string platform = PlatformAutoGen(file);
    EXPECT_EQ(Body(platform, "ProcessLibraryConstructorList"), Body(package, "ProcessLibraryConstructorList"));
    EXPECT_EQ(Body(platform, "ProcessLibraryDestructorList"), Body(package, "ProcessLibraryDestructorList"));
    EXPECT_EQ(PcdValues(platform), PcdValues(package));
    EXPECT_EQ(WithoutPlatformGuid(platform, "0x3E1C5B9A"), WithoutPlatformGuid(package, "0x650AE713"));
  }
}

// One module of EDK II's build report (-y): its instances by class (the
// file, relative to its package folder) and its PCD values.
struct ReportedModule {
  std::map<std::string, std::string> instances;
  std::map<std::string, std::uint64_t> pcds;
};

ReportedModule Reported(const std::string& moduleName) {
  std::istringstream report(Read(kPlatformBuild / "report.txt"));
  static const std::regex pcd(R"(^ *(?:\*[A-Z])? +(\w+) +: +\w+ +\(\w+\*?\) = (0x[0-9A-Fa-f]+|[0-9]+|TRUE|FALSE)\b.*)");
  static const std::regex library(R"(^\{(\w+):.*)");
  ReportedModule module;
  bool inModule = false;
  bool inLibraries = false;
  std::string path;  // the report wraps a long path over several lines
  for (std::string line; std::getline(report, line);) {
    if (line.starts_with("Module Name:")) inModule = TrimSpace(line.substr(12)) == moduleName;
    if (!inModule) continue;
    std::smatch m;
    if (line == "Library") {
      inLibraries = true;
    } else if (line.starts_with("<---")) {
      inLibraries = false;
    } else if (inLibraries && std::regex_match(line, m, library)) {
      module.instances[m[1]] = WorkspacePath(std::string(TrimSpace(path)));
      path.clear();
    } else if (inLibraries && !line.starts_with("----")) {
      path += line;
    } else if (std::regex_match(line, m, pcd)) {
      module.pcds[m[1]] = m[2] == "TRUE" ? 1 : m[2] == "FALSE" ? 0 : std::stoull(m[2], nullptr, 0);
    }
  }
  return module;
}

TEST(Edk2ReadmeBlock, OtherModuleKeepsThePlatformsInstancesAndValues) {
  const ReportedModule other = Reported("OtherDxe");
  const std::map<std::string, std::string> expected = {
      {"DebugLib", "PlatformPkg/Library/PlatformDebugLib/PlatformDebugLib.inf"},
      {"SerialPortLib", "PlatformPkg/Library/PlatformSerialPortLib/PlatformSerialPortLib.inf"},
      {"PlatformHookLib", "PlatformPkg/Library/PlatformHookLib/PlatformHookLib.inf"},
      {"DebugPrintErrorLevelLib",
       "PlatformPkg/Library/PlatformDebugPrintErrorLevelLib/PlatformDebugPrintErrorLevelLib.inf"},
      {"PcdLib", "MdePkg/Library/DxePcdLib/DxePcdLib.inf"},
      {"PciLib", "MdePkg/Library/BasePciLibPciExpress/BasePciLibPciExpress.inf"},
  };
  for (const auto& [libraryClass, instance] : expected) EXPECT_EQ(other.instances.at(libraryClass), instance);
  for (const auto& [libraryClass, instance] : other.instances) {
    EXPECT_FALSE(instance.starts_with("QuarnRuxelPkg/")) << libraryClass << ": " << instance;
  }
  EXPECT_EQ(other.pcds.at("PcdDebugPropertyMask"), 0x2Fu);
  EXPECT_EQ(other.pcds.at("PcdDebugPrintErrorLevel"), 0x8000004Fu);
  EXPECT_EQ(other.pcds.at("PcdFixedDebugPrintErrorLevel"), 0x8000004Fu);
  EXPECT_EQ(other.pcds.at("PcdSerialRegisterBase"), 0xFEDC9000u);
}

// The same report for the driver: EDK II links the instances quarn-autogen
// links for it from QuarnRuxelPkg.dsc on EDK II's packages, and gives it
// the block's values.
TEST(Edk2ReadmeBlock, DriverGetsTheInstancesQuarnAutogenLinks) {
  const ReportedModule driver = Reported("QuarnRuxelInterface");
  std::map<std::string, std::string> linked;
  for (const LinkedInstance& instance : DriverBuild(kTree).instances) {
    linked[instance.libraryClass] = WorkspacePath(instance.inf.file);
  }
  EXPECT_EQ(driver.instances, linked);
  EXPECT_EQ(driver.pcds.at("PcdDebugPropertyMask"), 0x1Fu);
  EXPECT_EQ(driver.pcds.at("PcdSerialRegisterBase"), 0x3F8u);
}

}  // namespace
}  // namespace quarn::package
