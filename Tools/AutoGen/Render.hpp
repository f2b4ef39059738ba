// Readers for the EDK II package files the standalone build takes its
// build-time values from: the .dec (GUIDs and PCD declarations with their
// types), the .dsc (PCD values) and a module's .inf ([Defines]).
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace quarn::autogen {

// A problem in an input file, with the file and line it was found on.
class InputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class PcdType { Uint8, Uint16, Uint32, Uint64, Boolean, Pointer };

struct PcdDeclaration {
  std::string tokenSpace;
  std::string name;
  PcdType type{};
  bool featureFlag = false;  // declared in [PcdsFeatureFlag]
};

struct Guid {
  std::uint32_t data1 = 0;
  std::uint16_t data2 = 0;
  std::uint16_t data3 = 0;
  std::array<std::uint8_t, 8> data4{};
  bool operator==(const Guid&) const = default;
};

struct GuidDeclaration {
  std::string name;  // the C name, e.g. gEfiHobListGuid
  Guid value;
};

struct Declarations {
  std::vector<GuidDeclaration> guids;     // [Guids] and [Protocols]
  std::map<std::string, PcdDeclaration> pcds;  // by PCD name
};

// A PCD value as the .dsc writes it, already checked against its type.
struct PcdValue {
  PcdDeclaration declaration;
  std::string text;                    // as written in the .dsc or the override
  std::uint64_t number = 0;            // numeric and boolean values
  std::vector<std::uint8_t> bytes;     // pointer values ({...} byte arrays)
};

Declarations ReadDec(const std::filesystem::path& dec, Declarations into = {});
// The [PcdsFixedAtBuild] and [PcdsFeatureFlag] values of a .dsc, each
// checked against its declaration. Overrides (Name=Value) replace .dsc
// values and must name a PCD the .dsc sets.
std::vector<PcdValue> ReadDscPcds(const std::filesystem::path& dsc, const Declarations& declarations,
                                  const std::map<std::string, std::string>& overrides = {});
// One value of an .inf's [Defines] section, e.g. BASE_NAME.
std::optional<std::string> ReadInfDefine(const std::filesystem::path& inf, const std::string& key);

Guid ParseGuid(const std::string& text);  // C initializer form {0x..., 0x..., 0x..., {0x.., ...}}
PcdValue ParsePcdValue(const PcdDeclaration& declaration, const std::string& text);

std::string RenderAutoGenHeader(const Declarations& declarations, const std::vector<PcdValue>& pcds);
std::string RenderAutoGenSource(const Declarations& declarations, const std::vector<PcdValue>& pcds,
                                const std::string& baseName);

}  // namespace quarn::autogen
