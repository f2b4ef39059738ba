/*
 * Finds lines in a captured serial log by their start text and takes driver assertion lines apart;
 * the LogLine views point into the log, which must outlive them.
 */
#include "SerialLog.hpp"

#include <charconv>

namespace quarn::qemu {

std::string_view LogLine::body() const {
  return terminated() ? text.substr(0, text.size() - kLineEnd.size()) : text;
}

std::vector<LogLine> linesStartingWith(std::string_view log, std::string_view start) {
  std::vector<LogLine> lines;
  // Stepping by one character finds a start in the middle of a line, and a second one in the same
  // line as its own entry.
  for (auto at = log.find(start); at != std::string_view::npos; at = log.find(start, at + 1)) {
    const auto end = log.find(kLineEnd, at);
    const auto length = (end == std::string_view::npos) ? log.size() - at : end + kLineEnd.size() - at;
    lines.push_back(LogLine{.offset = at, .text = log.substr(at, length)});
  }
  return lines;
}

std::optional<AssertionReport> parseAssertion(std::string_view body) {
  if (!body.starts_with(kDriverAssertionStart)) {
    return std::nullopt;
  }
  body.remove_prefix(kDriverAssertionStart.size());
  const auto close = body.find("): ");
  if (close == std::string_view::npos) {
    return std::nullopt;
  }
  // In "Dir/File (x).c(74): a(b): c" the first "): " follows 74, and the nearest '(' before it
  // opens the number, so parentheses in path and description survive.
  const auto open = body.rfind('(', close);
  if (open == std::string_view::npos || open == 0) {
    return std::nullopt;
  }
  AssertionReport report;
  const auto digits = body.substr(open + 1, close - open - 1);
  const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), report.line);
  if (digits.empty() || ec != std::errc{} || ptr != digits.data() + digits.size()) {
    return std::nullopt;
  }
  report.file = std::string(body.substr(0, open));
  report.description = std::string(body.substr(close + 3));
  return report;
}

}  // namespace quarn::qemu
