// Splitting EDK II package files into sections and significant lines, and
// reading the assignments and GUID declarations every tool needs.
#include "PackageFiles/Sections.hpp"

#include <algorithm>

#include "PackageFiles/Text.hpp"

namespace quarn::package {

// Turns package file text into lines that each carry their number and the section tags in force,
// so later readers can filter without tracking headers. LoadPackageLines reads the file and
// ReadPackageLines splits it; ReadDefines and ReadGuidDeclarations then pick their sections from
// the result and cut lines at '='. AppliesTo narrows a tag further, with an empty arch or modifier
// matching everything. Malformed input throws InputError with source and line.
bool SectionTag::AppliesTo(std::string_view moduleType) const {
  const bool archMatches = arch.empty() || EqualsIgnoringCase(arch, "common") || EqualsIgnoringCase(arch, "X64");
  const bool typeMatches = modifier.empty() || EqualsIgnoringCase(modifier, moduleType);
  return archMatches && typeMatches;
}

// Compares the kind alone: arch and modifier play no part, so callers that care must also ask
// AppliesTo.
bool HasKind(const std::vector<SectionTag>& section, std::string_view kind) {
  return std::ranges::any_of(section, [&](const SectionTag& tag) { return EqualsIgnoringCase(tag.kind, kind); });
}

namespace {

// "Guids.common.DXE_DRIVER, Protocols" gives two tags, the second with empty arch and modifier.
// The result has at least one tag, since "[]" yields an empty part and throws.
std::vector<SectionTag> ParseSectionHeader(std::string_view header, std::string_view source, std::size_t line) {
  std::vector<SectionTag> tags;
  for (const std::string_view entry : SplitTrimmed(header, ',')) {
    std::vector<std::string_view> parts = SplitTrimmed(entry, '.');
    if (parts.size() > 3 || std::ranges::any_of(parts, [](std::string_view p) { return p.empty(); })) {
      throw InputError(Located(source, line, "malformed section header [" + std::string(header) + "]"));
    }
    // Fills the missing parts with empty views, which AppliesTo takes as no restriction.
    parts.resize(3);
    tags.push_back({std::string(parts[0]), std::string(parts[1]), std::string(parts[2])});
  }
  return tags;
}

// The line up to its comment: a '#' outside double quotes.
std::string_view WithoutComment(std::string_view line) {
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '"') {
      quoted = !quoted;
    } else if (line[i] == '#' && !quoted) {
      return line.substr(0, i);
    }
  }
  return line;
}

}  // namespace

std::vector<PackageLine> ReadPackageLines(std::string_view text, std::string_view source,
                                          const std::vector<SectionTag>& enclosing) {
  std::vector<PackageLine> lines;
  std::vector<SectionTag> section = enclosing;
  // Blank lines stay in `raw`, so index plus one is the line number. Trimming also removes the
  // '\r' of CRLF files.
  const std::vector<std::string_view> raw = SplitTrimmed(text, '\n');
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const std::size_t number = i + 1;
    // Trimmed again, because cutting off a comment can leave blanks before it.
    const std::string_view line = TrimSpace(WithoutComment(raw[i]));
    if (line.empty()) {
      continue;
    }
    if (line.front() == '[') {
      // A lone '[' fails here too, which keeps size() - 2 below from wrapping.
      if (line.back() != ']') {
        throw InputError(Located(source, number, "section header '" + std::string(line) + "' lacks its closing ']'"));
      }
      section = ParseSectionHeader(line.substr(1, line.size() - 2), source, number);
      continue;
    }
    if (section.empty()) {
      throw InputError(Located(source, number, "'" + std::string(line) + "' is outside any [section]"));
    }
    // Text and tags are copied, so the lines outlive `text`. LoadPackageLines relies on this, as
    // its file contents are a temporary.
    lines.push_back({number, std::string(line), section});
  }
  return lines;
}

std::vector<PackageLine> LoadPackageLines(const std::filesystem::path& path, std::string_view what,
                                          const std::vector<SectionTag>& enclosing) {
  return ReadPackageLines(ReadWholeFile(path, what), path.string(), enclosing);
}

// Cuts at the first '=', so "A = b=c" gives "A" and "b=c". The value may be empty, the name may
// not. `form` only words the error.
Assignment SplitAssignment(const PackageLine& line, std::string_view source, std::string_view form) {
  const std::string_view text = line.text;
  const std::size_t equals = text.find('=');
  if (equals == std::string_view::npos || TrimSpace(text.substr(0, equals)).empty()) {
    throw InputError(Located(source, line.number, "expected " + std::string(form) + ", found '" + line.text + "'"));
  }
  return {std::string(TrimSpace(text.substr(0, equals))), std::string(TrimSpace(text.substr(equals + 1)))};
}

// Keeps file order and duplicates; ReadModuleInf assigns as it goes, so there the last define of a
// name wins.
std::vector<Define> ReadDefines(const std::vector<PackageLine>& lines, std::string_view source) {
  std::vector<Define> defines;
  for (const PackageLine& line : lines) {
    if (HasKind(line.section, "Defines")) {
      auto [name, value] = SplitAssignment(line, source, "NAME = value");
      defines.push_back({std::move(name), std::move(value), line.number});
    }
  }
  return defines;
}

std::vector<GuidDeclaration> ReadGuidDeclarations(const std::vector<PackageLine>& lines, std::string_view source) {
  std::vector<GuidDeclaration> declarations;
  for (const PackageLine& line : lines) {
    if (!HasKind(line.section, "Guids") && !HasKind(line.section, "Protocols") && !HasKind(line.section, "Ppis")) {
      continue;
    }
    auto [name, value] = SplitAssignment(line, source, "gName = { GUID initializer }");
    try {
      // `name` is copied, not moved, because the handler below still needs it.
      declarations.push_back({name, ParseGuidInitializer(value), line.number, line.section});
    } catch (const InputError& error) {
      // ParseGuidInitializer gets only the value, so the place and the name are added here.
      throw InputError(Located(source, line.number, name + ": " + error.what()));
    }
  }
  return declarations;
}

}  // namespace quarn::package
