// PCD declarations and values, and single [Defines] values, read for the
// standalone build's generated headers.
#include "PackageFiles/BuildValues.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "PackageFiles/Text.hpp"

namespace quarn::package {
namespace {

// Turns the PCD lines of a .dec into declarations, and the text of a PCD value into a number or
// bytes of the declared type. ReadDec keeps the lines whose sections apply, splits each at '|',
// tries its default with ParsePcdValue and merges the result into the set it was given, so one set
// can grow over several packages. ParsePcdValue serves equally for values that come from a
// platform or an override. Errors gain context on the way out: the helpers quote the bad text,
// ParsePcdValue adds the PCD's name and ReadDec the file and line.
constexpr std::string_view kDecWhat = "package declaration (.dec)";

// The match is exact, so "uint8" is unknown. The transparent std::less<> lets find take the
// string_view without building a string.
std::optional<PcdType> TypeFromText(std::string_view text) {
  static const std::map<std::string, PcdType, std::less<>> types = {
      {"UINT8", PcdType::Uint8},     {"UINT16", PcdType::Uint16}, {"UINT32", PcdType::Uint32},
      {"UINT64", PcdType::Uint64},   {"BOOLEAN", PcdType::Boolean}, {"VOID*", PcdType::Pointer}};
  auto it = types.find(text);
  if (it == types.end()) return std::nullopt;
  return it->second;
}

std::uint64_t ParseNumber(const std::string& text) {
  std::size_t used = 0;
  std::uint64_t value = 0;
  try {
    // Base 0 lets the prefix choose the base: "0x10" is 16, "010" is 8 and "10" is 10.
    value = std::stoull(text, &used, 0);
  } catch (const std::exception&) {
    // Text without digits and a number beyond 64 bits both end here, since stoull throws for
    // either.
    throw InputError("'" + text + "' is not a number");
  }
  // stoull stops quietly at the first character it can't use: "12ab" gives 12 with `used` 2 of 4,
  // which has to be refused here.
  if (used != text.size()) throw InputError("'" + text + "' is not a number");
  return value;
}

std::uint64_t MaxOf(PcdType type) {
  switch (type) {
    case PcdType::Uint8: return 0xFF;
    case PcdType::Uint16: return 0xFFFF;
    case PcdType::Uint32: return 0xFFFFFFFF;
    case PcdType::Uint64: return ~std::uint64_t{0};
    case PcdType::Boolean: return 1;
    // ParsePcdValue handles pointers before it asks for a maximum, so the 0 below is no real
    // limit.
    case PcdType::Pointer: break;
  }
  return 0;
}

// The bytes of a quoted string value, "text" (ASCII) or L"text" (UCS-2,
// little-endian), with its terminating zero; the C escapes \n \r \t \0
// \\ \" and \' stand for their characters. Nothing when `text` is not quoted.
std::optional<std::vector<std::uint8_t>> StringBytes(const std::string& text) {
  const bool wide = text.starts_with("L\"");
  const std::size_t open = wide ? 1 : 0;
  // The length test keeps a lone quote from counting as both the opening and the closing one. An
  // empty string still passes: two characters, or three with the L.
  if (text.size() < open + 2 || text[open] != '"' || text.back() != '"') return std::nullopt;
  std::vector<std::uint8_t> bytes;
  // A zero high byte is enough for UCS-2 because the loop below lets only ASCII through.
  const auto put = [&](unsigned char c) {
    bytes.push_back(c);
    if (wide) bytes.push_back(0);
  };
  for (std::size_t i = open + 1; i + 1 < text.size(); ++i) {
    char c = text[i];
    if (c == '"') throw InputError("a quoted VOID* value has a '\"' inside it: '" + text + "'");
    if (c == '\\') {
      // A backslash just before the closing quote has nothing to escape. In "a\" (four characters)
      // it is at index 2, and 2 + 2 reaches the size.
      if (i + 2 >= text.size()) throw InputError("a quoted VOID* value ends in a lone '\\': '" + text + "'");
      static const std::map<char, char> escapes = {{'n', '\n'}, {'r', '\r'}, {'t', '\t'}, {'0', '\0'},
                                                    {'\\', '\\'}, {'"', '"'}, {'\'', '\''}};
      const auto it = escapes.find(text[++i]);
      if (it == escapes.end()) throw InputError("unknown escape '\\" + std::string(1, text[i]) + "' in '" + text + "'");
      c = it->second;
    } else if (static_cast<unsigned char>(c) > 0x7E || c < 0x20) {
      throw InputError("a quoted VOID* value holds printable ASCII only: '" + text + "'");
    }
    put(static_cast<unsigned char>(c));
  }
  // Going through `put` gives a wide string a two-byte terminator: L"A" becomes 41 00 00 00.
  put(0);
  return bytes;
}

// The section kinds by their .dec names. A .dsc names the dynamic kinds
// with a suffix for where the value is kept (PcdsDynamicDefault,
// PcdsDynamicExHii, ...), so those match by prefix, the longer name first.
constexpr std::array<std::pair<std::string_view, PcdSection>, 5> kSectionNames{{
    {"PcdsFixedAtBuild", PcdSection::FixedAtBuild},
    {"PcdsPatchableInModule", PcdSection::PatchableInModule},
    {"PcdsFeatureFlag", PcdSection::FeatureFlag},
    {"PcdsDynamicEx", PcdSection::DynamicEx},
    {"PcdsDynamic", PcdSection::Dynamic},
}};

}  // namespace

std::optional<PcdSection> PcdSectionOf(std::string_view kind) {
  // A dynamic kind is cut to the length of the name it is compared with. "PcdsDynamicDefault"
  // gives "PcdsDynamicDe", which is not DynamicEx, then "PcdsDynamic", which matches. The other
  // kinds are compared whole, so a suffix on them gives no match.
  for (const auto& [name, section] : kSectionNames) {
    const bool dynamic = section == PcdSection::Dynamic || section == PcdSection::DynamicEx;
    const std::string_view head = kind.substr(0, dynamic ? name.size() : kind.size());
    if (EqualsIgnoringCase(head, name)) return section;
  }
  return std::nullopt;
}

std::string_view PcdSectionName(PcdSection section) {
  for (const auto& [name, kind] : kSectionNames) {
    if (kind == section) return name;
  }
  return {};
}

std::string PcdSectionList(const std::set<PcdSection>& sections) {
  std::string list;
  for (const PcdSection section : sections) list += std::string(list.empty() ? "" : ", ") += PcdSectionName(section);
  return "[" + list + "]";
}

// `pcds` is keyed by the bare name, so the token space is compared afterwards; a hit in another
// token space counts as not found.
const PcdDeclaration* Declarations::FindPcd(std::string_view tokenSpace, std::string_view name) const {
  const auto it = pcds.find(std::string(name));
  return it != pcds.end() && it->second.tokenSpace == tokenSpace ? &it->second : nullptr;
}

std::optional<PcdLine> SplitPcdLine(std::string_view text) {
  PcdLine pcd;
  for (const std::string_view field : SplitTrimmed(text, '|')) pcd.fields.emplace_back(field);
  const auto dot = pcd.fields[0].find('.');
  // Both sides of the first dot must hold something: "Space." and ".Name" give nothing, and the
  // caller words the error.
  if (dot == std::string::npos || dot == 0 || dot + 1 == pcd.fields[0].size()) return std::nullopt;
  pcd.tokenSpace = pcd.fields[0].substr(0, dot);
  pcd.name = pcd.fields[0].substr(dot + 1);
  return pcd;
}

PcdValue ParsePcdValue(const PcdDeclaration& declaration, const std::string& text) {
  PcdValue value{declaration, text, 0, {}};
  const std::string where = "PCD " + declaration.name + ": ";
  try {
    if (declaration.type == PcdType::Pointer) {
      // A quoted string is tried first; only unquoted text has to be a braced byte list.
      if (auto bytes = StringBytes(text)) {
        value.bytes = std::move(*bytes);
        return value;
      }
      if (text.size() < 2 || text.front() != '{' || text.back() != '}') {
        throw InputError("a VOID* value must be a byte array such as {0xFF} or a string (\"text\", L\"text\"), not '" +
                         text + "'");
      }
      const std::string_view inner = TrimSpace(std::string_view(text).substr(1, text.size() - 2));
      // Tested before the split, because SplitTrimmed would return one empty piece and the error
      // would then speak of a bad number.
      if (inner.empty()) throw InputError("a VOID* value needs at least one byte");
      for (const std::string_view piece : SplitTrimmed(inner, ',')) {
        const std::string byte(piece);
        auto v = ParseNumber(byte);
        if (v > 0xFF) throw InputError("byte '" + byte + "' is out of range");
        value.bytes.push_back(static_cast<std::uint8_t>(v));
      }
    } else if (declaration.type == PcdType::Boolean) {
      if (text == "TRUE") {
        value.number = 1;
      } else if (text == "FALSE") {
        value.number = 0;
      } else {
        throw InputError("a BOOLEAN value must be TRUE or FALSE, not '" + text + "'");
      }
    } else {
      value.number = ParseNumber(text);
      // For a UINT8, "256" parses well but exceeds 255 and is refused rather than truncated.
      if (value.number > MaxOf(declaration.type)) throw InputError("'" + text + "' does not fit the PCD's type");
    }
  } catch (const InputError& e) {
    throw InputError(where + e.what());
  }
  return value;
}

// The set comes in by value and is returned, so a caller can move it through one call after
// another.
Declarations ReadDec(const std::filesystem::path& dec, Declarations into) {
  const std::string source = dec.string();
  const std::vector<PackageLine> lines = LoadPackageLines(dec, kDecWhat);
  for (GuidDeclaration& guid : ReadGuidDeclarations(lines, source)) into.guids.push_back(std::move(guid));
  for (const auto& line : lines) {
    std::set<PcdSection> sections;
    for (const SectionTag& tag : line.section) {
      // A header may carry several tags, so one line can declare a PCD for several kinds at once.
      // Tags that don't apply are left out of the set.
      if (const auto section = PcdSectionOf(tag.kind); section && tag.AppliesTo("")) sections.insert(*section);
    }
    if (sections.empty()) continue;
    const auto where = [&](const std::string& message) { return InputError(Located(source, line.number, message)); };
    // TokenSpace.PcdName|Default|Type|Token
    const auto pcd = SplitPcdLine(line.text);
    if (!pcd || pcd->fields.size() != 4) throw where("expected 'TokenSpace.PcdName|Default|Type|Token'");
    auto type = TypeFromText(pcd->fields[2]);
    if (!type) throw where("unknown PCD type '" + pcd->fields[2] + "'");
    PcdDeclaration declaration{pcd->tokenSpace, pcd->name, *type, sections, pcd->fields[1], source, line.number};
    try {
      // Only the check matters and the result is dropped: a bad default is reported at its own
      // line even if no module uses the PCD.
      ParsePcdValue(declaration, declaration.defaultValue);
    } catch (const InputError& e) {
      throw where(std::string("default of ") + e.what());
    }
    // The first declaration stays, with its default and place. A later one of the same token space
    // and type only adds its sections: fixed-at-build first and dynamic later leaves one entry
    // that allows both.
    auto [it, added] = into.pcds.try_emplace(declaration.name, declaration);
    if (added) continue;
    if (it->second.tokenSpace != declaration.tokenSpace || it->second.type != declaration.type) {
      throw where("PCD " + declaration.name + " is declared again with another token space or type (first at " +
                  it->second.source + ":" + std::to_string(it->second.line) + ")");
    }
    it->second.sections.insert(sections.begin(), sections.end());
  }
  return into;
}

}  // namespace quarn::package
