// The line structure shared by EDK II .inf and .dec files: '#' comments,
// [Kind.Arch.Modifier, ...] section headers and the lines under them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quarn::ffs {

// One entry of a section header, e.g. "Depex.X64.DXE_DRIVER".
struct SectionTag {
  std::string kind;      // Defines, Depex, Protocols, ...
  std::string arch;      // empty, "common", "X64", ...
  std::string modifier;  // module type or other third field, may be empty

  // Whether the section takes part in an X64 build of a module of `moduleType`.
  bool AppliesTo(std::string_view moduleType) const;
  bool operator==(const SectionTag&) const = default;
};

struct PackageLine {
  std::size_t number = 0;             // 1-based line number in the file
  std::string text;                   // trimmed, comment removed, never empty
  std::vector<SectionTag> section;    // tags of the section the line sits in
};

// The non-empty lines below a section header, with their sections. Throws
// FfsError "<source>:<line>: ..." for a malformed header or for text before
// the first header.
std::vector<PackageLine> ReadPackageLines(std::string_view text, std::string_view source);

}  // namespace quarn::ffs
