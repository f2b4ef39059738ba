// The dependency sections of an .inf.
#include "PackageFiles/ModuleInf.hpp"

#include <algorithm>
#include <array>
#include <span>
#include <string_view>

#include "PackageFiles/Sections.hpp"
#include "PackageFiles/Text.hpp"

namespace quarn::package {
namespace {

// Gathers what a module declares it depends on into one ModuleInf. ReadModuleInf goes over the
// same lines twice: first for the defines, since MODULE_TYPE may decide which sections apply, then
// for the dependency entries. KindAmong ties each line to one list at most, and lines it cannot
// place are passed over.
constexpr std::array<std::string_view, 5> kPcdKinds{"Pcd", "FixedPcd", "PatchPcd", "FeaturePcd", "PcdEx"};
constexpr std::array<std::string_view, 3> kGuidKinds{"Guids", "Protocols", "Ppis"};

// The section kind of the line among `kinds`, spelt as `kinds` spells it.
std::string_view KindAmong(const PackageLine& line, std::span<const std::string_view> kinds,
                           const std::string& moduleType) {
  for (const SectionTag& tag : line.section) {
    if (!tag.AppliesTo(moduleType)) continue;
    for (const std::string_view kind : kinds) {
      if (EqualsIgnoringCase(tag.kind, kind)) return kind;
    }
  }
  return {};
}

}  // namespace

ModuleInf ReadModuleInf(const std::filesystem::path& inf, const std::string& moduleType) {
  const std::string source = inf.string();
  const std::vector<PackageLine> lines = LoadPackageLines(inf, "module description (.inf)");
  ModuleInf module;
  module.file = inf;
  for (const Define& define : ReadDefines(lines, source)) {
    // A value such as "DebugLib|DXE_DRIVER" gives "DebugLib". A value without '|' comes through
    // whole, as SplitTrimmed returns at least one piece.
    const std::string first(SplitTrimmed(define.value, '|').front());
    if (define.name == "BASE_NAME") {
      module.baseName = define.value;
    } else if (define.name == "MODULE_TYPE") {
      module.moduleType = define.value;
    } else if (define.name == "LIBRARY_CLASS") {
      module.libraryClass = first;
    }
  }
  // A type given by the caller overrides the file's own. This has to follow the loop above, which
  // fills module.moduleType.
  const std::string& type = moduleType.empty() ? module.moduleType : moduleType;
  static constexpr std::array<std::string_view, 1> kPackages{"Packages"};
  static constexpr std::array<std::string_view, 1> kLibraryClasses{"LibraryClasses"};
  for (const PackageLine& line : lines) {
    const std::string name(SplitTrimmed(line.text, '|').front());
    // Lines are never blank, so the name is empty just when the text starts with '|'. The check
    // covers ignored sections too.
    if (name.empty()) throw InputError(Located(source, line.number, "expected a name before '|'"));
    const auto add = [&](std::vector<InfEntry>& into, std::string_view kind) {
      into.push_back({name, std::string(kind), line.number});
    };
    if (const auto kind = KindAmong(line, kPackages, type); !kind.empty()) {
      add(module.packages, kind);
    } else if (const auto kind = KindAmong(line, kLibraryClasses, type); !kind.empty()) {
      add(module.libraryClasses, kind);
    } else if (const auto kind = KindAmong(line, kPcdKinds, type); !kind.empty()) {
      if (name.find('.') == std::string::npos) {
        throw InputError(Located(source, line.number, "expected 'TokenSpace.PcdName', found '" + line.text + "'"));
      }
      add(module.pcds, kind);
    } else if (const auto kind = KindAmong(line, kGuidKinds, type); !kind.empty()) {
      add(module.guids, kind);
    }
  }
  return module;
}

}  // namespace quarn::package
