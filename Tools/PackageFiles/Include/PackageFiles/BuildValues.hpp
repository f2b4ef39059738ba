// What the standalone build takes its build-time values from: the GUID and
// PCD declarations of the .dec files and the PCD values they hold.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "PackageFiles/Sections.hpp"

namespace quarn::package {

enum class PcdType { Uint8, Uint16, Uint32, Uint64, Boolean, Pointer };

// The kinds of PCD section: a .dec declares a PCD for some of them, and a
// .dsc may set it, and an .inf read it, only through those.
enum class PcdSection { FixedAtBuild, PatchableInModule, FeatureFlag, Dynamic, DynamicEx };

// The kind of a section named as a .dec or .dsc writes it: PcdsFixedAtBuild,
// PcdsDynamicDefault, ... (case ignored); nothing for other sections.
std::optional<PcdSection> PcdSectionOf(std::string_view kind);
// "PcdsFixedAtBuild", "PcdsFeatureFlag", ...
std::string_view PcdSectionName(PcdSection section);
// "[PcdsFixedAtBuild, PcdsPatchableInModule]"
std::string PcdSectionList(const std::set<PcdSection>& sections);

struct PcdDeclaration {
  std::string tokenSpace;
  std::string name;
  PcdType type{};
  std::set<PcdSection> sections;  // the sections it is declared in
  std::string defaultValue;       // as the .dec writes it
  std::string source;             // the .dec and the line of the declaration
  std::size_t line = 0;
};

struct Declarations {
  std::vector<GuidDeclaration> guids;          // [Guids], [Protocols] and [Ppis]
  std::map<std::string, PcdDeclaration> pcds;  // by PCD name

  // The declaration of TokenSpace.Name, if these declarations have it.
  const PcdDeclaration* FindPcd(std::string_view tokenSpace, std::string_view name) const;
};

// A PCD value as the .dsc writes it, already checked against its type.
struct PcdValue {
  PcdDeclaration declaration;
  std::string text;                    // as written in the .dsc or the override
  std::uint64_t number = 0;            // numeric and boolean values
  std::vector<std::uint8_t> bytes;     // pointer values ({...} byte arrays)
};

// Adds the GUIDs and PCDs a .dec declares to `into`. Each PCD's default
// must fit its type. A PCD may be declared again for more sections, with
// the same token space and type.
Declarations ReadDec(const std::filesystem::path& dec, Declarations into = {});

// "TokenSpace.PcdName|field|..." split at its bars, with the name split at
// its dot; nothing if the first field has no dot.
struct PcdLine {
  std::vector<std::string> fields;
  std::string tokenSpace;
  std::string name;
};
std::optional<PcdLine> SplitPcdLine(std::string_view text);

// A value written for a PCD, checked against its type. Throws InputError
// "PCD <name>: ...".
PcdValue ParsePcdValue(const PcdDeclaration& declaration, const std::string& text);

}  // namespace quarn::package
