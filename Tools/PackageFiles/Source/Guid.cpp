// Parsing and printing GUIDs in the two textual forms EDK II package files use.
#include "PackageFiles/Guid.hpp"

#include <algorithm>
#include <charconv>
#include <vector>

#include "PackageFiles/Text.hpp"

namespace quarn::package {

namespace {

// The fields in the order both textual forms write them, with their widths
// in bytes: Data1, Data2, Data3 and the eight Data4 bytes.
constexpr std::array<std::size_t, 11> kFieldWidths{4, 2, 2, 1, 1, 1, 1, 1, 1, 1, 1};
using Fields = std::array<std::uint64_t, kFieldWidths.size()>;

// The casts drop high bits silently, so callers must pass fields that already fit their widths.
Guid FromFields(const Fields& fields) {
  Guid guid{static_cast<std::uint32_t>(fields[0]), static_cast<std::uint16_t>(fields[1]),
            static_cast<std::uint16_t>(fields[2]), {}};
  for (std::size_t i = 0; i < guid.data4.size(); ++i) {
    guid.data4[i] = static_cast<std::uint8_t>(fields[3 + i]);
  }
  return guid;
}

// Registry form groups, in hex digits: Data1, Data2, Data3, then Data4 as
// one group of two bytes and one of six.
constexpr std::array<std::size_t, 5> kRegistryGroupDigits{8, 4, 4, 4, 12};

// from_chars accepts neither a prefix nor leading blanks, so callers strip "0x" first. `whole`
// serves only the error message.
std::uint64_t ParseHex(std::string_view digits, std::string_view whole) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
  // The end test catches digits followed by something else: "12G4" stops at the G. The error code
  // covers values beyond 64 bits.
  if (digits.empty() || error != std::errc{} || end != digits.data() + digits.size()) {
    throw InputError("bad GUID text '" + std::string(whole) + "': '" + std::string(digits) +
                     "' is not a hex number");
  }
  return value;
}

}  // namespace

// The first three fields are stored little-endian and Data4 as written: a Data1 of 0x11223344
// becomes 44 33 22 11.
std::array<std::uint8_t, 16> Guid::StorageBytes() const {
  std::array<std::uint8_t, 16> bytes{};
  for (std::size_t i = 0; i < 4; ++i) {
    bytes[i] = static_cast<std::uint8_t>(data1 >> (8 * i));
  }
  for (std::size_t i = 0; i < 2; ++i) {
    bytes[4 + i] = static_cast<std::uint8_t>(data2 >> (8 * i));
    bytes[6 + i] = static_cast<std::uint8_t>(data3 >> (8 * i));
  }
  std::copy(data4.begin(), data4.end(), bytes.begin() + 8);
  return bytes;
}

// Gives the registry form, which ParseGuidText reads back to the same value.
std::string Guid::ToString() const {
  std::string text = HexDigits(data1, 8) + "-" + HexDigits(data2, 4) + "-" + HexDigits(data3, 4) + "-";
  for (std::size_t i = 0; i < data4.size(); ++i) {
    // Data4 is printed as two groups, two bytes and then six.
    if (i == 2) {
      text += '-';
    }
    text += HexDigits(data4[i], 2);
  }
  return text;
}

// Nothing is trimmed: the text must be exactly 36 characters, 32 digits and four dashes.
Guid ParseGuidText(std::string_view text) {
  std::array<std::uint64_t, kRegistryGroupDigits.size()> groups{};
  std::string_view rest = text;
  for (std::size_t i = 0; i < groups.size(); ++i) {
    const std::size_t digits = kRegistryGroupDigits[i];
    const bool last = i + 1 == groups.size();
    // The last group must use up the rest, which refuses trailing text. For the others the size is
    // tested first, so rest[digits] is never read past the end.
    const bool separated = last ? rest.size() == digits : rest.size() > digits && rest[digits] == '-';
    if (rest.size() < digits || !separated) {
      throw InputError("bad GUID text '" + std::string(text) +
                       "': expected the form XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX of hex digits");
    }
    groups[i] = ParseHex(rest.substr(0, digits), text);
    rest.remove_prefix(last ? digits : digits + 1);
  }
  // The last two groups hold the Data4 bytes, most significant first.
  Fields fields{groups[0], groups[1], groups[2]};
  for (std::size_t i = 0; i < 8; ++i) {
    const std::uint64_t group = i < 2 ? groups[3] : groups[4];
    // With groups[3] = 0xA1B2, i = 0 shifts by 8 and gives A1, and i = 1 shifts by 0 and gives B2.
    // From groups[4], i = 2 shifts by 40 for the top of six bytes, down to 0 at i = 7.
    const std::size_t shift = 8 * (i < 2 ? 1 - i : 7 - i);
    fields[3 + i] = (group >> shift) & 0xFF;
  }
  return FromFields(fields);
}

Guid ParseGuidInitializer(std::string_view text) {
  // Flatten the braces: the form is fixed, so position alone gives each field.
  const std::string_view trimmed = TrimSpace(text);
  const auto fail = [&](const std::string& why) {
    return InputError("bad GUID initializer '" + std::string(trimmed) + "': " + why);
  };
  if (trimmed.size() < 2 || trimmed.front() != '{' || trimmed.back() != '}') {
    throw fail("expected { 0xXXXXXXXX, 0xXXXX, 0xXXXX, { eight bytes } }");
  }
  std::string flat;
  int depth = 0;
  for (const char c : trimmed) {
    if (c == '{') {
      ++depth;
      if (depth == 3) {
        throw fail("braces nested too deep");
      }
      // The comma ends whatever came before the brace, so the nested list falls into line with the
      // outer fields.
      flat += ',';
    } else if (c == '}') {
      --depth;
      if (depth < 0) {
        throw fail("unbalanced braces");
      }
    } else {
      flat += c;
    }
  }
  if (depth != 0) {
    throw fail("unbalanced braces");
  }
  std::vector<std::string_view> pieces = SplitTrimmed(flat, ',');
  // Opening braces turned into commas leave empty pieces: "{ 1, { 2 } }" splits into "", "1", "",
  // "2". Trailing commas vanish here as well.
  std::erase_if(pieces, [](std::string_view piece) { return piece.empty(); });
  if (pieces.size() != kFieldWidths.size()) {
    throw fail("expected 11 numbers, found " + std::to_string(pieces.size()));
  }
  Fields fields{};
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const std::string_view piece = pieces[i];
    // Three characters are the least that leaves a digit after the prefix.
    if (piece.size() < 3 || piece[0] != '0' || (piece[1] != 'x' && piece[1] != 'X')) {
      throw fail("'" + std::string(piece) + "' is not a 0x hex number");
    }
    fields[i] = ParseHex(piece.substr(2), text);
    // ParseHex allows 64 bits, so the width is checked here: 0x12345 as Data2 leaves 1 after a
    // shift by 16 and is refused. The widest field shifts by 32, well within the 64-bit type.
    if (fields[i] >> (8 * kFieldWidths[i]) != 0) {
      throw fail("'" + std::string(piece) + "' does not fit in " + std::to_string(kFieldWidths[i]) + " byte(s)");
    }
  }
  return FromFields(fields);
}

}  // namespace quarn::package
