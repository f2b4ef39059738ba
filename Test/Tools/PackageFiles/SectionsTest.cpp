// The line structure every package file shares: comments, section headers
// and the sections lines belong to, [Defines] assignments, the GUID
// declarations of a .dec, and the located errors for malformed text.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "PackageFiles/Sections.hpp"
#include "PackageFiles/Text.hpp"

namespace quarn::package {
namespace {

using ::testing::Eq;
using ::testing::StartsWith;
using ::testing::ThrowsMessage;

// Joins each line's number and text into one string, such as "3 NAME = Value", so a single vector
// comparison checks content, order and numbering together. The section tags are left out and need
// their own checks.
std::vector<std::string> Texts(const std::vector<PackageLine>& lines) {
  std::vector<std::string> texts;
  for (const PackageLine& line : lines) {
    texts.push_back(std::to_string(line.number) + " " + line.text);
  }
  return texts;
}

TEST(PackageLines, DropCommentsOutsideQuotesAndBlankLines) {
  const auto lines = ReadPackageLines(
      "## @file\n"
      "[Defines]\r\n"
      "  NAME = Value   # trailing comment\r\n"
      "\n"
      "   # a whole-line comment\n"
      "[PcdsFixedAtBuild]\n"
      "  gTs.PcdText|\"a # b\"|VOID*|1  # the quoted '#' stays\n",
      "quotes.dec");
  EXPECT_EQ(Texts(lines), (std::vector<std::string>{"3 NAME = Value", "7 gTs.PcdText|\"a # b\"|VOID*|1"}));
}

// One header may name several sections, so a line carries a list of tags. Parts are split at dots,
// the spaces around the comma are dropped, and a part the header does not give is an empty string,
// as in Protocols.X64.
TEST(PackageLines, CarryTheTagsOfTheirSection) {
  const auto lines = ReadPackageLines("[Depex.common.DXE_DRIVER , Protocols.X64]\n  gA\n[defines]\n  B = 1\n", "t.inf");
  // Stops the test here on a wrong count, since the checks below index both entries.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].section, (std::vector<SectionTag>{{"Depex", "common", "DXE_DRIVER"}, {"Protocols", "X64", ""}}));
  EXPECT_TRUE(HasKind(lines[1].section, "Defines")) << "section kinds ignore case";
  EXPECT_FALSE(HasKind(lines[1].section, "Depex"));
}

// An empty moduleType stands for asking without a module type.
struct AppliesCase {
  SectionTag tag;
  const char* moduleType;
  bool applies;
};

// An empty arch or "common" matches, and so does X64 in either case; IA32 does not. A modifier
// must equal the module type, ignoring case, so a PEIM section is refused even when the module
// type asked for is empty.
TEST(SectionTags, ApplyToX64BuildsOfTheirModuleType) {
  const AppliesCase cases[] = {
      {{"Depex", "", ""}, "DXE_DRIVER", true},
      {{"Depex", "common", ""}, "DXE_DRIVER", true},
      {{"Depex", "COMMON", ""}, "DXE_DRIVER", true},
      {{"Depex", "x64", ""}, "DXE_DRIVER", true},
      {{"Depex", "IA32", ""}, "DXE_DRIVER", false},
      {{"Depex", "X64", "dxe_driver"}, "DXE_DRIVER", true},
      {{"Depex", "X64", "PEIM"}, "DXE_DRIVER", false},
      {{"Protocols", "common", "PEIM"}, "", false},
      {{"Protocols", "", ""}, "", true},
  };
  for (const AppliesCase& c : cases) {
    EXPECT_EQ(c.tag.AppliesTo(c.moduleType), c.applies)
        << "[" << c.tag.kind << "." << c.tag.arch << "." << c.tag.modifier << "] for " << c.moduleType;
  }
}

struct MalformedCase {
  const char* name;
  const char* text;
  const char* message;
  // GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the
  // raw bytes of the struct.
  friend void PrintTo(const MalformedCase& c, std::ostream* os) { *os << c.name; }
};

class MalformedPackageText : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedPackageText, IsRefusedWithTheLine) {
  // The lambda needs no capture because GetParam is static. Eq pins the whole message, file name
  // and line number included.
  EXPECT_THAT([] { ReadPackageLines(GetParam().text, "bad.dec"); }, ThrowsMessage<InputError>(Eq(GetParam().message)));
}

// In CommentedClose the comment is cut before the header is parsed, so its ']' is gone and the
// message quotes only '[Guids'. The last argument names each test after its case, so names must be
// unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Headers, MalformedPackageText,
    ::testing::Values(
        MalformedCase{"TextBeforeFirstSection", "# header\nNAME = X\n[Defines]\n", "bad.dec:2: 'NAME = X' is outside any [section]"},
        MalformedCase{"Unclosed", "[Defines]\n[Guids\n", "bad.dec:2: section header '[Guids' lacks its closing ']'"},
        MalformedCase{"FourParts", "[Guids.X64.DXE_DRIVER.More]\n",
                      "bad.dec:1: malformed section header [Guids.X64.DXE_DRIVER.More]"},
        MalformedCase{"EmptyEntry", "[Guids, ]\n", "bad.dec:1: malformed section header [Guids, ]"},
        MalformedCase{"EmptyHeader", "[]\n", "bad.dec:1: malformed section header []"},
        MalformedCase{"CommentedClose", "[Guids # ]\n", "bad.dec:1: section header '[Guids' lacks its closing ']'"}),
    [](const auto& info) { return std::string(info.param.name); });

// Both the plain and the X64 [Defines] sections contribute, while A.c under [Sources] is skipped.
// A repeated name gives a second entry rather than replacing the first, and "EMPTY =" gives an
// empty value, not an error.
TEST(Defines, KeepFileOrderRepeatedNamesAndEmptyValues) {
  const auto lines = ReadPackageLines(
      "[Defines]\n  ENTRY_POINT = First\n[Sources]\n  A.c\n[Defines.X64]\n  ENTRY_POINT=Second\n  EMPTY =\n", "m.inf");
  std::vector<std::string> defines;
  for (const Define& define : ReadDefines(lines, "m.inf")) {
    defines.push_back(define.name + "=" + define.value + "@" + std::to_string(define.line));
  }
  EXPECT_EQ(defines, (std::vector<std::string>{"ENTRY_POINT=First@2", "ENTRY_POINT=Second@6", "EMPTY=@7"}));
}

TEST(Defines, NeedANameBeforeTheEqualsSign) {
  for (const char* line : {"  BASE_NAME", "  = Value"}) {
    // Reading the lines happens outside the matcher: it must accept this text, and only
    // ReadDefines may refuse it.
    const auto lines = ReadPackageLines(std::string("[Defines]\n") + line + "\n", "m.inf");
    EXPECT_THAT([&] { ReadDefines(lines, "m.inf"); },
                ThrowsMessage<InputError>(Eq("m.inf:2: expected NAME = value, found '" + std::string(TrimSpace(line)) + "'")));
  }
}

constexpr const char* kDec =
    "[Defines]\n"
    "  PACKAGE_NAME = SamplePkg\n"
    "[Guids]\n"
    "  gSampleGuid = { 0x11111111, 0x2222, 0x3333, { 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB } }\n"
    "[Protocols.IA32]\n"
    "  gSampleProtocolGuid = {0x1, 0x2, 0x3, {0x4, 0x5, 0x6, 0x7, 0x8, 0x9, 0xA, 0xB}}\n"
    "[Ppis]\n"
    "  gSamplePpiGuid = {0xC, 0xD, 0xE, {0xF, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16}}\n"
    "[PcdsFixedAtBuild]\n"
    "  gSampleGuid.PcdSample|0x0|UINT32|0x00000001\n";

// The IA32 protocol is returned too, with its tag, so filtering by architecture is left to the
// caller. The PCD line yields no declaration, although it starts with a GUID's name.
TEST(GuidDeclarations, ComeFromEveryGuidSectionInFileOrderWithTheirSection) {
  const auto declarations = ReadGuidDeclarations(ReadPackageLines(kDec, "s.dec"), "s.dec");
  ASSERT_EQ(declarations.size(), 3u);
  EXPECT_EQ(declarations[0].name, "gSampleGuid");
  EXPECT_EQ(declarations[0].value.ToString(), "11111111-2222-3333-4455-66778899AABB");
  EXPECT_EQ(declarations[0].line, 4u);
  EXPECT_EQ(declarations[1].name, "gSampleProtocolGuid");
  EXPECT_EQ(declarations[1].section, (std::vector<SectionTag>{{"Protocols", "IA32", ""}}));
  EXPECT_EQ(declarations[2].name, "gSamplePpiGuid");
  // Each field is padded with zeros to its full width: 0xC becomes 0000000C, and the first two
  // bytes, 0xF and 0x10, form the group 0F10.
  EXPECT_EQ(declarations[2].value.ToString(), "0000000C-000D-000E-0F10-111213141516");
}

TEST(GuidDeclarations, MalformedOnesAreRefusedWhateverBuildTheyApplyTo) {
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"[Guids]\n  gNoValue\n", "g.dec:2: expected gName = { GUID initializer }, found 'gNoValue'"},
      {"[Ppis.IA32]\n\n  gShortGuid = { 0x1, 0x2 }\n", "g.dec:3: gShortGuid: bad GUID initializer '{ 0x1, 0x2 }'"},
  };
  for (const auto& c : cases) {
    EXPECT_THAT([&] { ReadGuidDeclarations(ReadPackageLines(c.text, "g.dec"), "g.dec"); },
                ThrowsMessage<InputError>(StartsWith(c.message)));
  }
}

// The caller's description of the file opens the message. The test relies on nothing having
// created this path in the temporary directory.
TEST(PackageFile, LoadNamesAMissingFileByItsKind) {
  const auto missing = std::filesystem::temp_directory_path() / "quarn-package-files-absent.dec";
  EXPECT_THAT([&] { LoadPackageLines(missing, "package declaration (.dec)"); },
              ThrowsMessage<InputError>(
                  Eq("package declaration (.dec) '" + missing.string() + "' does not exist or is not a regular file")));
}

}  // namespace
}  // namespace quarn::package
