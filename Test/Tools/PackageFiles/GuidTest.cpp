// GUID text in the two forms package files use, and the byte order
// firmware stores.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "PackageFiles/Guid.hpp"
#include "PackageFiles/Text.hpp"

namespace quarn::package {
namespace {

// EFI_FIRMWARE_FILE_SYSTEM2_GUID in the layout of EFI_GUID and as stored.
constexpr Guid kFileSystem2{0x8C8CE578, 0x8A3D, 0x4F1C, {0x99, 0x35, 0x89, 0x61, 0x85, 0xC3, 0x2D, 0xD3}};
// The first three fields are byte-swapped one by one: 8C8CE578 becomes 78 E5 8C 8C, 8A3D becomes
// 3D 8A and 4F1C becomes 1C 4F. The last eight bytes keep their written order.
constexpr std::array<std::uint8_t, 16> kFileSystem2Stored{0x78, 0xE5, 0x8C, 0x8C, 0x3D, 0x8A, 0x1C, 0x4F,
                                                          0x99, 0x35, 0x89, 0x61, 0x85, 0xC3, 0x2D, 0xD3};

// Comparing with the constant checks the parsed fields themselves; a round trip through text alone
// would miss two fields swapped in both directions.
TEST(GuidText, FillsTheFieldsAndPrintsTheSameText) {
  const Guid guid = ParseGuidText("8C8CE578-8A3D-4F1C-9935-896185C32DD3");
  EXPECT_EQ(guid, kFileSystem2);
  EXPECT_EQ(guid.ToString(), "8C8CE578-8A3D-4F1C-9935-896185C32DD3");
}

TEST(GuidText, PrintsLeadingZerosOfEveryGroup) {
  // The extra parentheses keep the commas inside the braces from splitting the macro's arguments.
  EXPECT_EQ((Guid{0x1, 0x2, 0x3, {0x0, 0x4, 0x0, 0x0, 0x0, 0x0, 0x0, 0x5}}).ToString(),
            "00000001-0002-0003-0004-000000000005");
}

TEST(GuidStorage, StoresFirstThreeFieldsLittleEndianThenDataFourAsWritten) {
  EXPECT_EQ(kFileSystem2.StorageBytes(), kFileSystem2Stored);
}

// Output is always upper case, so the text of a GUID does not depend on how it was typed.
TEST(GuidText, AcceptsLowerCaseAndPrintsUpperCase) {
  EXPECT_EQ(ParseGuidText("c47a2a9c-d5df-4cbc-bd07-a82557a4e03e").ToString(),
            "C47A2A9C-D5DF-4CBC-BD07-A82557A4E03E");
}

struct BadGuidText {
  const char* name;
  const char* text;
  friend void PrintTo(const BadGuidText& c, std::ostream* os) { *os << '\'' << c.text << '\''; }
};

class GuidTextRejects : public ::testing::TestWithParam<BadGuidText> {};

// The message must quote the rejected text unchanged, including blanks and braces; for the empty
// case that means a pair of quotes with nothing between.
TEST_P(GuidTextRejects, NamingTheText) {
  const std::string text = GetParam().text;
  try {
    ParseGuidText(text);
    FAIL() << "accepted '" << text << "'";
  } catch (const InputError& error) {
    EXPECT_NE(std::string(error.what()).find("bad GUID text '" + text + "'"), std::string::npos) << error.what();
  }
}

// Several cases keep the valid length of 36 characters, so a length check alone would pass them.
// MisplacedDash only moves a dash, and HexPrefix and Sign put "0x" or "+" inside an
// eight-character group, which common number conversions would accept. LeadingSpace shows that
// this parser does not trim.
INSTANTIATE_TEST_SUITE_P(Malformed, GuidTextRejects,
                         ::testing::Values(BadGuidText{"Empty", ""},
                                           BadGuidText{"ShortLastGroup", "8C8CE578-8A3D-4F1C-9935-896185C32DD"},
                                           BadGuidText{"LongLastGroup", "8C8CE578-8A3D-4F1C-9935-896185C32DD30"},
                                           BadGuidText{"MissingDash", "8C8CE5788A3D-4F1C-9935-896185C32DD3"},
                                           BadGuidText{"MisplacedDash", "8C8CE57-88A3D-4F1C-9935-896185C32DD3"},
                                           BadGuidText{"NotHex", "8C8CE578-8A3D-4F1C-9935-896185C32DG3"},
                                           BadGuidText{"HexPrefix", "0x8CE578-8A3D-4F1C-9935-896185C32DD3"},
                                           BadGuidText{"Sign", "+C8CE578-8A3D-4F1C-9935-896185C32DD3"},
                                           BadGuidText{"Braces", "{8C8CE578-8A3D-4F1C-9935-896185C32DD3}"},
                                           BadGuidText{"LeadingSpace", " 8C8CE578-8A3D-4F1C-9935-896185C32DD3"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Unlike the text form, this one allows blanks around the braces and between the numbers. Hex
// digits may be of either case.
TEST(GuidInitializer, MatchesTheRegistryForm) {
  const Guid guid = ParseGuidInitializer(
      " { 0x8C8CE578, 0x8a3d, 0x4F1C, { 0x99, 0x35, 0x89, 0x61, 0x85, 0xC3, 0x2D, 0xD3 } } ");
  EXPECT_EQ(guid, kFileSystem2);
}

// Each number fills the full width of its field however few digits it has, so 0x4 and 0x5 together
// print as 0405. Blanks between the numbers are optional.
TEST(GuidInitializer, AcceptsFieldsWrittenShort) {
  EXPECT_EQ(ParseGuidInitializer("{0x1,0x2,0x3,{0x4,0x5,0x6,0x7,0x8,0x9,0xA,0xB}}").ToString(),
            "00000001-0002-0003-0405-060708090A0B");
}

struct BadInitializer {
  const char* name;
  const char* text;
  const char* why;
  friend void PrintTo(const BadInitializer& c, std::ostream* os) { *os << c.text; }
};

class GuidInitializerRejects : public ::testing::TestWithParam<BadInitializer> {};

// Only the reason is matched, as a substring, so the rest of the message may vary.
TEST_P(GuidInitializerRejects, SayingWhy) {
  try {
    ParseGuidInitializer(GetParam().text);
    FAIL() << "accepted " << GetParam().text;
  } catch (const InputError& error) {
    EXPECT_NE(std::string(error.what()).find(GetParam().why), std::string::npos) << error.what();
  }
}

// A full initializer has 11 numbers: one of 4 bytes, two of 2 bytes and eight of 1 byte. The width
// cases go one past the largest value, 0x10000 for two bytes and 0x100 for one. NestedTooDeep
// holds exactly 11 numbers, so the count cannot be what rejects it. A bare 3 is refused even
// though its value would be the same with a prefix.
INSTANTIATE_TEST_SUITE_P(
    Malformed, GuidInitializerRejects,
    ::testing::Values(
        BadInitializer{"NoBraces", "0x1, 0x2, 0x3, {0x4, 0x5, 0x6, 0x7, 0x8, 0x9, 0xA, 0xB}", "expected {"},
        BadInitializer{"TenNumbers", "{0x1, 0x2, 0x3, {0x4, 0x5, 0x6, 0x7, 0x8, 0x9, 0xA}}", "expected 11 numbers, found 10"},
        BadInitializer{"TwelveNumbers", "{0x1, 0x2, 0x3, {0x4, 0x5, 0x6, 0x7, 0x8, 0x9, 0xA, 0xB, 0xC}}", "found 12"},
        BadInitializer{"Data2TooWide", "{0x1, 0x10000, 0x3, {0x4, 0x5, 0x6, 0x7, 0x8, 0x9, 0xA, 0xB}}", "does not fit in 2 byte(s)"},
        BadInitializer{"Data4ByteTooWide", "{0x1, 0x2, 0x3, {0x4, 0x5, 0x6, 0x7, 0x8, 0x9, 0xA, 0x100}}", "does not fit in 1 byte(s)"},
        BadInitializer{"NotPrefixed", "{0x1, 0x2, 3, {0x4, 0x5, 0x6, 0x7, 0x8, 0x9, 0xA, 0xB}}", "'3' is not a 0x hex number"},
        BadInitializer{"NotHex", "{0x1, 0x2, 0x3, {0x4, 0x5, 0x6, 0x7, 0x8, 0x9, 0xA, 0xZ}}", "not a hex number"},
        BadInitializer{"Unbalanced", "{0x1, 0x2, 0x3, {0x4, 0x5, 0x6, 0x7, 0x8, 0x9, 0xA, 0xB}", "unbalanced braces"},
        BadInitializer{"NestedTooDeep", "{0x1, {0x2, {0x3}}, 0x4, 0x5, 0x6, 0x7, 0x8, 0x9, 0xA, 0xB}", "nested too deep"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quarn::package
