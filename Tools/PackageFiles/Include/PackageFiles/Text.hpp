// Text helpers and the one error type of the readers of EDK II package files
// and of the tools built on them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quarn::package {

// A problem with a tool's input: the message names the file (and the line,
// where there is one) and what is wrong. Tools print it and exit non-zero.
class InputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

std::string_view TrimSpace(std::string_view text);
bool EqualsIgnoringCase(std::string_view a, std::string_view b);
// The pieces between `separator`s, each trimmed; empty pieces are kept, so
// an empty text is one empty piece.
std::vector<std::string_view> SplitTrimmed(std::string_view text, char separator);
// Upper-case hex digits, at least `digits` of them, without a prefix.
std::string HexDigits(std::uint64_t value, std::size_t digits);
// Upper-case hex with a 0x prefix and at least `digits` digits.
std::string HexNumber(std::uint64_t value, std::size_t digits = 1);
// "<source>:<line>: <message>", the form every error found on a line takes.
std::string Located(std::string_view source, std::size_t line, std::string_view message);

// The whole file, byte for byte; `what` says what kind of file it is in the error message,
// e.g. "module description (.inf)".
std::string ReadWholeFile(const std::filesystem::path& path, std::string_view what);

}  // namespace quarn::package
