// Module identity and dependencies from .inf text, protocol GUIDs from
// .dec text, and the errors either gives for malformed input.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "FfsTool/Bytes.hpp"
#include "FfsTool/ModuleFiles.hpp"
#include "TestSupport.hpp"

namespace quarn::ffs {
namespace {

// Parses .inf and .dec text held in string constants and checks both the extracted values and the
// error messages. The .inf cases append sections to this valid [Defines] block or edit the result,
// then look at the module identity, the dependency text or the FfsError. The .dec cases collect
// protocol GUIDs into a map that the caller passes in, so several packages can be merged. Many
// expected messages contain line numbers, which depend on the exact line count of these constants.
constexpr const char* kDefines =
    "[Defines]\n"
    "  INF_VERSION    = 0x00010017\n"
    "  BASE_NAME      = SampleDriver   # the UI name\n"
    "  FILE_GUID      = C47A2A9C-D5DF-4CBC-BD07-A82557A4E03E\n"
    "  MODULE_TYPE    = DXE_DRIVER\n"
    "  VERSION_STRING = 2.5\n";

std::string Inf(const std::string& tail) { return std::string(kDefines) + tail; }

// The trailing # comment must not end up in the base name, and the unrelated [Sources] section is
// passed over.
TEST(InfFile, TakesIdentityFromDefines) {
  const ModuleDescription module = ParseInf(Inf("\n[Sources]\n  Sample.c\n\n[Depex]\n  TRUE\n"), "sample.inf");
  EXPECT_EQ(module.fileGuid.ToString(), "C47A2A9C-D5DF-4CBC-BD07-A82557A4E03E");
  EXPECT_EQ(module.baseName, "SampleDriver");
  EXPECT_EQ(module.versionString, "2.5");
  EXPECT_EQ(module.moduleType, "DXE_DRIVER");
  EXPECT_EQ(module.depex, "TRUE");
}

struct DepexCase {
  const char* name;
  const char* tail;
  const char* depex;
  friend void PrintTo(const DepexCase& c, std::ostream* os) { *os << c.name; }
};

class InfDepex : public ::testing::TestWithParam<DepexCase> {};

// The dependency is compared as text; it is not compiled here, so undeclared names such as gX64 do
// no harm.
TEST_P(InfDepex, CollectsTheSectionThatAppliesToX64) {
  EXPECT_EQ(ParseInf(Inf(GetParam().tail), "sample.inf").depex, GetParam().depex);
}

// Lines are joined with one space after comments and blank lines are dropped. Section names match
// without regard to case, and a section without an architecture or marked common applies too. In a
// header that lists several architectures, one entry for X64 is enough. The CRLF case mixes line
// ends, since the [Defines] block keeps plain newlines.
INSTANTIATE_TEST_SUITE_P(
    Sections, InfDepex,
    ::testing::Values(
        DepexCase{"LinesJoined", "[Depex]\n  gA AND   # first\n\n  gB\n", "gA AND gB"},
        DepexCase{"ArchX64", "[Depex.X64]\n  gA\n", "gA"},
        DepexCase{"CommonForModuleType", "[depex.common.DXE_DRIVER]\n  gA\n", "gA"},
        DepexCase{"OtherArchIgnored", "[Depex.IA32]\n  gIa32\n[Depex.X64]\n  gX64\n", "gX64"},
        DepexCase{"OtherModuleTypeIgnored", "[Depex.common.PEIM]\n  gPei\n[Depex]\n  TRUE\n", "TRUE"},
        DepexCase{"ListedArchitectures", "[Depex.IA32, Depex.X64]\n  gBoth\n", "gBoth"},
        DepexCase{"CrLfLineEnds", "[Depex]\r\n  TRUE\r\n", "TRUE"}),
    [](const auto& info) { return std::string(info.param.name); });

struct InfErrorCase {
  const char* name;
  std::string text;
  const char* message;
  friend void PrintTo(const InfErrorCase& c, std::ostream* os) { *os << c.name; }
};

class InfRejects : public ::testing::TestWithParam<InfErrorCase> {};

// The message is matched as a substring, so a case may leave out the file and line prefix where
// the position is not its point.
TEST_P(InfRejects, NamingTheProblem) {
  try {
    ParseInf(GetParam().text, "bad.inf");
    FAIL() << "accepted:\n" << GetParam().text;
  } catch (const FfsError& error) {
    EXPECT_NE(std::string(error.what()).find(GetParam().message), std::string::npos) << error.what();
  }
}

// The newline has to be part of the line passed in, or a blank line stays behind. If the line is
// not found, erase throws std::out_of_range, so a case cannot run on unedited text by mistake.
std::string Without(std::string text, const std::string& line) {
  text.erase(text.find(line), line.size());
  return text;
}

std::string Replace(std::string text, const std::string& from, const std::string& to) {
  return text.replace(text.find(from), from.size(), to);
}

const std::string kGood = Inf("[Depex]\n  TRUE\n");

INSTANTIATE_TEST_SUITE_P(
    Malformed, InfRejects,
    ::testing::Values(
        InfErrorCase{"MissingFileGuid", Without(kGood, "  FILE_GUID      = C47A2A9C-D5DF-4CBC-BD07-A82557A4E03E\n"),
                     "bad.inf: [Defines] has no FILE_GUID"},
        InfErrorCase{"EmptyFileGuid", Replace(kGood, "C47A2A9C-D5DF-4CBC-BD07-A82557A4E03E", ""),
                     "bad.inf: [Defines] has no FILE_GUID"},
        InfErrorCase{"BadFileGuid", Replace(kGood, "C47A2A9C-D5DF", "C47A2A9C_D5DF"),
                     "bad.inf:4: FILE_GUID: bad GUID text 'C47A2A9C_D5DF-4CBC-BD07-A82557A4E03E'"},
        InfErrorCase{"MissingBaseName", Without(kGood, "  BASE_NAME      = SampleDriver   # the UI name\n"),
                     "[Defines] has no BASE_NAME"},
        InfErrorCase{"MissingVersion", Without(kGood, "  VERSION_STRING = 2.5\n"), "[Defines] has no VERSION_STRING"},
        InfErrorCase{"MissingModuleType", Without(kGood, "  MODULE_TYPE    = DXE_DRIVER\n"),
                     "[Defines] has no MODULE_TYPE"},
        InfErrorCase{"NotADxeDriver", Replace(kGood, "DXE_DRIVER", "UEFI_APPLICATION"),
                     "bad.inf:5: MODULE_TYPE is UEFI_APPLICATION; only DXE_DRIVER modules can be packaged"},
        InfErrorCase{"DefinedTwice", Inf("  BASE_NAME = Again\n[Depex]\n  TRUE\n"),
                     "bad.inf:7: BASE_NAME is defined again (first on line 3)"},
        InfErrorCase{"DefineWithoutValue", Inf("  ENTRY_POINT\n[Depex]\n  TRUE\n"),
                     "bad.inf:7: expected NAME = value, found 'ENTRY_POINT'"},
        InfErrorCase{"NoDepex", Inf("[Sources]\n  Sample.c\n"), "no [Depex] section with an expression applies to X64"},
        InfErrorCase{"EmptyDepex", Inf("[Depex]\n  # nothing yet\n"), "no [Depex] section"},
        InfErrorCase{"DepexForOtherArchOnly", Inf("[Depex.IA32]\n  TRUE\n"), "no [Depex] section"},
        InfErrorCase{"TwoDepexSections", Inf("[Depex]\n  TRUE\n[Depex.X64]\n  gA\n"),
                     "bad.inf:10: a second [Depex] section applies to X64 (the first starts at line 8)"},
        InfErrorCase{"DepexMixedWithSources", Inf("[Depex, Sources]\n  TRUE\n"),
                     "a [Depex] section header may not list other section kinds"},
        InfErrorCase{"TextBeforeFirstSection", "BASE_NAME = X\n" + kGood, "bad.inf:1: 'BASE_NAME = X' is outside any [section]"},
        InfErrorCase{"UnclosedHeader", Replace(kGood, "[Depex]", "[Depex"), "bad.inf:7: section header '[Depex' lacks"},
        InfErrorCase{"EmptyHeaderField", Replace(kGood, "[Depex]", "[Depex..X64]"),
                     "bad.inf:7: malformed section header [Depex..X64]"}),
    [](const auto& info) { return std::string(info.param.name); });

// The whole message is compared, so both its wording and the quoted full path are fixed. The new
// scratch directory is empty, which guarantees that the file is absent.
TEST(InfFile, LoadNamesAMissingFile) {
  test::ScratchDir dir;
  const auto missing = dir.path() / "absent.inf";
  try {
    LoadInf(missing);
    FAIL() << "loaded a file that does not exist";
  } catch (const FfsError& error) {
    EXPECT_EQ(std::string(error.what()),
              "module description (.inf) '" + missing.string() + "' does not exist or is not a regular file");
  }
}

TEST(InfFile, LoadReportsErrorsWithThePath) {
  test::ScratchDir dir;
  const auto path = dir.Write("module.inf", std::string_view(Inf("[Depex]\n  TRUE\n  ")).substr(0, 20));
  try {
    LoadInf(path);
    FAIL() << "accepted a truncated .inf";
  } catch (const FfsError& error) {
    // Parse errors from a loaded file must begin with the full path, in the place where ParseInf
    // puts the name it was given.
    EXPECT_EQ(std::string(error.what()).rfind(path.string() + ":", 0), 0u) << error.what();
  }
}

// Each section tests one rule: the [Guids] entry is well formed but is no protocol, the IA32
// protocol does not apply, and the PCD line has no equals sign yet must not be refused. Only the
// common and the X64 protocol remain.
constexpr const char* kDec =
    "[Defines]\n"
    "  PACKAGE_NAME = SamplePkg\n"
    "[Guids]\n"
    "  gSampleTokenSpaceGuid = { 0x11111111, 0x1111, 0x1111, { 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11 } }\n"
    "[Protocols]\n"
    "  ## The record.\n"
    "  gSampleProtocolGuid = { 0x98C694AF, 0x5A49, 0x4D60, { 0xA9, 0x5B, 0xE0, 0x0F, 0xF1, 0xEE, 0xE8, 0x53 } }\n"
    "[Protocols.X64]\n"
    "  gSampleX64ProtocolGuid = { 0x1, 0x2, 0x3, { 0x4, 0x5, 0x6, 0x7, 0x8, 0x9, 0xA, 0xB } }\n"
    "[Protocols.IA32]\n"
    "  gSampleIa32ProtocolGuid = { 0x1, 0x2, 0x3, { 0x4, 0x5, 0x6, 0x7, 0x8, 0x9, 0xA, 0xB } }\n"
    "[PcdsFixedAtBuild]\n"
    "  gSampleTokenSpaceGuid.PcdSample|0x0|UINT32|0x00000001\n";

TEST(DecFile, TakesOnlyProtocolsThatApplyToX64) {
  ProtocolGuids protocols;
  ParseDecProtocols(kDec, "sample.dec", protocols);
  // Fatal, because at() below would throw on a missing name.
  ASSERT_EQ(protocols.size(), 2u);
  EXPECT_EQ(protocols.at("gSampleProtocolGuid").ToString(), "98C694AF-5A49-4D60-A95B-E00FF1EEE853");
  EXPECT_EQ(protocols.at("gSampleX64ProtocolGuid").ToString(), "00000001-0002-0003-0405-060708090A0B");
}

// The map is added to by each call, not cleared. A repeated name is accepted if its GUID is equal
// and refused if it differs.
TEST(DecFile, MergesPackagesAndRejectsConflictingDeclarations) {
  ProtocolGuids protocols;
  ParseDecProtocols(kDec, "first.dec", protocols);
  ParseDecProtocols(kDec, "again.dec", protocols);  // the same values again are fine
  EXPECT_EQ(protocols.size(), 2u);
  const std::string conflicting =
      "[Protocols]\n  gSampleProtocolGuid = { 0x1, 0x2, 0x3, { 0x4, 0x5, 0x6, 0x7, 0x8, 0x9, 0xA, 0xC } }\n";
  try {
    ParseDecProtocols(conflicting, "other.dec", protocols);
    FAIL() << "accepted a second value for gSampleProtocolGuid";
  } catch (const FfsError& error) {
    EXPECT_EQ(std::string(error.what()), "other.dec:2: gSampleProtocolGuid is already declared with another value");
  }
}

TEST(DecFile, NamesTheBadInitializerAndItsLine) {
  ProtocolGuids protocols;
  try {
    ParseDecProtocols("[Protocols]\n\n  gBrokenGuid = { 0x1, 0x2 }\n", "broken.dec", protocols);
    FAIL() << "accepted a short initializer";
  } catch (const FfsError& error) {
    EXPECT_NE(std::string(error.what()).find("broken.dec:3: gBrokenGuid: bad GUID initializer"), std::string::npos)
        << error.what();
  }
}

TEST(DecFile, RefusesMalformedDeclarationsEvenWhereItTakesNoProtocols) {
  // The same package must be refused by the packager and by the AutoGen step.
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"[Guids]\n  gBrokenGuid = { 0x1 }\n", "guids.dec:2: gBrokenGuid: bad GUID initializer"},
      {"[Protocols.IA32]\n  gIa32Guid\n", "guids.dec:2: expected gName = { GUID initializer }, found 'gIa32Guid'"},
  };
  // A fresh map for each case keeps them independent, and EXPECT_THAT is not fatal, so the second
  // case runs even if the first fails. The matcher calls the lambda itself and also fails if
  // nothing, or another exception type, is thrown.
  for (const auto& c : cases) {
    ProtocolGuids protocols;
    EXPECT_THAT([&] { ParseDecProtocols(c.text, "guids.dec", protocols); },
                ::testing::ThrowsMessage<FfsError>(::testing::StartsWith(c.message)));
  }
}

}  // namespace
}  // namespace quarn::ffs
