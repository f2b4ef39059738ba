// What the firmware and the driver write on the two serial ports, and how
// to find it in the captured logs.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarn::qemu {

// Text OVMF prints for a processor exception with no debugger attached.
inline constexpr std::string_view kExceptionStart = "!!!! X64 Exception Type - ";
inline constexpr std::string_view kBreakpointException =
    "!!!! X64 Exception Type - 03(#BP - Breakpoint)";
// Start of every assertion report of the driver image.
inline constexpr std::string_view kDriverAssertionStart = "ASSERT [QuarnRuxelInterface] ";
// The boot manager's line for the boot option that starts the application.
inline constexpr std::string_view kBootOptionStart = "BdsDxe: starting Boot";
inline constexpr std::string_view kLineEnd = "\r\n";

// A line of a serial log: from its start up to and including CR LF, or to
// the end of the log when the line was cut off.
struct LogLine {
  std::size_t offset = 0;
  std::string_view text;

  bool terminated() const { return text.ends_with(kLineEnd); }
  std::string_view body() const;   // text without the CR LF
};

// Every line that begins where start occurs in log, in log order.
std::vector<LogLine> linesStartingWith(std::string_view log, std::string_view start);

// The parts of "ASSERT [QuarnRuxelInterface] <file>(<line>): <description>".
struct AssertionReport {
  std::string file;
  unsigned long line = 0;
  std::string description;
};

// Parses the body of a driver assertion line; nullopt when it is not one.
std::optional<AssertionReport> parseAssertion(std::string_view body);

}  // namespace quarn::qemu
