// Parsing and printing GUIDs in the two textual forms EDK II package files use.
#include "FfsTool/Guid.hpp"

#include <charconv>
#include <vector>

#include "FfsTool/Bytes.hpp"
#include "FfsTool/Text.hpp"

namespace quarn::ffs {

namespace {

// Group widths of the registry form, in hex digits, and how many bytes of
// each group are stored least significant first (Data1..Data3) or as written.
struct GuidGroup {
  std::size_t digits;
  bool littleEndian;
};
// The digit counts add up to 32, which is the 16 bytes of a GUID. Printing and parsing both walk
// this table, so they stay inverse to each other.
constexpr std::array<GuidGroup, 5> kRegistryGroups{{{8, true}, {4, true}, {4, true}, {4, false}, {12, false}}};

// Parses the digits without a 0x prefix. from_chars stops at the first character that is no hex
// digit, so the end check refuses "12G4" instead of taking 0x12. `whole` serves the message alone.
std::uint64_t ParseHex(std::string_view digits, std::string_view whole) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
  if (digits.empty() || error != std::errc{} || end != digits.data() + digits.size()) {
    throw FfsError("bad GUID text '" + std::string(whole) + "': '" + std::string(digits) +
                   "' is not a hex number");
  }
  return value;
}

// Writes the low `width` bytes of the value and advances `offset`, so successive calls fill the
// GUID from front to back. With width 2, 0x1234 is stored as 34 12 when little-endian and as 12 34
// otherwise.
void StoreGroup(Guid& guid, std::size_t& offset, std::uint64_t value, std::size_t width, bool littleEndian) {
  for (std::size_t i = 0; i < width; ++i) {
    const std::size_t shift = littleEndian ? 8 * i : 8 * (width - 1 - i);
    guid.bytes[offset++] = static_cast<std::uint8_t>(value >> shift);
  }
}

}  // namespace

std::string Guid::ToString() const {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string text;
  std::size_t offset = 0;
  for (const GuidGroup& group : kRegistryGroups) {
    if (!text.empty()) {
      text += '-';
    }
    const std::size_t width = group.digits / 2;
    for (std::size_t i = 0; i < width; ++i) {
      // Reading a little-endian group backwards undoes StoreGroup: the first group takes bytes 3,
      // 2, 1, 0.
      const std::uint8_t byte = bytes[offset + (group.littleEndian ? width - 1 - i : i)];
      text += kHex[byte >> 4];
      text += kHex[byte & 0xF];
    }
    offset += width;
  }
  return text;
}

Guid ParseGuidText(std::string_view text) {
  Guid guid;
  std::size_t offset = 0;
  std::string_view rest = text;
  for (std::size_t i = 0; i < kRegistryGroups.size(); ++i) {
    const GuidGroup& group = kRegistryGroups[i];
    const bool last = i + 1 == kRegistryGroups.size();
    const std::string_view digits = rest.substr(0, group.digits);
    // The last group must end the text exactly, while the earlier ones need a '-' straight after
    // their digits. The size comparison keeps the index into `rest` within range.
    const bool separated = last ? rest.size() == group.digits : rest.size() > group.digits && rest[group.digits] == '-';
    if (digits.size() != group.digits || !separated) {
      throw FfsError("bad GUID text '" + std::string(text) +
                     "': expected the form XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX of hex digits");
    }
    StoreGroup(guid, offset, ParseHex(digits, text), group.digits / 2, group.littleEndian);
    rest.remove_prefix(last ? digits.size() : digits.size() + 1);
  }
  return guid;
}

Guid ParseGuidInitializer(std::string_view text) {
  // Flatten the braces: the form is fixed, so position alone gives each field.
  const std::string_view trimmed = TrimSpace(text);
  const auto fail = [&](const std::string& why) {
    return FfsError("bad GUID initializer '" + std::string(trimmed) + "': " + why);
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
      // An opening brace becomes a comma and a closing one vanishes, so "0x3, { 0x4" still splits
      // into two numbers. The empty fields this creates are dropped after the split.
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
  std::vector<std::string_view> fields = SplitTrimmed(flat, ',');
  std::erase_if(fields, [](std::string_view field) { return field.empty(); });
  // Byte widths of the 11 numbers, 16 bytes in total.
  static constexpr std::array<std::size_t, 11> kWidths{4, 2, 2, 1, 1, 1, 1, 1, 1, 1, 1};
  if (fields.size() != kWidths.size()) {
    throw fail("expected 11 numbers, found " + std::to_string(fields.size()));
  }
  Guid guid;
  std::size_t offset = 0;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const std::string_view field = fields[i];
    // Three characters are the least that hold the prefix and one digit, and the length test
    // guards the two index reads.
    if (field.size() < 3 || field[0] != '0' || (field[1] != 'x' && field[1] != 'X')) {
      throw fail("'" + std::string(field) + "' is not a 0x hex number");
    }
    const std::uint64_t value = ParseHex(field.substr(2), text);
    // Leading zeros may be left out, but no bit may remain above the field: 0x10000 in a 2-byte
    // field shifted right by 16 leaves 1 and is refused.
    if (value >> (8 * kWidths[i]) != 0) {
      throw fail("'" + std::string(field) + "' does not fit in " + std::to_string(kWidths[i]) + " byte(s)");
    }
    // Little-endian suits all 11 fields, since for the single bytes the order makes no difference.
    StoreGroup(guid, offset, value, kWidths[i], true);
  }
  return guid;
}

}  // namespace quarn::ffs
