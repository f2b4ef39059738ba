// What an .inf says about a module or library instance that the build's
// checks need: its type and class, the packages it depends on, the library
// classes it consumes and the PCDs and GUIDs it uses, each with its line.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace quarn::package {

// One entry of an .inf section: the first '|' field of the line.
struct InfEntry {
  std::string name;     // a .dec path, a class name, TokenSpace.PcdName or a GUID's C name
  std::string section;  // the section kind as the .inf writes it: Pcd, FeaturePcd, Protocols, ...
  std::size_t line = 0;
};

struct ModuleInf {
  std::filesystem::path file;
  std::string baseName;      // BASE_NAME
  std::string moduleType;    // MODULE_TYPE
  std::string libraryClass;  // the class of LIBRARY_CLASS, empty for a module
  std::vector<InfEntry> packages;
  std::vector<InfEntry> libraryClasses;
  std::vector<InfEntry> pcds;   // [Pcd], [FixedPcd], [PatchPcd], [FeaturePcd], [PcdEx]
  std::vector<InfEntry> guids;  // [Guids], [Protocols], [Ppis]
};

// Reads an .inf, keeping the sections that apply to an X64 build of a
// module of `moduleType`; an empty type means the .inf's own MODULE_TYPE.
// Throws InputError "<file>:<line>: ..." for a malformed line.
ModuleInf ReadModuleInf(const std::filesystem::path& inf, const std::string& moduleType = {});

}  // namespace quarn::package
