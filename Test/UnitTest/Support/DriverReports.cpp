#include "DriverReports.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

extern "C" {
#include <Library/DebugLib.h>
}

// The text the preprocessor makes of an expression after expanding it, as
// DebugLib.h's assertion macros make their description.
#define QUARN_EXPANDED_TEXT(...) QUARN_TEXT(__VA_ARGS__)
#define QUARN_TEXT(...) #__VA_ARGS__

namespace quarn::test {

std::string AssertionLine(std::string_view file, UINTN line, std::string_view description) {
  return "ASSERT [QuarnRuxelInterface] " + std::filesystem::path(file).filename().string() + "(" +
         std::to_string(line) +
         "): " + std::string(description) + "\r\n";
}

std::string ErrorStatusDescription() { return "!" QUARN_EXPANDED_TEXT(EFI_ERROR (Status)); }

std::string StatusLine(std::string_view statusName, std::string_view check) {
  return "\r\n" + std::string(check) + " (Status = " + std::string(statusName) + ")\r\n";
}

UINTN SourceLine(std::string_view source, std::string_view anchor, std::string_view statement) {
  const std::string path =
      source.starts_with("/") ? std::string(source) : std::string(QUARN_SOURCE_ROOT) + "/" + std::string(source);
  std::ifstream file(path);
  if (!file) {
    ADD_FAILURE() << "cannot read " << path;
    return 0;
  }
  bool anchored = false;
  std::string text;
  for (UINTN line = 1; std::getline(file, text); ++line) {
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
  return SourceLine(kGlueSource, "Status = " + std::string(routine) + " (", "ASSERT_");
}

std::string GlueReport(std::string_view glueFile, std::string_view routine, std::string_view statusName,
                       bool statusLine, bool assertionLine) {
  // The check the glue makes after the routine, ASSERT_EFI_ERROR or
  // ASSERT_RETURN_ERROR, names the status line.
  const UINTN line = GlueReportLine(routine);
  std::ifstream glue{std::string(kGlueSource)};
  std::string text;
  for (UINTN at = 0; at < line && std::getline(glue, text); ++at) {
  }
  const auto start = text.find("ASSERT_");
  const std::string check = start == std::string::npos ? text : text.substr(start, text.find(' ', start) - start);
  std::string report;
  if (statusLine) {
    report += StatusLine(statusName, check);
  }
  if (assertionLine) {
    report += AssertionLine(glueFile, line, ErrorStatusDescription());
  }
  return report;
}

}  // namespace quarn::test
