// Reading module identity and dependencies from .inf files and protocol
// GUIDs from .dec files, on top of the shared package reader.
#include "FfsTool/ModuleFiles.hpp"

#include <algorithm>

#include "FfsTool/Bytes.hpp"
#include "PackageFiles/Sections.hpp"
#include "PackageFiles/Text.hpp"

namespace quarn::ffs {

namespace {

using package::EqualsIgnoringCase;
using package::HasKind;
using package::Located;
using package::PackageLine;
using package::SectionTag;

// Turns package text into the module description and the protocol GUID table that packaging needs.
// Both parsers start from the shared reader's line list: ParseInf draws the required defines and
// the applicable dependency expression from it, while ParseDecProtocols adds to a map owned by the
// caller, so several .dec files can feed one table. The two Load functions read a file and pass
// its path on as the source name used in error messages.
constexpr std::string_view kPackagedModuleType = "DXE_DRIVER";

// The [Defines] by name. The packager takes each name once, so a second
// definition is refused rather than one of them silently winning.
using Defines = std::map<std::string, package::Define, std::less<>>;

// A repeated name is refused even when both definitions hold the same value. The map's transparent
// comparison lets RequiredDefine look names up by string_view.
Defines DefinesByName(const std::vector<PackageLine>& lines, std::string_view source) {
  Defines defines;
  for (const package::Define& define : package::ReadDefines(lines, source)) {
    if (const auto seen = defines.find(define.name); seen != defines.end()) {
      throw FfsError(Located(source, define.line,
                             define.name + " is defined again (first on line " + std::to_string(seen->second.line) + ")"));
    }
    defines.emplace(define.name, define);
  }
  return defines;
}

// An empty value counts as a missing define. The returned reference points into `defines`, so the
// map has to outlive it.
const package::Define& RequiredDefine(const Defines& defines, std::string_view name, std::string_view source) {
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
    // This check runs before the one for applicability, so a header mixing [Depex] with another
    // kind is refused even if its tags would not apply to this module.
    if (!std::ranges::all_of(line.section, [](const SectionTag& tag) { return EqualsIgnoringCase(tag.kind, "Depex"); })) {
      throw FfsError(Located(source, line.number, "a [Depex] section header may not list other section kinds"));
    }
    // One applicable tag is enough when a header lists several.
    if (std::ranges::none_of(line.section, [&](const SectionTag& tag) { return tag.AppliesTo(moduleType); })) {
      continue;
    }
    if (chosen == nullptr) {
      // Points at the tag list inside `lines`, which is not modified here, so the pointer stays
      // valid for the whole loop.
      chosen = &line.section;
      chosenLine = line.number;
    } else if (*chosen != line.section) {
      throw FfsError(Located(source, line.number,
                             "a second [Depex] section applies to X64 (the first starts at line " +
                                 std::to_string(chosenLine) + "); keep one"));
    }
    // An expression may span lines: "gA AND" followed by "gB" becomes "gA AND gB".
    depex += (depex.empty() ? "" : " ") + line.text;
  }
  // A section is noticed only through its lines, so an applicable section without any also ends
  // here.
  if (depex.empty()) {
    throw FfsError(std::string(source) +
                   ": no [Depex] section with an expression applies to X64; a DXE driver needs one (write TRUE "
                   "if it depends on nothing)");
  }
  return depex;
}

}  // namespace

ModuleDescription ParseInf(std::string_view text, std::string_view source) {
  const std::vector<PackageLine> lines = package::ReadPackageLines(text, source);
  const Defines defines = DefinesByName(lines, source);

  ModuleDescription module;
  // The module type is settled first, since ReadDepex later uses it to pick the section.
  const package::Define& moduleType = RequiredDefine(defines, "MODULE_TYPE", source);
  // This comparison is exact, so "dxe_driver" is refused, although section kinds are matched
  // without regard to case.
  if (moduleType.value != kPackagedModuleType) {
    throw FfsError(Located(source, moduleType.line,
                           "MODULE_TYPE is " + moduleType.value + "; only DXE_DRIVER modules can be packaged "
                           "(as firmware files of type DRIVER)"));
  }
  module.moduleType = moduleType.value;
  const package::Define& fileGuid = RequiredDefine(defines, "FILE_GUID", source);
  try {
    module.fileGuid = package::ParseGuidText(fileGuid.value);
  } catch (const FfsError& error) {
    throw FfsError(Located(source, fileGuid.line, std::string("FILE_GUID: ") + error.what()));
  }
  module.baseName = RequiredDefine(defines, "BASE_NAME", source).value;
  module.versionString = RequiredDefine(defines, "VERSION_STRING", source).value;
  module.depex = ReadDepex(lines, module.moduleType, source);
  return module;
}

ModuleDescription LoadInf(const std::filesystem::path& path) {
  return ParseInf(package::ReadWholeFile(path, "module description (.inf)"), path.string());
}

// Adds to `into` without clearing it. If a declaration is refused, the entries added before it
// remain in the map.
void ParseDecProtocols(std::string_view text, std::string_view source, ProtocolGuids& into) {
  const std::vector<PackageLine> lines = package::ReadPackageLines(text, source);
  for (const package::GuidDeclaration& declaration : package::ReadGuidDeclarations(lines, source)) {
    // One matching tag lets the declaration in, even if its section header lists other kinds as
    // well. No module type is at hand here, hence the empty argument.
    const bool protocol = std::ranges::any_of(declaration.section, [](const SectionTag& tag) {
      return EqualsIgnoringCase(tag.kind, "Protocols") && tag.AppliesTo("");
    });
    if (!protocol) {
      continue;
    }
    // emplace leaves an existing entry alone, so repeating a declaration with the same value
    // changes nothing, whether in one file or across several. With a different value the first one
    // stays in the map and the second is reported.
    const auto [existing, inserted] = into.emplace(declaration.name, declaration.value);
    if (!inserted && existing->second != declaration.value) {
      throw FfsError(Located(source, declaration.line, declaration.name + " is already declared with another value"));
    }
  }
}

void LoadDecProtocols(const std::filesystem::path& path, ProtocolGuids& into) {
  ParseDecProtocols(package::ReadWholeFile(path, "package declaration (.dec)"), path.string(), into);
}

}  // namespace quarn::ffs
