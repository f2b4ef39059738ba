// Reading a platform description: its library-class mappings, PCD values and
// components, with `!include` expanded and each component's block kept
// with the component.
#include "PackageFiles/Platform.hpp"

#include <algorithm>
#include <utility>

#include "PackageFiles/Text.hpp"

namespace quarn::package {
namespace {

// Builds a PlatformDescription in one pass over the lines of a platform file. Reader::Read sends
// each line on by a fixed priority: directives, then an open component block, then the kind of
// section. Directive calls Read again for an included file, so nested files add to the same lists
// in reading order. The open block is shared state between lines, and it must be closed again by
// the end of the file that opened it. Problems end the reading with an InputError naming file and
// line.
constexpr std::string_view kDscWhat = "platform description (.dsc)";
// An include that includes itself would never end; real platforms nest a
// few levels at most.
constexpr int kMaxIncludeDepth = 8;

// Holds the package map by reference, so the map must outlive the reader. ReadDsc fills the fields
// by position, so their order matters there.
struct Reader {
  const PackageMap& packages;
  PlatformDescription platform;
  // Points into platform.components, where a push_back could move the elements. It stays valid
  // because no component is added while a block is open: lines go to BlockLine and !include is
  // refused.
  Component* block = nullptr;          // the component whose { } block is open
  std::string blockKind;               // the <Kind> inside it
  // Kept so that an unclosed block is reported where it began, not at the end of the file.
  DscPlace blockOpened;

  [[noreturn]] static void Fail(const DscPlace& place, const std::string& message) {
    throw InputError(Located(place.source, place.line, message));
  }

  // Takes exactly two non-empty fields. A path in an unknown package is no error here: Resolve
  // returns nullopt and the written path is kept beside it.
  LibraryMapping Mapping(const std::string& text, std::vector<SectionTag> section, const DscPlace& place) const {
    const std::vector<std::string_view> fields = SplitTrimmed(text, '|');
    if (fields.size() != 2 || fields[0].empty() || fields[1].empty()) {
      Fail(place, "expected 'LibraryClass|Pkg/Path/To/Instance.inf', found '" + text + "'");
    }
    return {std::string(fields[0]), std::string(fields[1]), packages.Resolve(fields[1]), std::move(section), place};
  }

  // Callers must have checked that PcdSectionOf knows `kind`, because its result is dereferenced
  // unchecked. Fields after the value are not kept.
  static PcdSetting Setting(const std::string& text, std::string_view kind, std::vector<SectionTag> section,
                            const DscPlace& place) {
    const auto pcd = SplitPcdLine(text);
    if (!pcd || pcd->fields.size() < 2 || pcd->fields[1].empty()) {
      Fail(place, "expected 'TokenSpace.PcdName|Value', found '" + text + "'");
    }
    return {pcd->tokenSpace, pcd->name, pcd->fields[1], *PcdSectionOf(kind), std::string(kind), std::move(section),
            place};
  }

  void BlockLine(const std::string& text, const DscPlace& place) {
    if (text == "}") {
      block = nullptr;
      return;
    }
    if (text.front() == '<') {
      // A lone '<' fails here as well, so the text has at least two characters and size() - 2
      // cannot wrap. "<LibraryClasses>" has 16, and the 14 from index 1 are the kind.
      if (text.back() != '>') Fail(place, "block section '" + text + "' lacks its closing '>'");
      blockKind = std::string(TrimSpace(std::string_view(text).substr(1, text.size() - 2)));
      if (!EqualsIgnoringCase(blockKind, "LibraryClasses") && !PcdSectionOf(blockKind) &&
          !EqualsIgnoringCase(blockKind, "BuildOptions")) {
        Fail(place, "component blocks take <LibraryClasses>, <Pcds...> and <BuildOptions>, not " + text);
      }
      return;
    }
    // ComponentLine clears the kind for each new block, so a section from the previous component
    // cannot carry over.
    if (blockKind.empty()) Fail(place, "'" + text + "' stands in a component block before any <section>");
    // The kind was checked when its header was read, so what matches neither branch is a
    // BuildOptions line, accepted and dropped. Entries get an empty section list, as they belong
    // to the component.
    if (EqualsIgnoringCase(blockKind, "LibraryClasses")) {
      block->libraries.push_back(Mapping(text, {}, place));
    } else if (PcdSectionOf(blockKind)) {
      block->pcds.push_back(Setting(text, blockKind, {}, place));
    }
  }

  void ComponentLine(const std::string& text, const DscPlace& place) {
    std::string path = text;
    // "Pkg/A.inf {" opens a block and leaves "Pkg/A.inf". In "Pkg/A.inf { }" the last character is
    // '}', so nothing is stripped and the check below rejects the line.
    const bool opens = !path.empty() && path.back() == '{';
    if (opens) path = std::string(TrimSpace(std::string_view(path).substr(0, path.size() - 1)));
    if (path.empty() || path.find_first_of(" \t{}|") != std::string::npos) {
      Fail(place, "expected 'Pkg/Path/To/Module.inf' with an optional '{', found '" + text + "'");
    }
    platform.components.push_back({path, packages.Resolve(path), place, {}, {}});
    if (opens) {
      // Taken after the push_back, which may have moved the whole vector.
      block = &platform.components.back();
      blockKind.clear();
      blockOpened = place;
    }
  }

  // `enclosing` is the section in force at the !include, and holds until the included file has a
  // header of its own. Headers in that file do not affect the includer, whose lines already carry
  // their sections.
  void Read(const std::filesystem::path& file, const std::vector<SectionTag>& enclosing, int depth) {
    const std::string source = file.string();
    for (const PackageLine& line : LoadPackageLines(file, kDscWhat, enclosing)) {
      const DscPlace place{source, line.number};
      // Tested before the open block, so that an !include inside one reaches Directive and is
      // refused there.
      if (line.text.front() == '!') {
        Directive(line, file, place, depth);
      } else if (block != nullptr) {
        BlockLine(line.text, place);
      } else if (HasKind(line.section, "Components")) {
        ComponentLine(line.text, place);
      } else if (HasKind(line.section, "LibraryClasses")) {
        platform.libraries.push_back(Mapping(line.text, line.section, place));
      } else if (const auto* tag = PcdTag(line.section)) {
        platform.pcds.push_back(Setting(line.text, tag->kind, line.section, place));
      } else if (!HasKind(line.section, "Defines") && !HasKind(line.section, "SkuIds") &&
                 !HasKind(line.section, "BuildOptions")) {
        Fail(place, "section [" + line.section.front().kind + "] is not one this build reads");
      }
    }
    // For an included file, Directive makes this check once Read returns and reports it at the
    // !include line.
    if (block != nullptr && depth == 0) Fail(blockOpened, "component block '{' is not closed");
  }

  // Returns the first PCD tag of the header, or null. The pointer is into `section` and lives no
  // longer than it.
  static const SectionTag* PcdTag(const std::vector<SectionTag>& section) {
    const auto it = std::ranges::find_if(section, [](const SectionTag& tag) { return PcdSectionOf(tag.kind).has_value(); });
    return it == section.end() ? nullptr : &*it;
  }

  void Directive(const PackageLine& line, const std::filesystem::path& file, const DscPlace& place, int depth) {
    const std::string_view text = line.text;
    // Without a blank this is npos: the name is then the whole line and the target is empty.
    const std::size_t space = text.find_first_of(" \t");
    const std::string_view name = text.substr(0, space);
    if (!EqualsIgnoringCase(name, "!include")) {
      Fail(place, "directive '" + std::string(name) + "' is not supported; only !include is");
    }
    const std::string_view target = space == std::string_view::npos ? "" : TrimSpace(text.substr(space));
    if (target.empty()) Fail(place, "!include needs a file");
    if (block != nullptr) Fail(place, "!include inside a component block is not supported");
    // The platform file has depth 0, so an !include in a file at depth 7 still works and one at
    // depth 8 fails. The message spells the limit out and has to change with the constant.
    if (depth + 1 > kMaxIncludeDepth) Fail(place, "!include nested more than 8 deep");
    std::filesystem::path included;
    // A file found through the packages wins over one beside the including file. The second place
    // is also tried when the package is known but lacks the file.
    if (const auto resolved = packages.Resolve(target); resolved && std::filesystem::exists(*resolved)) {
      included = *resolved;
    } else if (const auto beside = file.parent_path() / target; std::filesystem::exists(beside)) {
      included = beside;
    } else {
      Fail(place, "!include " + std::string(target) + ": no such file in the packages (" + packages.Names() +
                      ") or beside " + file.filename().string());
    }
    Read(included, line.section, depth + 1);
    if (block != nullptr) Fail(place, "!include " + std::string(target) + " leaves a component block open");
  }
};

}  // namespace

// Components whose path did not resolve are skipped, and the first of several matches is returned.
// The pointer is into `components`; null means no match.
const Component* PlatformDescription::FindComponent(const std::filesystem::path& inf) const {
  const auto it =
      std::ranges::find_if(components, [&](const Component& c) { return c.file && SameFile(*c.file, inf); });
  return it == components.end() ? nullptr : &*it;
}

PlatformDescription ReadDsc(const std::filesystem::path& dsc, const PackageMap& packages) {
  Reader reader{packages, {}, nullptr, {}, {}};
  reader.platform.file = dsc;
  // The platform file starts with no enclosing section, so even an !include must stand below a
  // header.
  reader.Read(dsc, {}, 0);
  // A member of a local is not moved implicitly on return, so without std::move the whole
  // description would be copied.
  return std::move(reader.platform);
}

}  // namespace quarn::package
