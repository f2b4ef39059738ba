// The integration step of README.md, done as an integrator does it: the
// driver's component block is taken from the README's fenced block that
// starts with [Components], copied into the [Components] section of a small
// platform .dsc beside another module, and the platform is built with
// quarn-autogen. The platform maps every class the block maps, and sets
// every PCD the block sets, to something else, so the driver only comes out
// as QuarnRuxelPkg.dsc builds it when the block itself carries everything.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "PackageFiles/ModuleBuild.hpp"
#include "PackageFiles/Platform.hpp"
#include "PackageFiles/Text.hpp"

extern char** environ;

namespace quarn::package {
namespace {

const std::filesystem::path kRoot = QUARN_SOURCE_ROOT;
const std::filesystem::path kDriverInf = kRoot / "Feature/QuarnRuxelInterfaceDxe/QuarnRuxelInterfaceDxe.inf";
const std::filesystem::path kOtherInf = "PlatformPkg/OtherDxe/OtherDxe.inf";

// The lines of the README's one fenced block whose first line is
// [Components], without that line.
std::string ReadmeComponentBlock() {
  std::istringstream readme(ReadWholeFile(kRoot / "README.md", "README"));
  std::vector<std::string> blocks;
  std::string line, block;
  bool inFence = false, first = false, wanted = false;
  while (std::getline(readme, line)) {
    if (TrimSpace(line).starts_with("```")) {
      if (inFence && wanted) blocks.push_back(block);
      inFence = !inFence;
      first = true;
      wanted = false;
      block.clear();
    } else if (inFence && first) {
      first = false;
      wanted = TrimSpace(line) == "[Components]";
    } else if (inFence) {
      block += line + "\n";
    }
  }
  if (blocks.size() != 1) {
    ADD_FAILURE() << "README.md has " << blocks.size() << " fenced blocks starting with [Components], not 1";
    return {};
  }
  return blocks.front();
}

// The platform's own instances of the classes the block maps for the driver.
struct PlatformLibrary {
  const char* name;
  const char* libraryClass;
  const char* consumes;
};
const PlatformLibrary kPlatformLibraries[] = {
    {"PlatformDebugLib", "DebugLib", "SerialPortLib\n  BaseLib\n"},
    {"PlatformSerialPortLib", "SerialPortLib", "IoLib\n  PlatformHookLib\n"},
    {"PlatformHookLib", "PlatformHookLib", ""},
    {"PlatformPcdLib", "PcdLib", ""},
    {"PlatformPciLib", "PciLib", "IoLib\n"},
    {"PlatformDebugPrintErrorLevelLib", "DebugPrintErrorLevelLib", ""},
};

// The platform's .dsc with `block` copied into its [Components] after the
// other module. The global sections hold the mappings every platform has
// (MdeLibs.dsc.inc included), the platform's own instances, some of them
// for DXE drivers only as platforms map PcdLib and DebugLib, and a value
// for every PCD the README block sets, each unlike the block's.
std::string PlatformDsc(const std::string& block) {
  return "[Defines]\n"
         "  PLATFORM_NAME = Platform\n"
         "  PLATFORM_GUID = 3E1C5B9A-7D42-4F08-9B6E-2A0C8D71F455\n"
         "  SUPPORTED_ARCHITECTURES = X64\n"
         "  BUILD_TARGETS = DEBUG|RELEASE\n"
         "[LibraryClasses]\n"
         "  UefiDriverEntryPoint|MdePkg/Library/UefiDriverEntryPoint/UefiDriverEntryPoint.inf\n"
         "  UefiBootServicesTableLib|MdePkg/Library/UefiBootServicesTableLib/UefiBootServicesTableLib.inf\n"
         "  MemoryAllocationLib|MdePkg/Library/UefiMemoryAllocationLib/UefiMemoryAllocationLib.inf\n"
         "  BaseLib|MdePkg/Library/BaseLib/BaseLib.inf\n"
         "  BaseMemoryLib|MdePkg/Library/BaseMemoryLibRepStr/BaseMemoryLibRepStr.inf\n"
         "  PrintLib|MdePkg/Library/BasePrintLib/BasePrintLib.inf\n"
         "  IoLib|MdePkg/Library/BaseIoLibIntrinsic/BaseIoLibIntrinsic.inf\n"
         "  SerialPortLib|PlatformPkg/Library/PlatformSerialPortLib/PlatformSerialPortLib.inf\n"
         "  PlatformHookLib|PlatformPkg/Library/PlatformHookLib/PlatformHookLib.inf\n"
         "  PciLib|PlatformPkg/Library/PlatformPciLib/PlatformPciLib.inf\n"
         "  DebugPrintErrorLevelLib|PlatformPkg/Library/PlatformDebugPrintErrorLevelLib/"
         "PlatformDebugPrintErrorLevelLib.inf\n"
         "  !include MdePkg/MdeLibs.dsc.inc\n"
         "[LibraryClasses.common.DXE_DRIVER]\n"
         "  DebugLib|PlatformPkg/Library/PlatformDebugLib/PlatformDebugLib.inf\n"
         "  PcdLib|PlatformPkg/Library/PlatformPcdLib/PlatformPcdLib.inf\n"
         "[PcdsFixedAtBuild]\n"
         "  gEfiMdePkgTokenSpaceGuid.PcdDebugPropertyMask|0x2F\n"
         "  gEfiMdePkgTokenSpaceGuid.PcdFixedDebugPrintErrorLevel|0x8000004F\n"
         "  gEfiMdePkgTokenSpaceGuid.PcdMaximumAsciiStringLength|1000000\n"
         "  gEfiMdePkgTokenSpaceGuid.PcdMaximumUnicodeStringLength|1000000\n"
         "  gEfiMdePkgTokenSpaceGuid.PcdDebugPrintErrorLevel|0x8000004F\n"
         "  gQuarnRuxelPkgTokenSpaceGuid.PcdDebugLevelOverride|0x8000000000000040\n"
         "  gEfiMdeModulePkgTokenSpaceGuid.PcdSerialUseHardwareFlowControl|TRUE\n"
         "  gEfiMdeModulePkgTokenSpaceGuid.PcdSerialDetectCable|TRUE\n"
         "  gEfiMdeModulePkgTokenSpaceGuid.PcdSerialUseMmio|TRUE\n"
         "  gEfiMdeModulePkgTokenSpaceGuid.PcdSerialRegisterBase|0xFEDC9000\n"
         "  gEfiMdeModulePkgTokenSpaceGuid.PcdSerialRegisterStride|4\n"
         "  gEfiMdeModulePkgTokenSpaceGuid.PcdSerialBaudRate|9600\n"
         "  gEfiMdeModulePkgTokenSpaceGuid.PcdSerialClockRate|48000000\n"
         "  gEfiMdeModulePkgTokenSpaceGuid.PcdSerialLineControl|0x1B\n"
         "  gEfiMdeModulePkgTokenSpaceGuid.PcdSerialFifoControl|0x01\n"
         "  gEfiMdeModulePkgTokenSpaceGuid.PcdSerialExtendedTxFifoSize|16\n"
         "  gEfiMdeModulePkgTokenSpaceGuid.PcdSerialPciDeviceInfo|{0x00, 0x16, 0x03, 0x00, 0xFF}\n"
         "[Components]\n"
         "  " + kOtherInf.string() + "\n" + block;
}

// Runs quarn-autogen; its exit status, its two files and what it printed.
struct AutoGenRun {
  int status = -1;
  std::string header;
  std::string source;
  std::string log;
};

class ReadmeComponentBlockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = std::filesystem::temp_directory_path() /
            ("quarn-readme-block-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(root_);
    Write(kOtherInf.string(),
          "[Defines]\n"
          "  BASE_NAME = OtherDxe\n"
          "  MODULE_TYPE = DXE_DRIVER\n"
          "  ENTRY_POINT = OtherDxeEntry\n"
          "[Packages]\n"
          "  MdePkg/MdePkg.dec\n"
          "  MdeModulePkg/MdeModulePkg.dec\n"
          "[LibraryClasses]\n"
          "  UefiDriverEntryPoint\n"
          "  DebugLib\n"
          "  PciLib\n"
          "[Pcd]\n"
          "  gEfiMdePkgTokenSpaceGuid.PcdDebugPropertyMask\n"
          "  gEfiMdePkgTokenSpaceGuid.PcdDebugPrintErrorLevel\n"
          "  gEfiMdeModulePkgTokenSpaceGuid.PcdSerialRegisterBase\n");
    for (const PlatformLibrary& library : kPlatformLibraries) {
      const std::string name = library.name;
      Write("PlatformPkg/Library/" + name + "/" + name + ".inf",
            "[Defines]\n"
            "  BASE_NAME = " + name + "\n"
            "  MODULE_TYPE = BASE\n"
            "  LIBRARY_CLASS = " + library.libraryClass + "\n"
            "[Packages]\n"
            "  MdePkg/MdePkg.dec\n"
            "[LibraryClasses]\n"
            "  " + library.consumes);
    }
    // As README.md lays out a workspace: the repository as QuarnRuxelPkg/
    // beside MdePkg/ and MdeModulePkg/ (the stand-ins here).
    folders_ = {{"MdePkg", kRoot / "Standalone/Packages/MdePkg"},
                {"MdeModulePkg", kRoot / "Standalone/Packages/MdeModulePkg"},
                {"QuarnRuxelPkg", kRoot},
                {"PlatformPkg", root_ / "PlatformPkg"}};
    for (const auto& [name, folder] : folders_) packages_.Add(name, folder);
  }
  void TearDown() override { std::filesystem::remove_all(root_); }

  void Write(const std::string& name, const std::string& text) {
    std::filesystem::create_directories((root_ / name).parent_path());
    std::ofstream(root_ / name, std::ios::binary | std::ios::trunc) << text;
  }

  // The platform .dsc with `block` in its [Components].
  std::filesystem::path Platform(const std::string& block) {
    Write("PlatformPkg/Platform.dsc", PlatformDsc(block));
    return root_ / "PlatformPkg/Platform.dsc";
  }

  AutoGenRun AutoGen(const std::filesystem::path& dsc, const std::string& tag) {
    const std::string header = (root_ / (tag + "-AutoGen.h")).string();
    const std::string source = (root_ / (tag + "-AutoGenData.c")).string();
    const std::string log = (root_ / (tag + ".log")).string();
    std::vector<std::string> args = {QUARN_AUTOGEN_TOOL, "--dsc", dsc.string(), "--inf", kDriverInf.string()};
    for (const auto& [name, folder] : folders_) args.insert(args.end(), {"--package", name + "=" + folder.string()});
    args.insert(args.end(), {"--header", header, "--source", source});
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = 0;
    AutoGenRun run;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
      int wait = 0;
      if (::waitpid(pid, &wait, 0) == pid && WIFEXITED(wait)) run.status = WEXITSTATUS(wait);
    }
    posix_spawn_file_actions_destroy(&actions);
    run.log = Slurp(log);
    if (run.status == 0) {
      run.header = Slurp(header);
      run.source = Slurp(source);
    }
    return run;
  }

  // The class and the file of every instance linked into `module`.
  std::vector<std::pair<std::string, std::string>> Instances(const std::filesystem::path& dsc,
                                                               const std::filesystem::path& module) {
    std::vector<std::pair<std::string, std::string>> instances;
    for (const LinkedInstance& instance : BuildModule(ReadDsc(dsc, packages_), packages_, module).instances) {
      instances.emplace_back(instance.libraryClass,
                             std::filesystem::weakly_canonical(instance.inf.file).string());
    }
    return instances;
  }

  static std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  std::filesystem::path root_;
  std::map<std::string, std::filesystem::path> folders_;  // the packages of the workspace
  PackageMap packages_;
};

TEST_F(ReadmeComponentBlockTest, CopiedIntoAPlatformBuildsTheDriverAsThePackageDscDoes) {
  const std::string block = ReadmeComponentBlock();
  ASSERT_FALSE(block.empty());
  const auto platform = Platform(block);

  const AutoGenRun fromReadme = AutoGen(platform, "readme");
  ASSERT_EQ(fromReadme.status, 0) << fromReadme.log;
  const AutoGenRun fromPackage = AutoGen(kRoot / "QuarnRuxelPkg.dsc", "package");
  ASSERT_EQ(fromPackage.status, 0) << fromPackage.log;
  EXPECT_EQ(fromReadme.header, fromPackage.header) << "AutoGen.h differs: README block against QuarnRuxelPkg.dsc";
  EXPECT_EQ(fromReadme.source, fromPackage.source) << "AutoGenData.c differs: README block against QuarnRuxelPkg.dsc";
  EXPECT_EQ(Instances(platform, kDriverInf), Instances(kRoot / "QuarnRuxelPkg.dsc", kDriverInf))
      << "the README block links other library instances than QuarnRuxelPkg.dsc";
}

TEST_F(ReadmeComponentBlockTest, LeavesThePlatformsOtherModuleItsOwnInstancesAndValues) {
  // The block's <LibraryClasses> and <PcdsFixedAtBuild> apply to the driver
  // alone: the other module keeps the platform's console, PCI library and
  // values.
  const auto platform = Platform(ReadmeComponentBlock());
  const ModuleBuild other = BuildModule(ReadDsc(platform, packages_), packages_, root_ / kOtherInf);
  std::map<std::string, std::string> instances;
  for (const LinkedInstance& instance : other.instances) instances[instance.libraryClass] = instance.inf.baseName;
  EXPECT_EQ(instances["DebugLib"], "PlatformDebugLib");
  EXPECT_EQ(instances["SerialPortLib"], "PlatformSerialPortLib");
  EXPECT_EQ(instances["PciLib"], "PlatformPciLib");
  EXPECT_EQ(instances["PcdLib"], "PlatformPcdLib");
  std::map<std::string, std::uint64_t> values;
  for (const PcdValue& pcd : other.pcds) values[pcd.declaration.name] = pcd.number;
  EXPECT_EQ(values["PcdDebugPropertyMask"], 0x2Fu);
  EXPECT_EQ(values["PcdSerialRegisterBase"], 0xFEDC9000u);
  EXPECT_EQ(values["PcdDebugPrintErrorLevel"], 0x8000004Fu);
}

TEST_F(ReadmeComponentBlockTest, BlockMissingALineOrChangedDoesNotBuildTheDriverAsThePackageDscDoes) {
  // The platform maps and sets all the block does, differently, so a README
  // block that drifts from the .dsc shows, whether it loses a mapping, loses
  // a value or changes one.
  const std::string readme = ReadmeComponentBlock();
  ASSERT_FALSE(readme.empty());
  const AutoGenRun fromPackage = AutoGen(kRoot / "QuarnRuxelPkg.dsc", "package");
  ASSERT_EQ(fromPackage.status, 0) << fromPackage.log;
  const auto packageInstances = Instances(kRoot / "QuarnRuxelPkg.dsc", kDriverInf);
  struct Drift {
    std::string from;
    std::string to;
  };
  const Drift drifts[] = {
      {"      PcdLib|MdePkg/Library/BasePcdLibNull/BasePcdLibNull.inf\n", ""},
      {"      gEfiMdeModulePkgTokenSpaceGuid.PcdSerialUseMmio|FALSE\n", ""},
      {"PcdDebugPropertyMask|0x1F", "PcdDebugPropertyMask|0x3F"},
  };
  for (const Drift& drift : drifts) {
    SCOPED_TRACE(drift.from);
    std::string block = readme;
    const auto at = block.find(drift.from);
    ASSERT_NE(at, std::string::npos);
    const auto platform = Platform(block.replace(at, drift.from.size(), drift.to));
    const AutoGenRun fromBlock = AutoGen(platform, "drift");
    ASSERT_EQ(fromBlock.status, 0) << fromBlock.log;
    EXPECT_TRUE(fromBlock.header != fromPackage.header || Instances(platform, kDriverInf) != packageInstances);
  }
}

}  // namespace
}  // namespace quarn::package
