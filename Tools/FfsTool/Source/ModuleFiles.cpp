// Reading module identity and dependencies from .inf files and protocol
// GUIDs from .dec files.
#include "FfsTool/ModuleFiles.hpp"

#include <algorithm>

#include "FfsTool/Bytes.hpp"
#include "FfsTool/PackageText.hpp"
#include "FfsTool/Text.hpp"

namespace quarn::ffs {

namespace {

constexpr std::string_view kPackagedModuleType = "DXE_DRIVER";

bool HasKind(const std::vector<SectionTag>& tags, std::string_view kind) {
  return std::ranges::any_of(tags, [&](const SectionTag& tag) { return EqualsIgnoringCase(tag.kind, kind); });
}

// "NAME = value" with both sides trimmed.
std::pair<std::string, std::string> SplitAssignment(const PackageLine& line, std::string_view source) {
  const std::size_t equals = line.text.find('=');
  if (equals == std::string::npos || TrimSpace(std::string_view(line.text).substr(0, equals)).empty()) {
    throw FfsError(Located(source, line.number, "expected NAME = value, found '" + line.text + "'"));
  }
  const std::string_view text = line.text;
  return {std::string(TrimSpace(text.substr(0, equals))), std::string(TrimSpace(text.substr(equals + 1)))};
}

struct DefineValue {
  std::string value;
  std::size_t line = 0;
};

using Defines = std::map<std::string, DefineValue, std::less<>>;

Defines ReadDefines(const std::vector<PackageLine>& lines, std::string_view source) {
  Defines defines;
  for (const PackageLine& line : lines) {
    if (!HasKind(line.section, "Defines")) {
      continue;
    }
    auto [name, value] = SplitAssignment(line, source);
    if (const auto seen = defines.find(name); seen != defines.end()) {
      throw FfsError(Located(source, line.number,
                             name + " is defined again (first on line " + std::to_string(seen->second.line) + ")"));
    }
    defines.emplace(std::move(name), DefineValue{std::move(value), line.number});
  }
  return defines;
}

const DefineValue& RequiredDefine(const Defines& defines, std::string_view name, std::string_view source) {
  const auto found = defines.find(name);
  if (found == defines.end() || found->second.value.empty()) {
    throw FfsError(std::string(source) + ": [Defines] has no " + std::string(name));
  }
  return found->second;
}

// The lines of the one [Depex] section that applies to an X64 build of a
// `moduleType` module, joined by spaces. Sections for other architectures
// or module types do not apply; two that both apply would leave the
// expression ambiguous.
std::string ReadDepex(const std::vector<PackageLine>& lines, std::string_view moduleType, std::string_view source) {
  const std::vector<SectionTag>* chosen = nullptr;
  std::size_t chosenLine = 0;  // first line of the chosen section
  std::string depex;
  for (const PackageLine& line : lines) {
    if (!HasKind(line.section, "Depex")) {
      continue;
    }
    if (!std::ranges::all_of(line.section, [](const SectionTag& tag) { return EqualsIgnoringCase(tag.kind, "Depex"); })) {
      throw FfsError(Located(source, line.number, "a [Depex] section header may not list other section kinds"));
    }
    if (std::ranges::none_of(line.section, [&](const SectionTag& tag) { return tag.AppliesTo(moduleType); })) {
      continue;
    }
    if (chosen == nullptr) {
      chosen = &line.section;
      chosenLine = line.number;
    } else if (*chosen != line.section) {
      throw FfsError(Located(source, line.number,
                             "a second [Depex] section applies to X64 (the first starts at line " +
                                 std::to_string(chosenLine) + "); keep one"));
    }
    depex += (depex.empty() ? "" : " ") + line.text;
  }
  if (depex.empty()) {
    throw FfsError(std::string(source) +
                   ": no [Depex] section with an expression applies to X64; a DXE driver needs one (write TRUE "
                   "if it depends on nothing)");
  }
  return depex;
}

}  // namespace

ModuleDescription ParseInf(std::string_view text, std::string_view source) {
  const std::vector<PackageLine> lines = ReadPackageLines(text, source);
  const Defines defines = ReadDefines(lines, source);

  ModuleDescription module;
  const DefineValue& moduleType = RequiredDefine(defines, "MODULE_TYPE", source);
  if (moduleType.value != kPackagedModuleType) {
    throw FfsError(Located(source, moduleType.line,
                           "MODULE_TYPE is " + moduleType.value + "; only DXE_DRIVER modules can be packaged "
                           "(as firmware files of type DRIVER)"));
  }
  module.moduleType = moduleType.value;
  const DefineValue& fileGuid = RequiredDefine(defines, "FILE_GUID", source);
  try {
    module.fileGuid = ParseGuidText(fileGuid.value);
  } catch (const FfsError& error) {
    throw FfsError(Located(source, fileGuid.line, std::string("FILE_GUID: ") + error.what()));
  }
  module.baseName = RequiredDefine(defines, "BASE_NAME", source).value;
  module.versionString = RequiredDefine(defines, "VERSION_STRING", source).value;
  module.depex = ReadDepex(lines, module.moduleType, source);
  return module;
}

ModuleDescription LoadInf(const std::filesystem::path& path) {
  return ParseInf(ReadTextFile(path, "module description (.inf)"), path.string());
}

void ParseDecProtocols(std::string_view text, std::string_view source, ProtocolGuids& into) {
  for (const PackageLine& line : ReadPackageLines(text, source)) {
    const bool protocols = std::ranges::any_of(line.section, [](const SectionTag& tag) {
      return EqualsIgnoringCase(tag.kind, "Protocols") && tag.AppliesTo("");
    });
    if (!protocols) {
      continue;
    }
    const auto [name, value] = SplitAssignment(line, source);
    Guid guid;
    try {
      guid = ParseGuidInitializer(value);
    } catch (const FfsError& error) {
      throw FfsError(Located(source, line.number, name + ": " + error.what()));
    }
    const auto [existing, inserted] = into.emplace(name, guid);
    if (!inserted && existing->second != guid) {
      throw FfsError(Located(source, line.number, name + " is already declared with another value"));
    }
  }
}

void LoadDecProtocols(const std::filesystem::path& path, ProtocolGuids& into) {
  ParseDecProtocols(ReadTextFile(path, "package declaration (.dec)"), path.string(), into);
}

}  // namespace quarn::ffs
