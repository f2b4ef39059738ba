// Splitting EDK II package files into sections and significant lines.
#include "FfsTool/PackageText.hpp"

#include <algorithm>

#include "FfsTool/Bytes.hpp"
#include "FfsTool/Text.hpp"

namespace quarn::ffs {

// Reduces package text to its significant lines, each with the tags of the section it stands in,
// and decides whether a tag applies to an X64 build. ReadPackageLines drops comments and blank
// lines, and a header replaces the current tag list that later lines receive. A tag without an
// architecture or modifier is not restricted by it.
bool SectionTag::AppliesTo(std::string_view moduleType) const {
  const bool archMatches = arch.empty() || EqualsIgnoringCase(arch, "common") || EqualsIgnoringCase(arch, "X64");
  const bool typeMatches = modifier.empty() || EqualsIgnoringCase(modifier, moduleType);
  return archMatches && typeMatches;
}

namespace {

std::vector<SectionTag> ParseSectionHeader(std::string_view header, std::string_view source, std::size_t line) {
  std::vector<SectionTag> tags;
  for (const std::string_view entry : SplitTrimmed(header, ',')) {
    std::vector<std::string_view> parts = SplitTrimmed(entry, '.');
    if (parts.size() > 3 || std::ranges::any_of(parts, [](std::string_view p) { return p.empty(); })) {
      throw FfsError(Located(source, line, "malformed section header [" + std::string(header) + "]"));
    }
    // Pads absent parts with empty views, so "Depex" yields empty second and third parts and the
    // three reads below stay in range.
    parts.resize(3);
    tags.push_back({std::string(parts[0]), std::string(parts[1]), std::string(parts[2])});
  }
  return tags;
}

}  // namespace

std::vector<PackageLine> ReadPackageLines(std::string_view text, std::string_view source) {
  std::vector<PackageLine> lines;
  std::vector<SectionTag> section;
  const std::vector<std::string_view> raw = SplitTrimmed(text, '\n');
  for (std::size_t i = 0; i < raw.size(); ++i) {
    // Counted before blank lines and comments are skipped, so errors give the line's position in
    // the text.
    const std::size_t number = i + 1;
    // Without a '#', find returns npos and substr keeps the whole line.
    const std::string_view line = TrimSpace(raw[i].substr(0, raw[i].find('#')));
    if (line.empty()) {
      continue;
    }
    if (line.front() == '[') {
      if (line.back() != ']') {
        throw FfsError(Located(source, number, "section header '" + std::string(line) + "' lacks its closing ']'"));
      }
      section = ParseSectionHeader(line.substr(1, line.size() - 2), source, number);
      continue;
    }
    if (section.empty()) {
      throw FfsError(Located(source, number, "'" + std::string(line) + "' is outside any [section]"));
    }
    lines.push_back({number, std::string(line), section});
  }
  return lines;
}

}  // namespace quarn::ffs
