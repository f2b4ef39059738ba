// Reading the report UEFIExtract (uefitool-cli) writes for a firmware
// volume, to check the packager's output with a parser that is not ours.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "PackageFiles/Guid.hpp"

namespace quarn::ffs {

// One row of the report table: "Type | Subtype | Base | Size | CRC32 | Name".
// The name starts with one '-' per level below the image.
struct ReportRow {
  std::string type;
  std::string subtype;
  std::string base;
  std::size_t depth = 0;
  std::string name;  // files: "GUID | user-interface text"
};

// Throws FfsError if the text does not start with the report's header row
// or a row has fewer than six columns.
std::vector<ReportRow> ParseExtractReport(std::string_view report);

struct ExpectedDriverFile {
  package::Guid name;
  std::string userInterfaceName;
};

// Problems found in a report and in the messages UEFIExtract printed while
// parsing, one sentence each; empty when the volume holds exactly one DXE
// driver file with the expected name and its DXE dependency, PE32 image, UI
// and Version sections, and the parser reported nothing wrong.
std::vector<std::string> FindReportProblems(std::string_view report, std::string_view messages,
                                            const ExpectedDriverFile& expected);

}  // namespace quarn::ffs
