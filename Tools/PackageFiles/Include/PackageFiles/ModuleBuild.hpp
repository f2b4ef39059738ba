// One module as the platform builds it: the library instances linked into
// it, found from the classes each .inf consumes through the .dsc's
// mappings, and the build-time value of every PCD it sees. Reading it
// applies the checks with which EDK II's build refuses a platform:
//   - every library class consumed is mapped (rule "library class mapped");
//   - every PCD and GUID an .inf uses is declared by a package in its
//     [Packages] (rule "declared in [Packages]");
//   - every PCD is read by an .inf, and set by the .dsc, only through a
//     section its declaration allows (rule "PCD section").
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "PackageFiles/BuildValues.hpp"
#include "PackageFiles/ModuleInf.hpp"
#include "PackageFiles/Platform.hpp"
#include "PackageFiles/Workspace.hpp"

namespace quarn::package {

inline constexpr std::string_view kRuleLibraryMapped = "library class mapped";
inline constexpr std::string_view kRuleDeclaredInPackages = "declared in [Packages]";
inline constexpr std::string_view kRulePcdSection = "PCD section";

struct LinkedInstance {
  std::string libraryClass;  // the class it was linked for, NULL for a NULL mapping
  ModuleInf inf;
  DscPlace mappedAt;
};

struct ModuleBuild {
  ModuleInf module;
  std::vector<LinkedInstance> instances;  // in the order they were first needed
  Declarations declarations;              // everything the packages of the platform declare
  std::vector<GuidDeclaration> guids;     // the GUIDs the .infs list, in the order first listed
  std::vector<PcdValue> pcds;             // by name
};

// Builds `moduleInf` as the platform `dsc` lists it. Every .dec of
// `packages` is read. Overrides (Name=Value) replace the value of a PCD the
// module sees. Throws InputError "<file>:<line>: ... [rule: ...]" for a
// broken rule and "<file>:<line>: ..." for malformed input.
ModuleBuild BuildModule(const PlatformDescription& dsc, const PackageMap& packages,
                        const std::filesystem::path& moduleInf,
                        const std::map<std::string, std::string>& overrides = {});

}  // namespace quarn::package
