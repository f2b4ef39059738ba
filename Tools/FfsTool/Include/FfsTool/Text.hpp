// Small text helpers shared by the readers of package files and reports.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quarn::ffs {

std::string_view TrimSpace(std::string_view text);
bool EqualsIgnoringCase(std::string_view a, std::string_view b);
// The pieces between `separator`s, each trimmed; empty pieces are kept.
std::vector<std::string_view> SplitTrimmed(std::string_view text, char separator);
// Upper-case hex with a 0x prefix and at least `digits` digits.
std::string HexNumber(std::uint64_t value, std::size_t digits = 1);
// "<source>:<line>: <message>", the form every input error takes.
std::string Located(std::string_view source, std::size_t line, std::string_view message);

}  // namespace quarn::ffs
