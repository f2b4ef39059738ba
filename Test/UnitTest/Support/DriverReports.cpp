/*
 * Composes the console text expected from failing assertions. Line numbers are looked up in the
 * sources at run time, so expectations follow when statements move.
 */
#include "DriverReports.h"

#include <gtest/gtest.h>

#include <fstream>

namespace quarn::test {

std::string AssertionLine(std::string_view file, UINTN line, std::string_view description) {
  return "ASSERT [QuarnRuxelInterface] " + std::string(file) + "(" + std::to_string(line) +
         "): " + std::string(description) + "\r\n";
}

std::string StatusLine(std::string_view statusName) {
  return "\r\nASSERT_EFI_ERROR (Status = " + std::string(statusName) + ")\r\n";
}

UINTN SourceLine(std::string_view source, std::string_view anchor, std::string_view statement) {
  const std::string path = std::string(QUARN_SOURCE_ROOT) + "/" + std::string(source);
  std::ifstream file(path);
  if (!file) {
    ADD_FAILURE() << "cannot read " << path;
    return 0;
  }
  bool anchored = false;
  std::string text;
  // Counting starts at 1, which keeps the 0 returned on failure distinct from a real line.
  for (UINTN line = 1; std::getline(file, text); ++line) {
    // Once set, the flag stays set; the anchor's own line may also hold the statement.
    anchored = anchored || text.find(anchor) != std::string::npos;
    if (anchored && text.find(statement) != std::string::npos) {
      return line;
    }
  }
  ADD_FAILURE() << path << " has no line holding \"" << statement << "\" from \"" << anchor
                << "\" on";
  return 0;
}

UINTN GlueReportLine(std::string_view routine) {
  // The assertion text can repeat after several calls, so the call is the anchor. The trailing "
  // (" stops a routine name from matching a longer one it begins.
  return SourceLine(kGlueSource, "Status = " + std::string(routine) + " (",
                    "ASSERT_EFI_ERROR (Status);");
}

std::string GlueReport(std::string_view glueFile, std::string_view routine, std::string_view statusName,
                       bool statusLine, bool assertionLine) {
  std::string report;
  if (statusLine) {
    report += StatusLine(statusName);
  }
  // The source is searched only here, so a report without the assertion line cannot fail on a
  // missing statement.
  if (assertionLine) {
    report += AssertionLine(glueFile, GlueReportLine(routine), "!EFI_ERROR (Status)");
  }
  return report;
}

}  // namespace quarn::test
