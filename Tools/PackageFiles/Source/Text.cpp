// Trimming, splitting, number formatting and whole-file reading for the
// package readers and the tools' messages.
#include "PackageFiles/Text.hpp"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <system_error>

namespace quarn::package {

// Text helpers that the package readers build on. Trimming and splitting return views into the
// caller's text, so that text must outlive them, while the formatting and file functions return
// strings of their own. ReadWholeFile reports failures as InputError.
std::string_view TrimSpace(std::string_view text) {
  // The cast matters: std::isspace is undefined for a negative char, which bytes above 0x7F can
  // be.
  const auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  while (!text.empty() && space(text.front())) {
    text.remove_prefix(1);
  }
  while (!text.empty() && space(text.back())) {
    text.remove_suffix(1);
  }
  return text;
}

// Texts of different length are unequal; there is no prefix match.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}

// Empty pieces are kept: "a||b" gives "a", "" and "b", and empty text gives one empty piece.
// Callers can therefore use front() unchecked.
std::vector<std::string_view> SplitTrimmed(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  while (true) {
    const std::size_t end = text.find(separator);
    pieces.push_back(TrimSpace(text.substr(0, end)));
    if (end == std::string_view::npos) {
      return pieces;
    }
    text.remove_prefix(end + 1);
  }
}

// `digits` is a minimum width: 0x1F with 4 gives "001F", while 0x12345 with 4 keeps all five
// digits. Zero with a width of 0 gives empty text.
std::string HexDigits(std::uint64_t value, std::size_t digits) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  while (value != 0 || text.size() < digits) {
    text.insert(text.begin(), kDigits[value & 0xF]);
    value >>= 4;
  }
  return text;
}

std::string HexNumber(std::uint64_t value, std::size_t digits) { return "0x" + HexDigits(value, digits); }

std::string Located(std::string_view source, std::size_t line, std::string_view message) {
  return std::string(source) + ":" + std::to_string(line) + ": " + std::string(message);
}

std::string ReadWholeFile(const std::filesystem::path& path, std::string_view what) {
  std::error_code error;
  // With the error_code overload a failed lookup returns false instead of throwing, so it ends in
  // the same InputError.
  if (!std::filesystem::is_regular_file(path, error)) {
    throw InputError(std::string(what) + " '" + path.string() + "' does not exist or is not a regular file");
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    throw InputError("cannot open " + std::string(what) + " '" + path.string() + "'");
  }
  std::string data{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) {
    throw InputError("cannot read " + std::string(what) + " '" + path.string() + "'");
  }
  return data;
}

}  // namespace quarn::package
