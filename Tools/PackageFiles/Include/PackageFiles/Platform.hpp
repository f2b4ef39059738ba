// A platform description (.dsc) as the build reads it for one module: the
// library-class mappings and PCD values of its global sections, and each
// [Components] entry with the mappings and values of its own block.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "PackageFiles/BuildValues.hpp"
#include "PackageFiles/Sections.hpp"
#include "PackageFiles/Workspace.hpp"

namespace quarn::package {

// Where a line of the platform came from: the .dsc or a file it includes.
struct DscPlace {
  std::string source;
  std::size_t line = 0;
};

// "Class|Pkg/Path/To/Instance.inf". The class NULL links the instance into
// every module the mapping applies to.
struct LibraryMapping {
  std::string libraryClass;
  std::string instance;                       // as written
  std::optional<std::filesystem::path> file;  // resolved through the packages; none for an unknown package
  std::vector<SectionTag> section;            // empty inside a component's block
  DscPlace place;
};

// "TokenSpace.PcdName|Value" in a section of a PCD kind.
struct PcdSetting {
  std::string tokenSpace;
  std::string name;
  std::string value;
  PcdSection kind{};
  std::string sectionName;           // as written, for messages
  std::vector<SectionTag> section;   // empty inside a component's block
  DscPlace place;
};

struct Component {
  std::string path;                           // as written
  std::optional<std::filesystem::path> file;  // resolved through the packages
  DscPlace place;
  std::vector<LibraryMapping> libraries;      // its <LibraryClasses>
  std::vector<PcdSetting> pcds;               // its <Pcds...> blocks
};

struct PlatformDescription {
  std::filesystem::path file;
  std::vector<LibraryMapping> libraries;  // the [LibraryClasses] sections, includes expanded
  std::vector<PcdSetting> pcds;           // the [Pcds...] sections
  std::vector<Component> components;

  // The [Components] entry of the module in `inf`, if the platform lists it.
  const Component* FindComponent(const std::filesystem::path& inf) const;
};

// Reads a .dsc, expanding `!include` (the file is looked up as a workspace
// path, then beside the including file). Other directives are refused, as
// is a component block that is not closed. Throws InputError
// "<file>:<line>: ...".
PlatformDescription ReadDsc(const std::filesystem::path& dsc, const PackageMap& packages);

}  // namespace quarn::package
