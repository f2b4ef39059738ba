// EDK II's own builds of the package (Debian's edk2-stable202211), read
// from what EDK II generates and reports:
//   - `build --pcd` does not override a value of the driver's component
//     block (edk2.build-pcd.props-2F against edk2.build.GCC5-DEBUG and the
//     block edited to 0x2F);
//   - the README's component block in a platform of its own, built by EDK II
//     (edk2.platform.readme-block): the driver comes out as QuarnRuxelPkg.dsc
//     builds it, with the block's instances, and the platform's other module
//     keeps its own instances and values, as EDK II's build report says.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace quarn::edk2 {
namespace {

const std::filesystem::path kRoot = QUARN_SOURCE_ROOT;
// EDK II's build of QuarnRuxelPkg.dsc and of the README block's platform.
const std::filesystem::path kPackageBuild = QUARN_EDK2_PACKAGE_WORK;
const std::filesystem::path kPlatformBuild = QUARN_EDK2_PLATFORM_WORK;
// EDK II's builds with `--pcd ...PcdDebugPropertyMask=0x2F` and with the
// block edited to 0x2F.
const std::filesystem::path kPcdBuild = QUARN_EDK2_PCD_WORK;
const std::filesystem::path kBlockBuild = QUARN_EDK2_BLOCK_WORK;
const std::filesystem::path kDriverAutoGen =
    "X64/QuarnRuxelPkg/Feature/QuarnRuxelInterfaceDxe/QuarnRuxelInterfaceDxe/DEBUG";

std::string Read(const std::filesystem::path& path) {
  std::ifstream in(path);
  EXPECT_TRUE(in) << "cannot read " << path;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string TrimSpace(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(first, last - first + 1));
}

// A library instance's .inf as a workspace path: Pkg/Library/Name/Name.inf.
std::string WorkspacePath(const std::filesystem::path& file) {
  std::vector<std::filesystem::path> parts(file.begin(), file.end());
  if (parts.size() < 4) return file.string();
  return (parts[parts.size() - 4] / parts[parts.size() - 3] / parts[parts.size() - 2] / parts.back()).string();
}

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
// 0x3F8ULL or ((BOOLEAN)0U).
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

// A PCD set in the component block wins over `build --pcd`: the driver's
// generated files are those of the plain build, mask 0x1F, and only
// editing the block gives 0x2F.
TEST(Edk2CommandLine, PcdDoesNotOverrideTheBlock) {
  for (const std::string file : {"AutoGen.c", "AutoGen.h"}) {
    SCOPED_TRACE(file);
    EXPECT_EQ(PackageAutoGen(file, kPcdBuild), PackageAutoGen(file));
  }
  // The driver's build checks the mask, so its value is defined in the
  // driver's AutoGen.h, beside the driver's other settings.
  EXPECT_EQ(PcdValues(PackageAutoGen("AutoGen.h", kPcdBuild)).at("PcdDebugPropertyMask"), 0x1Fu);
  EXPECT_EQ(PcdValues(PackageAutoGen("AutoGen.h", kBlockBuild)).at("PcdDebugPropertyMask"), 0x2Fu);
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

// The same report for the driver: EDK II links the instances the README's
// block maps, and gives it the block's values.
TEST(Edk2ReadmeBlock, DriverGetsTheBlocksInstancesAndValues) {
  const ReportedModule driver = Reported("QuarnRuxelInterface");
  const std::string readme = Read(kRoot / "README.md");
  const auto block = readme.find("    <LibraryClasses>\n");
  ASSERT_NE(block, std::string::npos);
  const std::string mappings = readme.substr(block, readme.find("<PcdsFixedAtBuild>", block) - block);
  static const std::regex mapping(R"((\w+)\|(\S+\.inf))");
  std::size_t count = 0;
  for (std::sregex_iterator it(mappings.begin(), mappings.end(), mapping), end; it != end; ++it, ++count) {
    ASSERT_TRUE(driver.instances.contains((*it)[1])) << (*it)[1];
    EXPECT_EQ(driver.instances.at((*it)[1]), (*it)[2]) << (*it)[1];
  }
  EXPECT_GE(count, 8u);
  EXPECT_EQ(driver.pcds.at("PcdDebugPropertyMask"), 0x1Fu);
  EXPECT_EQ(driver.pcds.at("PcdSerialRegisterBase"), 0x3F8u);
}

}  // namespace
}  // namespace quarn::edk2
