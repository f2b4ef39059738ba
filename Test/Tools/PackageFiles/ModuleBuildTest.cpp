// Building one module of a small workspace: the instances linked through
// the .dsc (with !include and the component's own block), the PCD values
// it sees, and the refusals of each rule EDK II's build applies, each
// naming the file, the line and the rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "PackageFiles/ModuleBuild.hpp"
#include "PackageFiles/Platform.hpp"
#include "PackageFiles/Text.hpp"

namespace quarn::package {
namespace {

// TestPkg holds a driver, FooLib (which consumes BarLib) and BarLib;
// OtherPkg declares what TestPkg's files must not use without listing it.
const std::map<std::string, std::string> kWorkspace = {
    {"TestPkg/TestPkg.dec",
     "[Guids]\n"
     "  gTestGuid = { 0x1, 0x2, 0x3, { 0x4, 0x5, 0x6, 0x7, 0x8, 0x9, 0xA, 0xB } }\n"
     "[Protocols]\n"
     "  gTestProtocolGuid = { 0x2, 0x2, 0x3, { 0x4, 0x5, 0x6, 0x7, 0x8, 0x9, 0xA, 0xB } }\n"
     "[PcdsFixedAtBuild, PcdsPatchableInModule]\n"
     "  gTs.PcdByte|7|UINT8|1\n"
     "  gTs.PcdFixedBool|FALSE|BOOLEAN|2\n"
     "  gTs.PcdPtr|{0x0}|VOID*|3\n"
     "[PcdsFeatureFlag]\n"
     "  gTs.PcdFlag|FALSE|BOOLEAN|4\n"
     "[PcdsDynamic]\n"
     "  gTs.PcdDyn|0|UINT32|5\n"},
    {"OtherPkg/OtherPkg.dec",
     "[Protocols]\n"
     "  gOtherProtocolGuid = { 0x3, 0x2, 0x3, { 0x4, 0x5, 0x6, 0x7, 0x8, 0x9, 0xA, 0xB } }\n"
     "[PcdsFixedAtBuild]\n"
     "  gOs.PcdOther|1|UINT32|1\n"},
    {"TestPkg/Driver/Driver.inf",
     "[Defines]\n"
     "  BASE_NAME = Driver\n"
     "  MODULE_TYPE = DXE_DRIVER\n"
     "[Packages]\n"
     "  TestPkg/TestPkg.dec\n"
     "[LibraryClasses]\n"
     "  FooLib\n"
     "[Pcd]\n"
     "  gTs.PcdByte\n"
     "[Guids]\n"
     "  gTestGuid\n"},
    {"TestPkg/Driver2/Driver2.inf",
     "[Defines]\n"
     "  BASE_NAME = Driver2\n"
     "  MODULE_TYPE = DXE_DRIVER\n"
     "[Packages]\n"
     "  TestPkg/TestPkg.dec\n"
     "[LibraryClasses]\n"
     "  FooLib\n"
     "[Pcd]\n"
     "  gTs.PcdByte\n"},
    {"TestPkg/Library/FooLib/FooLib.inf",
     "[Defines]\n"
     "  BASE_NAME = FooLib\n"
     "  MODULE_TYPE = BASE\n"
     "  LIBRARY_CLASS = FooLib\n"
     "[Packages]\n"
     "  TestPkg/TestPkg.dec\n"
     "[LibraryClasses]\n"
     "  BarLib\n"
     "[FeaturePcd]\n"
     "  gTs.PcdFlag\n"
     "[Protocols]\n"
     "  gTestProtocolGuid\n"},
    {"TestPkg/Library/BarLib/BarLib.inf",
     "[Defines]\n"
     "  BASE_NAME = BarLib\n"
     "  MODULE_TYPE = BASE\n"
     "  LIBRARY_CLASS = BarLib\n"
     "[Packages]\n"
     "  TestPkg/TestPkg.dec\n"},
    {"TestPkg/Library/BarLib/BarLibOther.inf",
     "[Defines]\n"
     "  BASE_NAME = BarLibOther\n"
     "  MODULE_TYPE = BASE\n"
     "  LIBRARY_CLASS = BarLib\n"},
    {"TestPkg/Libs.dsc.inc", "  BarLib|TestPkg/Library/BarLib/BarLib.inf\n"},
    {"TestPkg/Test.dsc",
     "[Defines]\n"
     "  PLATFORM_NAME = Test\n"
     "[LibraryClasses]\n"
     "  FooLib|TestPkg/Library/FooLib/FooLib.inf\n"
     "  !include TestPkg/Libs.dsc.inc\n"
     "[PcdsFixedAtBuild]\n"
     "  gTs.PcdByte|1\n"
     "[Components]\n"
     "  TestPkg/Driver/Driver.inf {\n"
     "    <LibraryClasses>\n"
     "      BarLib|TestPkg/Library/BarLib/BarLibOther.inf\n"
     "    <PcdsFixedAtBuild>\n"
     "      gTs.PcdByte|2\n"
     "  }\n"
     "  TestPkg/Driver2/Driver2.inf\n"},
};

struct RuleCase {
  std::string file;  // the workspace file to edit
  std::string from;
  std::string to;
  std::string where;  // "<file>:<line>: " of the refusal
  std::string what;
  std::string_view rule;
  std::string module = "TestPkg/Driver/Driver.inf";
};

class ModuleBuildTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = std::filesystem::temp_directory_path() /
            ("quarn-module-build-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::remove_all(root_);
    for (const auto& [name, text] : kWorkspace) Write(name, text);
    packages_.Add("TestPkg", root_ / "TestPkg");
    packages_.Add("OtherPkg", root_ / "OtherPkg");
  }
  void TearDown() override { std::filesystem::remove_all(root_); }

  void Write(const std::string& name, const std::string& text) {
    std::filesystem::create_directories((root_ / name).parent_path());
    std::ofstream(root_ / name, std::ios::binary | std::ios::trunc) << text;
  }
  // Replaces the one occurrence of `from` in the workspace file `name`.
  void Edit(const std::string& name, const std::string& from, const std::string& to) {
    std::string text = kWorkspace.at(name);
    const auto at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    Write(name, text.replace(at, from.size(), to));
  }
  ModuleBuild Build(const std::string& module = "TestPkg/Driver/Driver.inf",
                    const std::map<std::string, std::string>& overrides = {}) {
    return BuildModule(ReadDsc(root_ / "TestPkg/Test.dsc", packages_), packages_, root_ / module, overrides);
  }
  // The message of the refusal, or a failure when the build goes through.
  std::string Refusal(const std::map<std::string, std::string>& overrides = {},
                      const std::string& module = "TestPkg/Driver/Driver.inf") {
    try {
      Build(module, overrides);
    } catch (const InputError& e) {
      return e.what();
    }
    ADD_FAILURE() << "the workspace was accepted";
    return {};
  }

  void ExpectEachRefused(std::span<const RuleCase> cases);

  std::filesystem::path root_;
  PackageMap packages_;
};

std::map<std::string, std::uint64_t> Numbers(const ModuleBuild& build) {
  std::map<std::string, std::uint64_t> numbers;
  for (const PcdValue& pcd : build.pcds) numbers[pcd.declaration.name] = pcd.number;
  return numbers;
}

std::vector<std::string> Instances(const ModuleBuild& build) {
  std::vector<std::string> names;
  for (const LinkedInstance& instance : build.instances) names.push_back(instance.inf.baseName);
  return names;
}

TEST_F(ModuleBuildTest, ComponentBlockAppliesToItsModuleAlone) {
  // Driver's block maps BarLib and sets PcdByte for it; Driver2 gets the
  // global mapping (from the !include) and the global value. Both see the
  // feature flag FooLib reads with its declared default, and of the GUIDs
  // of TestPkg only those their .inf files list.
  const ModuleBuild driver = Build();
  EXPECT_EQ(Instances(driver), (std::vector<std::string>{"FooLib", "BarLibOther"}));
  EXPECT_EQ(Numbers(driver), (std::map<std::string, std::uint64_t>{{"PcdByte", 2}, {"PcdFlag", 0}}));
  std::vector<std::string> guids;
  for (const GuidDeclaration& guid : driver.guids) guids.push_back(guid.name);
  EXPECT_EQ(guids, (std::vector<std::string>{"gTestGuid", "gTestProtocolGuid"})) << "only what the .infs list";
  const ModuleBuild driver2 = Build("TestPkg/Driver2/Driver2.inf");
  EXPECT_EQ(Instances(driver2), (std::vector<std::string>{"FooLib", "BarLib"}));
  EXPECT_EQ(Numbers(driver2), (std::map<std::string, std::uint64_t>{{"PcdByte", 1}, {"PcdFlag", 0}}));
  EXPECT_EQ(Numbers(Build("TestPkg/Driver/Driver.inf", {{"PcdByte", "0x2F"}})).at("PcdByte"), 0x2Fu);
}


// Arch-qualified sections count for an X64 build as EDK II reads them: a
// class consumed for X64 and IA32 must be mapped, one for IA32 alone is not
// consumed.
TEST_F(ModuleBuildTest, LibraryClassesOfArchSectionsCountForX64Only) {
  Edit("TestPkg/Library/FooLib/FooLib.inf", "[FeaturePcd]\n", "[LibraryClasses.IA32]\n  BazLib\n[FeaturePcd]\n");
  EXPECT_EQ(Instances(Build()), (std::vector<std::string>{"FooLib", "BarLibOther"}));
  Edit("TestPkg/Library/FooLib/FooLib.inf", "[FeaturePcd]\n",
       "[LibraryClasses.X64, LibraryClasses.IA32]\n  BazLib\n[FeaturePcd]\n");
  const std::string message = Refusal();
  EXPECT_NE(message.find("FooLib.inf:10: library class BazLib has no instance"), std::string::npos) << message;
}

// A PCD the platform sets but no .inf of the module lists gets no value, as
// in EDK II; once the module lists it, it does.
TEST_F(ModuleBuildTest, PcdTheModuleDoesNotListGetsNoValue) {
  Edit("TestPkg/Test.dsc", "  gTs.PcdByte|1\n", "  gTs.PcdByte|1\n  gTs.PcdFixedBool|TRUE\n");
  EXPECT_FALSE(Numbers(Build()).contains("PcdFixedBool"));
  Edit("TestPkg/Driver/Driver.inf", "[Pcd]\n", "[Pcd]\n  gTs.PcdFixedBool\n");
  EXPECT_EQ(Numbers(Build()).at("PcdFixedBool"), 1u);
}

// A VOID* value is a byte array or a string: ASCII, or UCS-2 with L, each
// with its terminating zero and the C escapes.
TEST_F(ModuleBuildTest, PointerValuesAreByteArraysOrStrings) {
  Edit("TestPkg/Driver/Driver.inf", "[Pcd]\n", "[Pcd]\n  gTs.PcdPtr\n");
  const struct {
    std::string value;
    std::vector<std::uint8_t> bytes;
  } cases[] = {
      {"{0x12, 0x34}", {0x12, 0x34}},
      {"\"Ab\\n\"", {'A', 'b', '\n', 0}},
      {"L\"Ab\"", {'A', 0, 'b', 0, 0, 0}},
      {"\"\"", {0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    const ModuleBuild build = Build("TestPkg/Driver/Driver.inf", {{"PcdPtr", c.value}});
    const auto it = std::ranges::find_if(build.pcds, [](const PcdValue& pcd) { return pcd.declaration.name == "PcdPtr"; });
    ASSERT_NE(it, build.pcds.end());
    EXPECT_EQ(it->bytes, c.bytes);
  }
  for (const std::string bad : {"\"a\\q\"", "\"a\"b\"", "L\"a", "0x12"}) {
    SCOPED_TRACE(bad);
    EXPECT_NE(Refusal({{"PcdPtr", bad}}).find("PCD PcdPtr: "), std::string::npos);
  }
}

// Each edit alone, on the fixture as it stands, is refused at its place and
// for its rule.
void ModuleBuildTest::ExpectEachRefused(std::span<const RuleCase> cases) {
  for (const RuleCase& c : cases) {
    SCOPED_TRACE(c.what);
    Edit(c.file, c.from, c.to);
    const std::string message = Refusal({}, c.module);
    EXPECT_NE(message.find(c.where), std::string::npos) << message;
    EXPECT_NE(message.find(c.what), std::string::npos) << message;
    EXPECT_NE(message.find("[rule: " + std::string(c.rule) + "]"), std::string::npos) << message;
    Write(c.file, kWorkspace.at(c.file));
  }
}

TEST_F(ModuleBuildTest, PcdUsedThroughASectionItsDeclarationDoesNotAllowIsRefused) {
  const RuleCase cases[] = {
      // A fixed-at-build BOOLEAN read as a feature flag, and the reverse.
      {"TestPkg/Library/FooLib/FooLib.inf", "gTs.PcdFlag", "gTs.PcdFixedBool", "FooLib.inf:10: ",
       "PCD gTs.PcdFixedBool is used through [FeaturePcd] but", kRulePcdSection},
      {"TestPkg/Driver/Driver.inf", "gTs.PcdByte", "gTs.PcdFlag", "Driver.inf:9: ",
       "PCD gTs.PcdFlag is used through [Pcd] but", kRulePcdSection},
      // The .dsc setting a feature flag in [PcdsFixedAtBuild], a fixed PCD in
      // [PcdsFeatureFlag].
      {"TestPkg/Test.dsc", "      gTs.PcdByte|2\n", "      gTs.PcdFlag|TRUE\n", "Test.dsc:13: ",
       "PCD PcdFlag is set in [PcdsFixedAtBuild] but", kRulePcdSection},
      {"TestPkg/Test.dsc", "[PcdsFixedAtBuild]\n  gTs.PcdByte|1", "[PcdsFeatureFlag]\n  gTs.PcdByte|TRUE",
       "Test.dsc:7: ", "PCD PcdByte is set in [PcdsFeatureFlag] but", kRulePcdSection},
  };
  ExpectEachRefused(cases);
}

TEST_F(ModuleBuildTest, PcdOrGuidNotDeclaredByTheInfsPackagesIsRefused) {
  const RuleCase cases[] = {
      // Declared, but by a package the .inf does not list.
      {"TestPkg/Library/FooLib/FooLib.inf", "gTs.PcdFlag", "gOs.PcdOther", "FooLib.inf:10: ",
       "PCD gOs.PcdOther is not declared by its packages (TestPkg/TestPkg.dec)", kRuleDeclaredInPackages},
      {"TestPkg/Library/FooLib/FooLib.inf", "gTestProtocolGuid", "gOtherProtocolGuid", "FooLib.inf:12: ",
       "gOtherProtocolGuid is not declared in the [Protocols] of its packages", kRuleDeclaredInPackages},
      // Declared by its package, but as a GUID, not as a protocol.
      {"TestPkg/Driver/Driver.inf", "[Guids]\n  gTestGuid", "[Protocols]\n  gTestGuid", "Driver.inf:11: ",
       "gTestGuid is not declared in the [Protocols] of its packages", kRuleDeclaredInPackages},
  };
  ExpectEachRefused(cases);
}

TEST_F(ModuleBuildTest, LibraryClassAnInstanceConsumesWithoutAMappingIsRefused) {
  const RuleCase cases[] = {
      // BarLib is consumed by FooLib, not by Driver2: the class is found
      // through the instance, and the refusal names the instance's line.
      {"TestPkg/Test.dsc", "  !include TestPkg/Libs.dsc.inc\n", "", "FooLib.inf:8: ",
       "library class BarLib has no instance", kRuleLibraryMapped, "TestPkg/Driver2/Driver2.inf"},
      // A class of the next level down.
      {"TestPkg/Library/BarLib/BarLibOther.inf", "LIBRARY_CLASS = BarLib\n",
       "LIBRARY_CLASS = BarLib\n[LibraryClasses]\n  BazLib\n", "BarLibOther.inf:6: ",
       "library class BazLib has no instance", kRuleLibraryMapped},
  };
  ExpectEachRefused(cases);
}

TEST_F(ModuleBuildTest, MalformedPlatformsAndValuesAreRefusedWithTheLine) {
  struct Case {
    std::string from;
    std::string to;
    std::map<std::string, std::string> overrides;
    std::string message;
    std::string driverReads = {};  // another PCD Driver.inf lists for the case
  };
  const Case cases[] = {
      {"gTs.PcdByte|2", "gTs.PcdByte|0x100", {}, "Test.dsc:13: PCD PcdByte: '0x100' does not fit"},
      {"gTs.PcdByte|2", "gTs.PcdByte|12abc", {}, "'12abc' is not a number"},
      {"gTs.PcdByte|2", "gTs.PcdNone|1", {}, "Test.dsc:13: PCD gTs.PcdNone is not declared by any package"},
      {"gTs.PcdByte|2", "gTs.PcdPtr|0xFF", {}, "must be a byte array"},
      {"gTs.PcdByte|2", "gTs.PcdFixedBool|1", {}, "must be TRUE or FALSE"},
      {"gTs.PcdByte|1", "gTs.PcdByte|1\n[PcdsDynamicDefault]\n  gTs.PcdDyn|1", {}, "this build generates fixed-at-build and feature-flag values only", "gTs.PcdDyn"},
      {"", "", {{"PcdByte", "300"}}, "'300' does not fit"},
      {"", "", {{"PcdOther", "1"}}, "override PcdOther=1: Driver.inf sees no PCD of that name"},
      {"  }\n  TestPkg/Driver2/Driver2.inf\n", "", {}, "Test.dsc:9: component block '{' is not closed"},
      {"!include TestPkg/Libs.dsc.inc", "!include TestPkg/None.dsc.inc", {}, "Test.dsc:5: !include TestPkg/None.dsc.inc"},
      {"!include", "!if", {}, "Test.dsc:5: directive '!if' is not supported"},
      {"BarLibOther.inf", "Missing.inf", {}, "Test.dsc:11: library instance TestPkg/Library/BarLib/Missing.inf"},
      {"BarLibOther.inf", "../FooLib/FooLib.inf", {}, "is an instance of FooLib, not of BarLib"},
      {"<PcdsFixedAtBuild>", "<Depex>", {}, "Test.dsc:12: component blocks take"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    if (!c.from.empty()) Edit("TestPkg/Test.dsc", c.from, c.to);
    if (!c.driverReads.empty()) Edit("TestPkg/Driver/Driver.inf", "[Pcd]\n", "[Pcd]\n  " + c.driverReads + "\n");
    const std::string message = Refusal(c.overrides);
    EXPECT_NE(message.find(c.message), std::string::npos) << message;
    Write("TestPkg/Test.dsc", kWorkspace.at("TestPkg/Test.dsc"));
    Write("TestPkg/Driver/Driver.inf", kWorkspace.at("TestPkg/Driver/Driver.inf"));
  }
}

}  // namespace
}  // namespace quarn::package
