// PCD declarations and values, and single [Defines] values, read for the
// standalone build's generated headers.
#include "PackageFiles/BuildValues.hpp"

#include <algorithm>

#include "PackageFiles/Text.hpp"

namespace quarn::package {
namespace {

constexpr std::string_view kDecWhat = "package declaration (.dec)";
constexpr std::string_view kDscWhat = "platform description (.dsc)";
constexpr std::string_view kInfWhat = "module description (.inf)";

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
    value = std::stoull(text, &used, 0);
  } catch (const std::exception&) {
    throw InputError("'" + text + "' is not a number");
  }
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
    case PcdType::Pointer: break;
  }
  return 0;
}

bool IsPcdSection(const std::vector<SectionTag>& section) {
  return std::ranges::any_of(section, [](const SectionTag& tag) {
    return tag.kind.size() >= 4 && EqualsIgnoringCase(std::string_view(tag.kind).substr(0, 4), "Pcds");
  });
}

// "TokenSpace.PcdName|..." split at its bars, with the name split at its dot.
struct PcdLine {
  std::vector<std::string> fields;
  std::string tokenSpace;
  std::string name;
};

std::optional<PcdLine> SplitPcdLine(const std::string& text) {
  PcdLine pcd;
  for (const std::string_view field : SplitTrimmed(text, '|')) pcd.fields.emplace_back(field);
  const auto dot = pcd.fields[0].find('.');
  if (pcd.fields.size() < 2 || dot == std::string::npos) return std::nullopt;
  pcd.tokenSpace = pcd.fields[0].substr(0, dot);
  pcd.name = pcd.fields[0].substr(dot + 1);
  return pcd;
}

}  // namespace

PcdValue ParsePcdValue(const PcdDeclaration& declaration, const std::string& text) {
  PcdValue value{declaration, text, 0, {}};
  const std::string where = "PCD " + declaration.name + ": ";
  try {
    if (declaration.type == PcdType::Pointer) {
      if (text.size() < 2 || text.front() != '{' || text.back() != '}') {
        throw InputError("a VOID* value must be a byte array such as {0xFF}, not '" + text + "'");
      }
      const std::string_view inner = TrimSpace(std::string_view(text).substr(1, text.size() - 2));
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
      if (value.number > MaxOf(declaration.type)) throw InputError("'" + text + "' does not fit the PCD's type");
    }
  } catch (const InputError& e) {
    throw InputError(where + e.what());
  }
  return value;
}

Declarations ReadDec(const std::filesystem::path& dec, Declarations into) {
  const std::string source = dec.string();
  const std::vector<PackageLine> lines = LoadPackageLines(dec, kDecWhat);
  for (GuidDeclaration& guid : ReadGuidDeclarations(lines, source)) into.guids.push_back(std::move(guid));
  for (const auto& line : lines) {
    if (!IsPcdSection(line.section)) continue;
    // TokenSpace.PcdName|Default|Type|Token
    const auto pcd = SplitPcdLine(line.text);
    if (!pcd || pcd->fields.size() != 4) {
      throw InputError(Located(source, line.number, "expected 'TokenSpace.PcdName|Default|Type|Token'"));
    }
    auto type = TypeFromText(pcd->fields[2]);
    if (!type) throw InputError(Located(source, line.number, "unknown PCD type '" + pcd->fields[2] + "'"));
    PcdDeclaration declaration{pcd->tokenSpace, pcd->name, *type, HasKind(line.section, "PcdsFeatureFlag")};
    into.pcds[declaration.name] = declaration;
  }
  return into;
}

std::vector<PcdValue> ReadDscPcds(const std::filesystem::path& dsc, const Declarations& declarations,
                                  const std::map<std::string, std::string>& overrides) {
  const std::string source = dsc.string();
  std::vector<PcdValue> values;
  for (const auto& line : LoadPackageLines(dsc, kDscWhat)) {
    const bool fixed = HasKind(line.section, "PcdsFixedAtBuild");
    const bool feature = HasKind(line.section, "PcdsFeatureFlag");
    if (!fixed && !feature) continue;
    const auto where = [&](const std::string& message) { return InputError(Located(source, line.number, message)); };
    const auto pcd = SplitPcdLine(line.text);
    if (!pcd) throw where("expected 'TokenSpace.PcdName|Value'");
    auto declared = declarations.pcds.find(pcd->name);
    if (declared == declarations.pcds.end() || declared->second.tokenSpace != pcd->tokenSpace) {
      throw where("PCD " + pcd->fields[0] + " is not declared in any .dec given");
    }
    if (declared->second.featureFlag != feature) {
      throw where("PCD " + pcd->name + " is declared as " +
                  (declared->second.featureFlag ? "a feature flag" : "fixed at build") + " but set in another section");
    }
    std::string text = pcd->fields[1];
    if (auto o = overrides.find(pcd->name); o != overrides.end()) text = o->second;
    try {
      values.push_back(ParsePcdValue(declared->second, text));
    } catch (const InputError& e) {
      throw where(e.what());
    }
  }
  for (const auto& [name, text] : overrides) {
    if (std::none_of(values.begin(), values.end(),
                     [&](const PcdValue& v) { return v.declaration.name == name; })) {
      throw InputError("override " + name + "=" + text + ": the .dsc sets no PCD of that name");
    }
  }
  return values;
}

std::optional<std::string> ReadInfDefine(const std::filesystem::path& inf, const std::string& key) {
  for (const Define& define : ReadDefines(LoadPackageLines(inf, kInfWhat), inf.string())) {
    if (define.name == key) return define.value;
  }
  return std::nullopt;
}

}  // namespace quarn::package
