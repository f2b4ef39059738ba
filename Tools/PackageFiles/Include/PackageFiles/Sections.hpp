// The line structure shared by EDK II .inf, .dec and .dsc files: '#'
// comments, [Kind.Arch.Modifier, ...] section headers, the lines under
// them, [Defines] assignments and the GUID declarations of a .dec.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "PackageFiles/Guid.hpp"
#include "PackageFiles/Text.hpp"  // InputError

namespace quarn::package {

// One entry of a section header, e.g. "Depex.X64.DXE_DRIVER".
struct SectionTag {
  std::string kind;      // Defines, Depex, Protocols, PcdsFixedAtBuild, ...
  std::string arch;      // empty, "common", "X64", ...
  std::string modifier;  // module type or other third field, may be empty

  // Whether the section takes part in an X64 build of a module of `moduleType`.
  bool AppliesTo(std::string_view moduleType) const;
  bool operator==(const SectionTag&) const = default;
};

// Whether one of the tags is of `kind` (section kinds ignore case).
bool HasKind(const std::vector<SectionTag>& section, std::string_view kind);

struct PackageLine {
  std::size_t number = 0;             // 1-based line number in the file
  std::string text;                   // trimmed, comment removed, never empty
  std::vector<SectionTag> section;    // tags of the section the line sits in
};

// The non-empty lines below section headers, with their sections. '#'
// starts a comment unless it sits inside a quoted string. Lines before the
// first header belong to `enclosing`: a file that a .dsc's !include pulls
// into one of its sections. Throws InputError "<source>:<line>: ..." for a
// malformed header, or for text before the first header when there is no
// enclosing section.
std::vector<PackageLine> ReadPackageLines(std::string_view text, std::string_view source,
                                          const std::vector<SectionTag>& enclosing = {});
// The same for a file on disk; `what` names the kind of file if it cannot
// be read, e.g. "package declaration (.dec)".
std::vector<PackageLine> LoadPackageLines(const std::filesystem::path& path, std::string_view what,
                                          const std::vector<SectionTag>& enclosing = {});

// "NAME = value" with both sides trimmed; the value may be empty.
struct Assignment {
  std::string name;
  std::string value;
};
// Throws "<source>:<line>: expected <form>, found '<text>'" where the line
// has no '=' or nothing before it.
Assignment SplitAssignment(const PackageLine& line, std::string_view source, std::string_view form);

struct Define {
  std::string name;
  std::string value;
  std::size_t line = 0;
};

// The assignments of the [Defines] sections in file order. A name may stand
// more than once (ENTRY_POINT may); what that means is the caller's choice.
std::vector<Define> ReadDefines(const std::vector<PackageLine>& lines, std::string_view source);

struct GuidDeclaration {
  std::string name;  // the C name, e.g. gEfiHobListGuid
  Guid value;
  std::size_t line = 0;
  std::vector<SectionTag> section;  // which of [Guids], [Protocols], [Ppis] and for which build
};

// "gName = { C initializer }" lines of every [Guids], [Protocols] and [Ppis]
// section of a .dec, in file order. A malformed line is an error wherever it
// applies, so a package is refused the same way by every tool.
std::vector<GuidDeclaration> ReadGuidDeclarations(const std::vector<PackageLine>& lines, std::string_view source);

}  // namespace quarn::package
