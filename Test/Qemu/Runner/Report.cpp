/*
 * Turns the raw debug-console text into a Report. parseReport strips the trace marks, splits the
 * text at newlines and feeds the lines in order to one Parser, whose state decides what each line
 * may be: the last case opened is the running case, a verdict closes it, and an end line closes
 * the report. A line that does not fit is recorded as a problem and parsing goes on with the next
 * one.
 */
#include "Report.hpp"

#include <charconv>
#include <string>

extern "C" {
#include <QuarnQemuReport.h>
}

namespace quarn::qemu {
namespace {

// Splits off the first space-separated word of rest.
std::string_view takeWord(std::string_view& rest) {
  // "check load ok" gives "check" and leaves "load ok". Without a space the whole text is the
  // word, and rest must be emptied explicitly, because npos + 1 wraps to 0 and would leave it
  // unchanged.
  const auto space = rest.find(' ');
  const auto word = rest.substr(0, space);
  rest = (space == std::string_view::npos) ? std::string_view{} : rest.substr(space + 1);
  return word;
}

std::optional<std::size_t> parseCount(std::string_view text) {
  std::size_t value = 0;
  const auto* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  // from_chars stops at the first non-digit, so "2x" is caught by ptr != end, while "two" and a
  // number too large for size_t set ec.
  if (ec != std::errc{} || ptr != end || text.empty()) {
    return std::nullopt;
  }
  return value;
}

class Parser {
 public:
  void line(std::size_t number, std::string_view text) {
    number_ = number;
    text_ = text;
    std::string_view rest = text;
    if (takeWord(rest) != QRX_REPORT_PREFIX) {
      return problem("not a report line");
    }
    if (report_.ended) {
      return problem("report line after the end line");
    }
    const auto kind = takeWord(rest);
    if (kind == QRX_KIND_BEGIN) {
      begin(rest);
    } else if (kind == QRX_KIND_END) {
      if (!rest.empty()) {
        problem("text after the end word");
      }
      report_.ended = true;
    } else if (kind == QRX_KIND_ERROR) {
      // An error belongs to no case, so it is accepted before, between and after cases.
      report_.errors.emplace_back(rest);
    } else if (kind == QRX_KIND_CASE) {
      report_.cases.emplace_back().name = std::string(rest);
    } else if (kind == QRX_KIND_INFO || kind == QRX_KIND_CHECK || kind == QRX_KIND_HALT ||
               kind == QRX_KIND_VERDICT) {
      caseLine(kind, rest);
    } else {
      problem("unknown kind '" + std::string(kind) + "'");
    }
  }

  Report finish() && { return std::move(report_); }

 private:
  void problem(const std::string& what) {
    report_.problems.push_back("report line " + std::to_string(number_) + ": " + what + ": \"" +
                               std::string(text_) + "\"");
  }

  void begin(std::string_view rest) {
    if (report_.begunWith) {
      return problem("second begin line");
    }
    // A bad count leaves begunWith empty, so a later begin line is not counted as a second one.
    report_.begunWith = parseCount(rest);
    if (!report_.begunWith) {
      problem("begin without a case count");
    }
  }

  void caseLine(std::string_view kind, std::string_view rest) {
    const auto name = takeWord(rest);
    // The name is compared with the last case opened, so lines of two cases cannot be interleaved.
    if (report_.cases.empty() || report_.cases.back().name != name) {
      return problem("line for case '" + std::string(name) + "', which is not the running case");
    }
    auto& current = report_.cases.back();
    // This asks whether a verdict is there, not what it says: FAIL closes the case just as PASS
    // does.
    if (current.verdictPassed) {
      return problem("line after the case's verdict");
    }
    if (kind == QRX_KIND_INFO) {
      current.infos.emplace_back(rest);
    } else if (kind == QRX_KIND_HALT) {
      current.halt = std::string(rest);
    } else if (kind == QRX_KIND_VERDICT) {
      verdict(current, rest);
    } else {
      check(current, rest);
    }
  }

  void check(CaseReport& current, std::string_view rest) {
    const auto outcome = takeWord(rest);
    if (outcome != QRX_CHECK_OK && outcome != QRX_CHECK_FAILED) {
      // The macros are joined to the text at compile time and must stay string literals.
      return problem("check outcome is neither " QRX_CHECK_OK " nor " QRX_CHECK_FAILED);
    }
    current.checks.push_back(Check{.passed = outcome == QRX_CHECK_OK, .text = std::string(rest)});
  }

  void verdict(CaseReport& current, std::string_view rest) {
    if (rest != QRX_VERDICT_PASS && rest != QRX_VERDICT_FAIL) {
      return problem("verdict is neither " QRX_VERDICT_PASS " nor " QRX_VERDICT_FAIL);
    }
    current.verdictPassed = rest == QRX_VERDICT_PASS;
  }

  Report report_;
  std::size_t number_ = 0;
  // Views the caller's text while line() runs; problem() copies it into its message.
  std::string_view text_;
};

}  // namespace

Report parseReport(std::string_view raw) {
  // The trace marks stand between lines; they are not part of the report.
  std::string unmarked(raw);
  // The marks go before the split, since one left at the start of a line would spoil its prefix
  // word.
  std::erase_if(unmarked, [](char byte) { return byte == QRX_TRACE_MARK_START || byte == QRX_TRACE_MARK_END; });
  std::string_view text = unmarked;
  Parser parser;
  std::size_t number = 0;
  while (!text.empty()) {
    const auto newline = text.find('\n');
    auto line = text.substr(0, newline);
    text = (newline == std::string_view::npos) ? std::string_view{} : text.substr(newline + 1);
    // Empty lines count too, so the numbers in problems match the console text.
    ++number;
    if (line.ends_with('\r')) {
      line.remove_suffix(1);
    }
    parser.line(number, line);
  }
  return std::move(parser).finish();
}

}  // namespace quarn::qemu
