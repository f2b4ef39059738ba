// What the packager takes from a module's .inf and from package .dec files.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "PackageFiles/Guid.hpp"

namespace quarn::ffs {

struct ModuleDescription {
  package::Guid fileGuid;      // FILE_GUID: the name of the firmware file
  std::string baseName;        // BASE_NAME: the user-interface name
  std::string versionString;   // VERSION_STRING
  std::string moduleType;      // MODULE_TYPE
  std::string depex;           // the [Depex] lines that apply to X64, joined by spaces
};

// Reads [Defines] and [Depex] of an .inf. Only DXE_DRIVER modules are
// packaged; FILE_GUID, BASE_NAME, VERSION_STRING and one [Depex] section
// are required, and no name may be defined twice. Errors are FfsError
// "<source>:<line>: ...".
ModuleDescription ParseInf(std::string_view text, std::string_view source);
ModuleDescription LoadInf(const std::filesystem::path& path);

// Protocol GUID names, from the [Protocols] sections of .dec files.
using ProtocolGuids = std::map<std::string, package::Guid, std::less<>>;

// Adds the [Protocols] declarations of a .dec that apply to X64 to `into`.
// A name declared twice with different values is an error, and so is a
// malformed GUID declaration in any section.
void ParseDecProtocols(std::string_view text, std::string_view source, ProtocolGuids& into);
void LoadDecProtocols(const std::filesystem::path& path, ProtocolGuids& into);

}  // namespace quarn::ffs
