// The test application's report, as it arrives on the debug console: one
// record per line, in the grammar of QuarnQemuReport.h.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarn::qemu {

struct Check {
  bool passed = false;
  std::string text;

  friend bool operator==(const Check&, const Check&) = default;
};

// Everything the application said about one case.
struct CaseReport {
  std::string name;
  std::vector<std::string> infos;            // "label: text"
  std::vector<Check> checks;
  std::optional<std::string> halt;           // the step that must stop the firmware
  std::optional<bool> verdictPassed;
};

struct Report {
  std::optional<std::size_t> begunWith;      // case count of the begin line
  bool ended = false;
  std::vector<CaseReport> cases;
  std::vector<std::string> errors;           // the application could not go on
  std::vector<std::string> problems;         // lines that break the grammar
};

// Parses the whole debug-console text, without the trace marks. Never
// throws on bad input: every line that breaks the grammar becomes an entry
// of Report::problems.
Report parseReport(std::string_view text);

}  // namespace quarn::qemu
