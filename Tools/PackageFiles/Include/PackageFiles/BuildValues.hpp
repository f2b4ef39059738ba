// What the standalone build takes its build-time values from: the GUID and
// PCD declarations of the .dec files, the PCD values of the .dsc and a
// module's .inf [Defines].
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "PackageFiles/Sections.hpp"

namespace quarn::package {

enum class PcdType { Uint8, Uint16, Uint32, Uint64, Boolean, Pointer };

struct PcdDeclaration {
  std::string tokenSpace;
  std::string name;
  PcdType type{};
  bool featureFlag = false;  // declared in [PcdsFeatureFlag]
};

struct Declarations {
  std::vector<GuidDeclaration> guids;          // [Guids], [Protocols] and [Ppis]
  std::map<std::string, PcdDeclaration> pcds;  // by PCD name
};

// A PCD value as the .dsc writes it, already checked against its type.
struct PcdValue {
  PcdDeclaration declaration;
  std::string text;                    // as written in the .dsc or the override
  std::uint64_t number = 0;            // numeric and boolean values
  std::vector<std::uint8_t> bytes;     // pointer values ({...} byte arrays)
};

// Adds the GUIDs and PCDs a .dec declares to `into`.
Declarations ReadDec(const std::filesystem::path& dec, Declarations into = {});
// The [PcdsFixedAtBuild] and [PcdsFeatureFlag] values of a .dsc, each
// checked against its declaration. Overrides (Name=Value) replace .dsc
// values and must name a PCD the .dsc sets.
std::vector<PcdValue> ReadDscPcds(const std::filesystem::path& dsc, const Declarations& declarations,
                                  const std::map<std::string, std::string>& overrides = {});
// The first value of a name in an .inf's [Defines] sections, e.g. BASE_NAME.
std::optional<std::string> ReadInfDefine(const std::filesystem::path& inf, const std::string& key);

PcdValue ParsePcdValue(const PcdDeclaration& declaration, const std::string& text);

}  // namespace quarn::package
