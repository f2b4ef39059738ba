// Judging UEFIExtract's report and messages for a packaged volume. The
// sample is what UEFIExtract NE A62 writes for a volume from quarn-ffs.
#include <gtest/gtest.h>

#include <string>

#include "FfsTool/Bytes.hpp"
#include "FfsTool/ExtractReport.hpp"

namespace quarn::ffs {
namespace {

// Feeds hand-built report tables and message texts to ParseExtractReport and FindReportProblems.
// The row constants below are joined under this header by Report; the complete set forms the good
// report, and the failing cases are made by dropping, reordering, adding or editing rows. The
// parser throws on text that is no report, whereas the problem finder returns a list of strings
// that is empty for an acceptable volume.
constexpr const char* kHeader = "      Type       |        Subtype        |   Base   |   Size   |  CRC32   |   Name \n";
constexpr const char* kImage = " Image           | UEFI                  | 00000000 | 00001000 | 29AFD8C9 |  UEFI image\n";
constexpr const char* kVolume =
    " Volume          | FFSv2                 | 00000000 | 00001000 | 29AFD8C9 | - "
    "8C8CE578-8A3D-4F1C-9935-896185C32DD3\n";
// The name column contains a bar of its own between the GUID and the UI name, so splitting on
// every bar would cut the name short. The dashes before it give the depth, here 2. Base 0x48 plus
// size 0x85E ends at 0x8A6, exactly where the version section ends.
constexpr const char* kFile =
    " File            | DXE driver            | 00000048 | 0000085E | EBA10DFF | -- "
    "C47A2A9C-D5DF-4CBC-BD07-A82557A4E03E | QuarnRuxelInterface\n";
// Three dashes put a section one level below its file. The size of 6 is a 4-byte section header
// plus two opcode bytes, as long as a compiled TRUE.
constexpr const char* kDepex =
    " Section         | DXE dependency        | 00000060 | 00000006 | 217A7023 | --- DXE dependency section\n";
constexpr const char* kPe32 =
    " Section         | PE32 image            | 00000068 | 00000804 | EE5EC18C | --- PE32 image section\n";
constexpr const char* kUi = " Section         | UI                    | 0000086C | 0000002C | 33EE972A | --- UI section\n";
constexpr const char* kVersion =
    " Section         | Version               | 00000898 | 0000000E | 80E5540A | --- Version section\n";
// The subtype column is blank but still present. The row starts at 0x8A8, the next 8-byte boundary
// after the file's end at 0x8A6, and 0x8A8 + 0x758 reaches the volume size of 0x1000.
constexpr const char* kFree =
    " Free space      |                       | 000008A8 | 00000758 | 5CC1B51D | -- Volume free space\n";
// A message that does not count as a problem: a volume on its own need not hold a Volume Top File.
constexpr const char* kNoTopFile = "parse: not a single Volume Top File is found, the image may be corrupted\n";

// Each row constant carries its own newline, so plain concatenation gives a well-formed table.
std::string Report(std::initializer_list<const char*> rows) {
  std::string text = kHeader;
  for (const char* row : rows) {
    text += row;
  }
  return text;
}

// The section order here, dependency, PE32, UI, version, is the one the checks demand;
// SectionsOutOfOrder swaps the first two and must be reported.
const std::string kGoodReport = Report({kImage, kVolume, kFile, kDepex, kPe32, kUi, kVersion, kFree});

// Has to agree with the GUID and UI name in kFile, or the good report would be refused.
ExpectedDriverFile Expected() {
  return {package::ParseGuidText("C47A2A9C-D5DF-4CBC-BD07-A82557A4E03E"), "QuarnRuxelInterface"};
}

TEST(ExtractReport, ParsesColumnsDepthAndNames) {
  const auto rows = ParseExtractReport(kGoodReport);
  // The header row is not counted. The assertion is fatal because the indexing below would run
  // past the end of a shorter vector.
  ASSERT_EQ(rows.size(), 8u);
  EXPECT_EQ(rows[2].type, "File");
  EXPECT_EQ(rows[2].subtype, "DXE driver");
  EXPECT_EQ(rows[2].base, "00000048");
  EXPECT_EQ(rows[2].depth, 2u);
  EXPECT_EQ(rows[2].name, "C47A2A9C-D5DF-4CBC-BD07-A82557A4E03E | QuarnRuxelInterface");
  EXPECT_EQ(rows[7].type, "Free space");
  // A blank column must come back as an empty string, not be dropped, or the later columns would
  // shift.
  EXPECT_EQ(rows[7].subtype, "");
}

TEST(ExtractReport, RejectsTextThatIsNoReport) {
  EXPECT_THROW(ParseExtractReport(""), FfsError);
  EXPECT_THROW(ParseExtractReport("hello\n"), FfsError);
  // A row with too few columns under a valid header throws instead of being skipped.
  EXPECT_THROW(ParseExtractReport(std::string(kHeader) + " File | DXE driver | 0\n"), FfsError);
}

// The Volume Top File message is tolerated but not required. Comparing with an empty vector makes
// a failure print the problems found.
TEST(ExtractReport, AcceptsTheDriverVolume) {
  EXPECT_EQ(FindReportProblems(kGoodReport, kNoTopFile, Expected()), std::vector<std::string>{});
  EXPECT_EQ(FindReportProblems(kGoodReport, "", Expected()), std::vector<std::string>{});
}

struct ProblemCase {
  const char* name;
  std::string report;
  std::string messages;
  const char* problem;
  friend void PrintTo(const ProblemCase& c, std::ostream* os) { *os << c.name; }
};

class ExtractReportFinds : public ::testing::TestWithParam<ProblemCase> {};

// Problems are joined before the search, so a case passes if its text appears in any of them; one
// edit may cause several.
TEST_P(ExtractReportFinds, TheProblem) {
  const auto problems = FindReportProblems(GetParam().report, GetParam().messages, Expected());
  std::string all;
  for (const auto& problem : problems) {
    all += problem + "\n";
  }
  EXPECT_NE(all.find(GetParam().problem), std::string::npos) << all;
}

// Changes the first occurrence only. If the text is absent, find gives npos and replace throws
// std::out_of_range, so a case that no longer matches the sample cannot silently test the
// unchanged report.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
  return text.replace(text.find(from), from.size(), to);
}

// HeaderChecksum puts the tolerated message before a real one, so messages are judged line by
// line. NotADriver swaps two 11-character strings, which keeps the column width. StraySection
// repeats the UI row after the free space row, so it no longer belongs to the file above. NoReport
// expects a returned problem, although ParseExtractReport throws on the same empty text.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExtractReportFinds,
    ::testing::Values(
        ProblemCase{"HeaderChecksum", kGoodReport,
                    std::string(kNoTopFile) + "parseFileHeader: invalid header checksum 28h, should be 29h\n",
                    "UEFIExtract reported: parseFileHeader: invalid header checksum 28h, should be 29h"},
        ProblemCase{"VolumeChecksum", kGoodReport, "parseVolumeHeader: volume header checksum is invalid\n",
                    "UEFIExtract reported: parseVolumeHeader: volume header checksum is invalid"},
        ProblemCase{"MissingSection", Report({kImage, kVolume, kFile, kDepex, kPe32, kVersion, kFree}), "",
                    "has sections [DXE dependency, PE32 image, Version], expected"},
        ProblemCase{"SectionsOutOfOrder", Report({kImage, kVolume, kFile, kPe32, kDepex, kUi, kVersion, kFree}), "",
                    "has sections [PE32 image, DXE dependency, UI, Version], expected"},
        ProblemCase{"NoFile", Report({kImage, kVolume, kFree}), "", "report shows 0 files, expected 1"},
        ProblemCase{"TwoFiles",
                    Report({kImage, kVolume, kFile, kDepex, kPe32, kUi, kVersion, kFile, kDepex, kPe32, kUi, kVersion}),
                    "", "report shows 2 files, expected 1"},
        ProblemCase{"OtherFileName", Replace(kGoodReport, "C47A2A9C-D5DF", "C47A2A9C-D5DE"), "",
                    "is named 'C47A2A9C-D5DE-4CBC-BD07-A82557A4E03E | QuarnRuxelInterface'"},
        ProblemCase{"OtherUiName", Replace(kGoodReport, "| QuarnRuxelInterface", "| Other"), "",
                    "expected 'C47A2A9C-D5DF-4CBC-BD07-A82557A4E03E | QuarnRuxelInterface'"},
        ProblemCase{"NotADriver", Replace(kGoodReport, "DXE driver ", "Application"), "",
                    "is a Application, expected a DXE driver"},
        ProblemCase{"OtherFileSystem", Replace(kGoodReport, "FFSv2", "FFSv3"), "", "expected FFSv2"},
        ProblemCase{"NonUefiData",
                    Report({kImage, kVolume, kFile, kDepex, kPe32, kUi, kVersion, kFree,
                            " Padding         | Non-empty             | 00000F00 | 00000100 | 8ACAB4B5 | -- Non-UEFI "
                            "data\n"}),
                    "", "unexpected Padding (Non-empty) at 00000F00: Non-UEFI data"},
        ProblemCase{"StraySection", Report({kImage, kVolume, kFile, kDepex, kPe32, kUi, kVersion, kFree, kUi}), "",
                    "section outside the driver file: Section (UI) at 0000086C"},
        ProblemCase{"NoReport", "", "", "lacks the 'Type | Subtype | ...' header row"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quarn::ffs
