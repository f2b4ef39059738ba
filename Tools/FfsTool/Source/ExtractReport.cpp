// Checking UEFIExtract's view of a packaged firmware volume.
#include "FfsTool/ExtractReport.hpp"

#include <algorithm>
#include <array>

#include "FfsTool/Bytes.hpp"
#include "FfsTool/Fv.hpp"
#include "PackageFiles/Text.hpp"

namespace quarn::ffs {

namespace {

// Checks a textual report table against what a volume with one driver file should show.
// FindReportProblems first filters the parser's messages, then has ParseExtractReport cut the
// table into rows and walks them once, counting volumes and files and consuming the sections below
// each file. Findings are collected instead of stopping at the first, except that a malformed
// table ends the check because there are no rows to walk.
constexpr std::size_t kReportColumns = 6;
// The order counts: these are compared position by position with a file's section rows, so they
// must follow the order in which the packager writes the sections.
constexpr std::array<std::string_view, 4> kDriverSections{"DXE dependency", "PE32 image", "UI", "Version"};
constexpr std::array<std::string_view, 5> kExpectedRowTypes{"Image", "Volume", "File", "Section", "Free space"};
// A standalone volume has no volume top file; UEFIExtract always says so.
constexpr std::string_view kNoTopFileNote = "parse: not a single Volume Top File is found, the image may be corrupted";

std::vector<std::string_view> NonEmptyLines(std::string_view text) {
  // The views point into `text`, so they can be used only while its buffer lives.
  std::vector<std::string_view> lines = package::SplitTrimmed(text, '\n');
  std::erase_if(lines, [](std::string_view line) { return line.empty(); });
  return lines;
}

ReportRow ParseRow(std::string_view line) {
  std::array<std::string_view, kReportColumns> columns;
  // Cuts at the first five bars only and leaves the rest as the name. For "File | DXE driver | 48
  // | 100 | 0 | -- G | Demo" the remainder is "-- G | Demo", which gives depth 2 and the name "G |
  // Demo". Size and CRC32 are split off but not kept in the row.
  for (std::size_t i = 0; i + 1 < kReportColumns; ++i) {
    const std::size_t bar = line.find('|');
    if (bar == std::string_view::npos) {
      throw FfsError("UEFIExtract report row '" + std::string(line) + "' has fewer than " +
                     std::to_string(kReportColumns) + " columns");
    }
    columns[i] = package::TrimSpace(line.substr(0, bar));
    line.remove_prefix(bar + 1);
  }
  std::string_view name = package::TrimSpace(line);  // the name may hold '|' itself
  ReportRow row{std::string(columns[0]), std::string(columns[1]), std::string(columns[2]), 0, {}};
  while (!name.empty() && name.front() == '-') {
    ++row.depth;
    name.remove_prefix(1);
  }
  row.name = package::TrimSpace(name);
  return row;
}

std::string Describe(const ReportRow& row) {
  return row.type + (row.subtype.empty() ? "" : " (" + row.subtype + ")") + " at " + row.base;
}

}  // namespace

std::vector<ReportRow> ParseExtractReport(std::string_view report) {
  const std::vector<std::string_view> lines = NonEmptyLines(report);
  // The empty test comes first because front() needs at least one line. Looking for "Subtype"
  // anywhere in the line leaves the column widths open.
  if (lines.empty() || !lines.front().starts_with("Type") || lines.front().find("Subtype") == std::string_view::npos) {
    throw FfsError("text is not a UEFIExtract report: it lacks the 'Type | Subtype | ...' header row");
  }
  std::vector<ReportRow> rows;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    rows.push_back(ParseRow(lines[i]));
  }
  return rows;
}

std::vector<std::string> FindReportProblems(std::string_view report, std::string_view messages,
                                            const ExpectedDriverFile& expected) {
  std::vector<std::string> problems;
  for (const std::string_view message : NonEmptyLines(messages)) {
    // The whole trimmed line must match, so the note with even slightly different wording counts
    // as a problem.
    if (message != kNoTopFileNote) {
      problems.push_back("UEFIExtract reported: " + std::string(message));
    }
  }
  std::vector<ReportRow> rows;
  try {
    rows = ParseExtractReport(report);
  } catch (const FfsError& error) {
    // The parser's messages collected above stay in the result next to this error.
    problems.emplace_back(error.what());
    return problems;
  }

  const std::string volumeGuid = kFirmwareFileSystem2Guid.ToString();
  // Built in the same "GUID | text" form that a file row's name has, so one comparison checks both
  // parts.
  const std::string fileName = expected.name.ToString() + " | " + expected.userInterfaceName;
  std::size_t volumes = 0;
  std::size_t files = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const ReportRow& row = rows[i];
    // Image and Free space rows pass this test and meet no further check below.
    if (std::ranges::find(kExpectedRowTypes, row.type) == kExpectedRowTypes.end()) {
      problems.push_back("unexpected " + Describe(row) + ": " + row.name);
    } else if (row.type == "Volume") {
      ++volumes;
      if (row.subtype != "FFSv2" || row.name != volumeGuid) {
        problems.push_back("volume at " + row.base + " is " + row.subtype + " " + row.name + ", expected FFSv2 " +
                           volumeGuid);
      }
    } else if (row.type == "File") {
      ++files;
      if (row.subtype != "DXE driver") {
        problems.push_back("file at " + row.base + " is a " + row.subtype + ", expected a DXE driver");
      }
      if (row.name != fileName) {
        problems.push_back("file at " + row.base + " is named '" + row.name + "', expected '" + fileName + "'");
      }
      std::vector<std::string> sections;
      // Advances the outer index too, so sections taken here are not seen again by the main loop.
      // A file at depth 2 takes the rows at depth 3 that directly follow it; a section nested
      // deeper stops the loop and is reported by the Section branch.
      while (i + 1 < rows.size() && rows[i + 1].type == "Section" && rows[i + 1].depth == row.depth + 1) {
        sections.push_back(rows[++i].subtype);
      }
      // Compares length and order as well as content, so a missing, extra, repeated or swapped
      // section is a problem.
      if (!std::ranges::equal(sections, kDriverSections)) {
        std::string found;
        for (const std::string& section : sections) {
          found += (found.empty() ? "" : ", ") + section;
        }
        problems.push_back("file at " + row.base + " has sections [" + found +
                           "], expected [DXE dependency, PE32 image, UI, Version]");
      }
    } else if (row.type == "Section") {
      problems.push_back("section outside the driver file: " + Describe(row));
    }
  }
  // The counts catch what the row checks cannot: a report with only its header row has nothing
  // wrong in any row, but yields 0 volumes and 0 files and so two problems.
  if (volumes != 1) {
    problems.push_back("report shows " + std::to_string(volumes) + " volumes, expected 1");
  }
  if (files != 1) {
    problems.push_back("report shows " + std::to_string(files) + " files, expected 1");
  }
  return problems;
}

}  // namespace quarn::ffs
