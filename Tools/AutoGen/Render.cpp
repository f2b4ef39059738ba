#include "PackageFiles.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

namespace quarn::autogen {
namespace {

std::string Trim(std::string s) {
  auto notSpace = [](unsigned char c) { return !std::isspace(c); };
  s.erase(s.begin(), std::find_if(s.begin(), s.end(), notSpace));
  s.erase(std::find_if(s.rbegin(), s.rend(), notSpace).base(), s.end());
  return s;
}

std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(s);
  while (std::getline(in, part, sep)) parts.push_back(Trim(part));
  if (!s.empty() && s.back() == sep) parts.emplace_back();
  return parts;
}

// One meaningful line of an EDK II text file: comments removed, trimmed.
struct Line {
  int number;
  std::string text;
};

std::vector<Line> ReadLines(const std::filesystem::path& path) {
  std::ifstream in(path);
  if (!in) throw InputError(path.string() + ": cannot open file");
  std::vector<Line> lines;
  std::string text;
  for (int number = 1; std::getline(in, text); ++number) {
    // '#' starts a comment unless it sits inside a quoted string.
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '"') quoted = !quoted;
      if (text[i] == '#' && !quoted) {
        text.resize(i);
        break;
      }
    }
    text = Trim(text);
    if (!text.empty()) lines.push_back({number, text});
  }
  return lines;
}

std::string Where(const std::filesystem::path& path, const Line& line) {
  return path.string() + ":" + std::to_string(line.number) + ": ";
}

// The section names of a header line such as "[PcdsFixedAtBuild.X64, PcdsFeatureFlag]",
// without architecture modifiers.
std::vector<std::string> SectionNames(const std::string& header) {
  std::vector<std::string> names;
  for (auto& item : Split(header.substr(1, header.size() - 2), ',')) {
    names.push_back(item.substr(0, item.find('.')));
  }
  return names;
}

bool Contains(const std::vector<std::string>& v, const std::string& s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}

std::optional<PcdType> TypeFromText(const std::string& text) {
  static const std::map<std::string, PcdType> types = {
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

std::string Hex(std::uint64_t value, int digits = 0) {
  std::ostringstream out;
  out << "0x" << std::uppercase << std::hex;
  if (digits > 0) {
    out.width(digits);
    out.fill('0');
  }
  out << value;
  return out.str();
}

}  // namespace

Guid ParseGuid(const std::string& text) {
  std::string digits;
  for (char c : text) {
    if (c != '{' && c != '}' && !std::isspace(static_cast<unsigned char>(c))) digits += c;
  }
  auto fields = Split(digits, ',');
  if (fields.size() != 11) throw InputError("'" + text + "' is not a GUID in C initializer form");
  Guid guid;
  auto field = [&](std::size_t i, std::uint64_t max) {
    auto v = ParseNumber(fields[i]);
    if (v > max) throw InputError("GUID field '" + fields[i] + "' is too large");
    return v;
  };
  guid.data1 = static_cast<std::uint32_t>(field(0, 0xFFFFFFFF));
  guid.data2 = static_cast<std::uint16_t>(field(1, 0xFFFF));
  guid.data3 = static_cast<std::uint16_t>(field(2, 0xFFFF));
  for (std::size_t i = 0; i < 8; ++i) guid.data4[i] = static_cast<std::uint8_t>(field(3 + i, 0xFF));
  return guid;
}

PcdValue ParsePcdValue(const PcdDeclaration& declaration, const std::string& text) {
  PcdValue value{declaration, text, 0, {}};
  const std::string where = "PCD " + declaration.name + ": ";
  try {
    if (declaration.type == PcdType::Pointer) {
      if (text.size() < 2 || text.front() != '{' || text.back() != '}') {
        throw InputError("a VOID* value must be a byte array such as {0xFF}, not '" + text + "'");
      }
      for (auto& byte : Split(text.substr(1, text.size() - 2), ',')) {
        auto v = ParseNumber(byte);
        if (v > 0xFF) throw InputError("byte '" + byte + "' is out of range");
        value.bytes.push_back(static_cast<std::uint8_t>(v));
      }
      if (value.bytes.empty()) throw InputError("a VOID* value needs at least one byte");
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
  std::vector<std::string> section;
  for (const auto& line : ReadLines(dec)) {
    if (line.text.front() == '[') {
      section = SectionNames(line.text);
      continue;
    }
    if (Contains(section, "Guids") || Contains(section, "Protocols") || Contains(section, "Ppis")) {
      auto eq = line.text.find('=');
      if (eq == std::string::npos) throw InputError(Where(dec, line) + "expected 'gName = {GUID}'");
      try {
        into.guids.push_back({Trim(line.text.substr(0, eq)), ParseGuid(line.text.substr(eq + 1))});
      } catch (const InputError& e) {
        throw InputError(Where(dec, line) + e.what());
      }
    } else if (std::any_of(section.begin(), section.end(),
                           [](const std::string& s) { return s.rfind("Pcds", 0) == 0; })) {
      // TokenSpace.PcdName|Default|Type|Token
      auto fields = Split(line.text, '|');
      auto dot = fields[0].find('.');
      if (fields.size() != 4 || dot == std::string::npos) {
        throw InputError(Where(dec, line) + "expected 'TokenSpace.PcdName|Default|Type|Token'");
      }
      auto type = TypeFromText(fields[2]);
      if (!type) throw InputError(Where(dec, line) + "unknown PCD type '" + fields[2] + "'");
      PcdDeclaration declaration{fields[0].substr(0, dot), fields[0].substr(dot + 1), *type,
                                 Contains(section, "PcdsFeatureFlag")};
      into.pcds[declaration.name] = declaration;
    }
  }
  return into;
}

std::vector<PcdValue> ReadDscPcds(const std::filesystem::path& dsc, const Declarations& declarations,
                                  const std::map<std::string, std::string>& overrides) {
  std::vector<PcdValue> values;
  std::vector<std::string> section;
  for (const auto& line : ReadLines(dsc)) {
    if (line.text.front() == '[') {
      section = SectionNames(line.text);
      continue;
    }
    const bool fixed = Contains(section, "PcdsFixedAtBuild");
    const bool feature = Contains(section, "PcdsFeatureFlag");
    if (!fixed && !feature) continue;
    auto fields = Split(line.text, '|');
    auto dot = fields[0].find('.');
    if (fields.size() < 2 || dot == std::string::npos) {
      throw InputError(Where(dsc, line) + "expected 'TokenSpace.PcdName|Value'");
    }
    const std::string tokenSpace = fields[0].substr(0, dot);
    const std::string name = fields[0].substr(dot + 1);
    auto declared = declarations.pcds.find(name);
    if (declared == declarations.pcds.end() || declared->second.tokenSpace != tokenSpace) {
      throw InputError(Where(dsc, line) + "PCD " + fields[0] + " is not declared in any .dec given");
    }
    if (declared->second.featureFlag != feature) {
      throw InputError(Where(dsc, line) + "PCD " + name + " is declared as " +
                       (declared->second.featureFlag ? "a feature flag" : "fixed at build") +
                       " but set in another section");
    }
    std::string text = fields[1];
    if (auto o = overrides.find(name); o != overrides.end()) text = o->second;
    try {
      values.push_back(ParsePcdValue(declared->second, text));
    } catch (const InputError& e) {
      throw InputError(Where(dsc, line) + e.what());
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
  bool defines = false;
  for (const auto& line : ReadLines(inf)) {
    if (line.text.front() == '[') {
      defines = Contains(SectionNames(line.text), "Defines");
      continue;
    }
    auto eq = line.text.find('=');
    if (defines && eq != std::string::npos && Trim(line.text.substr(0, eq)) == key) {
      return Trim(line.text.substr(eq + 1));
    }
  }
  return std::nullopt;
}

std::string RenderAutoGenHeader(const Declarations& declarations, const std::vector<PcdValue>& pcds) {
  std::ostringstream out;
  out << "/** @file\n  Build-time values of this module, generated from the package's .dsc and\n"
         "  .dec files. Do not edit.\n**/\n\n"
         "#ifndef __QUARN_AUTOGEN_H__\n#define __QUARN_AUTOGEN_H__\n\n"
         "#include <Uefi.h>\n#include <Library/PcdLib.h>\n\n"
         "extern GLOBAL_REMOVE_IF_UNREFERENCED CONST CHAR8  *gEfiCallerBaseName;\n\n";
  for (const auto& guid : declarations.guids) out << "extern EFI_GUID  " << guid.name << ";\n";
  out << "\n";
  for (const auto& pcd : pcds) {
    const auto& name = pcd.declaration.name;
    out << "// " << pcd.declaration.tokenSpace << "." << name << " = " << pcd.text << "\n";
    switch (pcd.declaration.type) {
      case PcdType::Pointer:
        out << "extern CONST UINT8  _gPcd_FixedAtBuild_" << name << "[" << pcd.bytes.size() << "];\n";
        out << "#define _PCD_VALUE_" << name << "  _gPcd_FixedAtBuild_" << name << "\n";
        out << "#define _PCD_SIZE_" << name << "  " << pcd.bytes.size() << "\n";
        out << "#define _PCD_GET_MODE_PTR_" << name << "  ((VOID *) _PCD_VALUE_" << name << ")\n";
        break;
      case PcdType::Boolean:
        out << "#define _PCD_VALUE_" << name << "  ((BOOLEAN) " << (pcd.number ? "TRUE" : "FALSE") << ")\n";
        out << "#define _PCD_GET_MODE_BOOL_" << name << "  _PCD_VALUE_" << name << "\n";
        break;
      default: {
        static const std::map<PcdType, std::pair<const char*, const char*>> forms = {
            {PcdType::Uint8, {"UINT8", "8"}},
            {PcdType::Uint16, {"UINT16", "16"}},
            {PcdType::Uint32, {"UINT32", "32"}},
            {PcdType::Uint64, {"UINT64", "64"}}};
        const auto& [ctype, bits] = forms.at(pcd.declaration.type);
        out << "#define _PCD_VALUE_" << name << "  ((" << ctype << ") " << Hex(pcd.number) << "ULL)\n";
        out << "#define _PCD_GET_MODE_" << bits << "_" << name << "  _PCD_VALUE_" << name << "\n";
      }
    }
  }
  out << "\n#endif\n";
  return out.str();
}

std::string RenderAutoGenSource(const Declarations& declarations, const std::vector<PcdValue>& pcds,
                                const std::string& baseName) {
  std::ostringstream out;
  out << "/** @file\n  The caller base name and the GUIDs of this module, generated from its\n"
         "  .inf and the package's .dsc and .dec files. Do not edit.\n**/\n\n"
         "#include <Uefi.h>\n\n"
         "GLOBAL_REMOVE_IF_UNREFERENCED CONST CHAR8  *gEfiCallerBaseName = \""
      << baseName << "\";\n\n";
  for (const auto& guid : declarations.guids) {
    const auto& g = guid.value;
    out << "GLOBAL_REMOVE_IF_UNREFERENCED EFI_GUID  " << guid.name << " = { " << Hex(g.data1, 8) << ", "
        << Hex(g.data2, 4) << ", " << Hex(g.data3, 4) << ", { ";
    for (std::size_t i = 0; i < 8; ++i) out << (i ? ", " : "") << Hex(g.data4[i], 2);
    out << " } };\n";
  }
  for (const auto& pcd : pcds) {
    if (pcd.declaration.type != PcdType::Pointer) continue;
    out << "\nGLOBAL_REMOVE_IF_UNREFERENCED CONST UINT8  _gPcd_FixedAtBuild_" << pcd.declaration.name << "["
        << pcd.bytes.size() << "] = { ";
    for (std::size_t i = 0; i < pcd.bytes.size(); ++i) out << (i ? ", " : "") << Hex(pcd.bytes[i], 2);
    out << " };\n";
  }
  return out.str();
}

}  // namespace quarn::autogen
