// Linking a module's library instances through the platform's mappings and
// finding the value of each PCD it sees, with the checks EDK II's build
// makes on the way.
#include "PackageFiles/ModuleBuild.hpp"

#include <algorithm>
#include <deque>
#include <optional>
#include <set>
#include <utility>

#include "PackageFiles/Text.hpp"

namespace quarn::package {
namespace {

// Works out what one module needs from a platform: its library instances, the GUIDs it uses and a
// value for each PCD it reads. BuildModule drives a Builder through fixed steps: load the
// declarations of all packages, read the module's .inf, link instances, check every .inf against
// its own packages, then settle the values. The order matters, because linking needs the module
// type and the checks fill `used`, which the value step goes through. Platform settings are
// checked against the merged declarations, an .inf only against the packages it lists. The first
// problem ends the build with an InputError.
[[noreturn]] void Broken(const std::string& source, std::size_t line, const std::string& message,
                         std::string_view rule) {
  throw InputError(Located(source, line, message + " [rule: " + std::string(rule) + "]"));
}

// How closely a global section names the module: [X.X64.DXE_DRIVER] beats
// [X.X64] beats [X] / [X.common]. Nothing when no tag applies.
std::optional<int> Closeness(const std::vector<SectionTag>& section, const std::string& moduleType) {
  std::optional<int> best;
  for (const SectionTag& tag : section) {
    if (!tag.AppliesTo(moduleType)) continue;
    // The module type weighs more than the architecture: [X.common.DXE_DRIVER] scores 2 and beats
    // [X.X64] with 1, while both together make 3. A score of 0 still means the section applies,
    // unlike an empty result.
    const int score = (tag.modifier.empty() ? 0 : 2) + (tag.arch.empty() || EqualsIgnoringCase(tag.arch, "common") ? 0 : 1);
    // value_or(score) lets the first tag that applies set the mark; later ones can only raise it.
    best = std::max(best.value_or(score), score);
  }
  return best;
}

// The entry that applies to the module: the last of the component's own
// block, else the closest, and of those the last, of the global sections.
template <typename Entry, typename Matches>
const Entry* Pick(const std::vector<Entry>& scoped, const std::vector<Entry>& global, const std::string& moduleType,
                  Matches matches) {
  const Entry* picked = nullptr;
  for (const Entry& entry : scoped) {
    if (matches(entry)) picked = &entry;
  }
  // Any match in the component's own block wins outright, however closely a global section names
  // the module.
  if (picked != nullptr) return picked;
  // Below the lowest real score, so a plain [X] section with score 0 can still be picked.
  int pickedScore = -1;
  for (const Entry& entry : global) {
    const auto score = Closeness(entry.section, moduleType);
    // ">=" lets a later entry replace an equal one. With scores 1, 3, 1, 3 the fourth entry is
    // picked.
    if (score && matches(entry) && *score >= pickedScore) {
      picked = &entry;
      pickedScore = *score;
    }
  }
  return picked;
}

// Holds its three inputs by reference, so they must outlive it. BuildModule fills it by position,
// so a change in the order of the fields has to be made there too.
struct Builder {
  const PlatformDescription& dsc;
  const PackageMap& packages;
  const Component& component;
  ModuleBuild build;
  // References to entries of a std::map survive later insertions. CheckDeclarations and `used`
  // rely on that, as they keep pointers into these sets while more packages are read.
  std::map<std::filesystem::path, Declarations> decs;  // by resolved path
  std::map<std::string, const PcdDeclaration*> used;   // PCDs the .infs read, by name

  // Empty until BuildModule has read the module's .inf, so nothing that picks sections may run
  // before that.
  const std::string& ModuleType() const { return build.module.moduleType; }

  // Null when neither the component nor a section that applies maps the class; LinkInstances makes
  // that an error.
  const LibraryMapping* Mapping(const std::string& libraryClass) const {
    return Pick(component.libraries, dsc.libraries, ModuleType(),
                [&](const LibraryMapping& m) { return m.libraryClass == libraryClass; });
  }

  const PcdSetting* Setting(const PcdDeclaration& pcd) const {
    return Pick(component.pcds, dsc.pcds, ModuleType(), [&](const PcdSetting& s) {
      return s.name == pcd.name && s.tokenSpace == pcd.tokenSpace;
    });
  }

  // Reads the instance and appends it to build.instances. Errors point at the mapping's line in
  // the platform, since that is where the wrong choice was written.
  void Link(const std::string& libraryClass, const LibraryMapping& mapping) {
    const DscPlace& at = mapping.place;
    if (!mapping.file || !std::filesystem::is_regular_file(*mapping.file)) {
      throw InputError(Located(at.source, at.line,
                               "library instance " + mapping.instance + " is not in the packages (" +
                                   packages.Names() + ")"));
    }
    ModuleInf inf = ReadModuleInf(*mapping.file, ModuleType());
    // A "NULL" mapping asks for no class, so its instance may be of any class or of none.
    if (libraryClass != "NULL" && inf.libraryClass != libraryClass) {
      throw InputError(Located(at.source, at.line,
                               mapping.instance + " is an instance of " +
                                   (inf.libraryClass.empty() ? std::string("no library class") : inf.libraryClass) +
                                   ", not of " + libraryClass));
    }
    build.instances.push_back({libraryClass, std::move(inf), at});
  }

  // Every instance the module needs, following the classes each consumes.
  void LinkInstances() {
    // Keeps who asked and where, so a class without a mapping is reported at the .inf line that
    // needs it.
    struct Need {
      std::string libraryClass;
      std::string consumer;  // the .inf that lists it
      std::size_t line;
    };
    std::deque<Need> needs;
    // Classes already handled. This links a class once however many consumers it has, and it ends
    // cycles: if A consumes B and B consumes A, the second request for A is skipped.
    std::set<std::string> linked;
    const auto consume = [&](const ModuleInf& inf) {
      // The entries are copied into the queue, so it doesn't matter that build.instances may move
      // its elements as it grows.
      for (const InfEntry& entry : inf.libraryClasses) needs.push_back({entry.name, inf.file.string(), entry.line});
    };
    consume(build.module);
    // NULL mappings come first, the component's before the global ones. Every one that applies is
    // linked, where a named class gets only the one mapping that Pick chooses.
    for (const auto* mappings : {&component.libraries, &dsc.libraries}) {
      for (const LibraryMapping& mapping : *mappings) {
        // What counts is whether Closeness returned a score, not its size, so a plain section with
        // score 0 applies.
        const bool applies = mappings == &component.libraries || Closeness(mapping.section, ModuleType());
        if (mapping.libraryClass == "NULL" && applies) {
          Link("NULL", mapping);
          consume(build.instances.back().inf);
        }
      }
    }
    while (!needs.empty()) {
      // Taken by copy, because pop_front destroys the element and its strings are still needed
      // below.
      const Need need = needs.front();
      needs.pop_front();
      if (!linked.insert(need.libraryClass).second) continue;
      const LibraryMapping* mapping = Mapping(need.libraryClass);
      if (mapping == nullptr) {
        Broken(need.consumer, need.line,
               "library class " + need.libraryClass + " has no instance: " + dsc.file.string() +
                   " maps none for " + build.module.file.filename().string() + " (" + ModuleType() + ")",
               kRuleLibraryMapped);
      }
      Link(need.libraryClass, *mapping);
      // An instance's own classes join the end of the queue, so the search goes on until no new
      // class turns up.
      consume(build.instances.back().inf);
    }
  }

  const Declarations& DecAt(const std::filesystem::path& dec) {
    // The canonical path makes different spellings of one file share an entry, so each .dec is
    // read here once.
    const auto canonical = std::filesystem::weakly_canonical(dec);
    auto it = decs.find(canonical);
    // ReadDec starts without an earlier set here, so the entry holds that package's declarations
    // alone. Merged ones would let an .inf use what its [Packages] doesn't list.
    if (it == decs.end()) it = decs.emplace(canonical, ReadDec(dec)).first;
    return it->second;
  }

  // An .inf may use only what the packages in its [Packages] declare, and
  // read a PCD only through a section its declaration allows.
  void CheckDeclarations(const ModuleInf& inf) {
    const std::string source = inf.file.string();
    std::vector<const Declarations*> own;
    std::string names;
    for (const InfEntry& package : inf.packages) {
      const auto dec = packages.Resolve(package.name);
      if (!dec || !std::filesystem::is_regular_file(*dec)) {
        throw InputError(Located(source, package.line,
                                 "package " + package.name + " is not in the workspace (" + packages.Names() + ")"));
      }
      own.push_back(&DecAt(*dec));
      names += (names.empty() ? "" : ", ") + package.name;
    }
    if (names.empty()) names = "none";
    for (const InfEntry& pcd : inf.pcds) {
      const auto dot = pcd.name.find('.');
      const std::string tokenSpace = pcd.name.substr(0, dot);
      const std::string name = pcd.name.substr(dot + 1);
      const PcdDeclaration* declaration = nullptr;
      for (const Declarations* d : own) {
        // The first package in [Packages] order that declares the PCD is the one used.
        if (declaration == nullptr) declaration = d->FindPcd(tokenSpace, name);
      }
      if (declaration == nullptr) {
        Broken(source, pcd.line, "PCD " + pcd.name + " is not declared by its packages (" + names + ")",
               kRuleDeclaredInPackages);
      }
      CheckInfSection(*declaration, pcd, source);
      // Only PCDs recorded here get a value later. The key is the bare name, the same form the
      // overrides use.
      used[name] = declaration;
    }
    for (const InfEntry& guid : inf.guids) {
      const GuidDeclaration* declared = nullptr;
      for (const Declarations* d : own) {
        const auto it = std::ranges::find_if(d->guids, [&](const GuidDeclaration& g) {
          // The kind must match as well as the name: a GUID listed under [Protocols] isn't
          // satisfied by a declaration in [Guids].
          return g.name == guid.name && HasKind(g.section, guid.section);
        });
        if (declared == nullptr && it != d->guids.end()) declared = &*it;
      }
      if (declared == nullptr) {
        Broken(source, guid.line,
               guid.name + " is not declared in the [" + guid.section + "] of its packages (" + names + ")",
               kRuleDeclaredInPackages);
      }
      // Several .infs may use the same GUID, but the build's list holds a name once, as first
      // found.
      if (std::ranges::none_of(build.guids, [&](const GuidDeclaration& g) { return g.name == guid.name; })) {
        build.guids.push_back(*declared);
      }
    }
  }

  // [FeaturePcd] reads a feature flag; [Pcd] any other kind; [FixedPcd],
  // [PatchPcd] and [PcdEx] one kind each.
  static void CheckInfSection(const PcdDeclaration& declaration, const InfEntry& pcd, const std::string& source) {
    // For a PCD declared in PcdsFixedAtBuild and PcdsDynamic, [Pcd] and [FixedPcd] pass, while
    // [PatchPcd], [PcdEx] and [FeaturePcd] are refused.
    const auto& sections = declaration.sections;
    const auto has = [&](PcdSection s) { return sections.contains(s); };
    bool allowed = false;
    if (pcd.section == "FeaturePcd") {
      allowed = has(PcdSection::FeatureFlag);
    } else if (pcd.section == "Pcd") {
      allowed = std::ranges::any_of(sections, [](PcdSection s) { return s != PcdSection::FeatureFlag; });
    } else if (pcd.section == "FixedPcd") {
      allowed = has(PcdSection::FixedAtBuild);
    } else if (pcd.section == "PatchPcd") {
      allowed = has(PcdSection::PatchableInModule);
    } else {
      allowed = has(PcdSection::DynamicEx);
    }
    if (!allowed) {
      Broken(source, pcd.line,
             "PCD " + pcd.name + " is used through [" + pcd.section + "] but " + declaration.source + ":" +
                 std::to_string(declaration.line) + " declares it in " + PcdSectionList(sections),
             kRulePcdSection);
    }
  }

  // A .dsc sets each PCD through a section its declaration allows.
  const PcdDeclaration& CheckSetting(const PcdSetting& setting) const {
    // Looks in the merged set of all packages, as a platform may set PCDs of packages this module
    // doesn't list.
    const PcdDeclaration* declaration = build.declarations.FindPcd(setting.tokenSpace, setting.name);
    if (declaration == nullptr) {
      throw InputError(Located(setting.place.source, setting.place.line,
                               "PCD " + setting.tokenSpace + "." + setting.name + " is not declared by any package (" +
                                   packages.Names() + ")"));
    }
    if (!declaration->sections.contains(setting.kind)) {
      Broken(setting.place.source, setting.place.line,
             "PCD " + setting.name + " is set in [" + setting.sectionName + "] but " + declaration->source + ":" +
                 std::to_string(declaration->line) + " declares it in " + PcdSectionList(declaration->sections),
             kRulePcdSection);
    }
    // The value must fit the type whether or not the module reads the PCD.
    try {
      ParsePcdValue(*declaration, setting.value);
    } catch (const InputError& e) {
      throw InputError(Located(setting.place.source, setting.place.line, e.what()));
    }
    return *declaration;
  }

  // The value of every PCD the module and its instances use: the .dsc's,
  // else the declaration's default. As in EDK II, a PCD the platform sets
  // but no .inf of the module lists gets no value, so code that reads it
  // does not compile; the setting is still checked.
  void Values(const std::map<std::string, std::string>& overrides) {
    // Every setting of the platform is checked, including those in sections that don't apply to
    // this module.
    for (const PcdSetting& setting : dsc.pcds) CheckSetting(setting);
    for (const PcdSetting& setting : component.pcds) CheckSetting(setting);
    for (const auto& [name, text] : overrides) {
      // An override for a PCD that no .inf of this build reads would have no effect, so a mistyped
      // name stops the build instead of passing unnoticed.
      if (!used.contains(name)) {
        throw InputError("override " + name + "=" + text + ": " + build.module.file.filename().string() +
                         " sees no PCD of that name");
      }
    }
    // `used` is a std::map, so build.pcds comes out in name order.
    for (const auto& [name, declaration] : used) Value(*declaration, overrides);
  }

  void Value(const PcdDeclaration& declaration, const std::map<std::string, std::string>& overrides) {
    const PcdSetting* setting = Setting(declaration);
    const std::set<PcdSection>& sections = declaration.sections;
    // The platform's section decides the kind. Without a setting, fixed-at-build is preferred if
    // allowed, else the first kind in the set's order. The set can't be empty, as ReadDec stores
    // no PCD without a section.
    const PcdSection kind = setting != nullptr                            ? setting->kind
                            : sections.contains(PcdSection::FixedAtBuild) ? PcdSection::FixedAtBuild
                                                                          : *sections.begin();
    const auto override = overrides.find(declaration.name);
    // An override beats the platform's setting, which beats the default. It replaces only the
    // text: the kind chosen above stays.
    const std::string text = override != overrides.end() ? override->second
                             : setting != nullptr         ? setting->value
                                                          : declaration.defaultValue;
    const auto fail = [&](const std::string& message) {
      if (setting == nullptr) return InputError(Located(declaration.source, declaration.line, message));
      return InputError(Located(setting->place.source, setting->place.line, message));
    };
    // A PCD declared only in PcdsDynamic stops here even without a platform setting, because its
    // kind is then Dynamic.
    if (kind != PcdSection::FixedAtBuild && kind != PcdSection::FeatureFlag) {
      throw fail("PCD " + declaration.name + " would be " + std::string(PcdSectionName(kind)) +
                 "; this build generates fixed-at-build and feature-flag values only");
    }
    try {
      build.pcds.push_back(ParsePcdValue(declaration, text));
    } catch (const InputError& e) {
      throw fail(e.what());
    }
  }
};

// The reference points into `dsc`, which has to live as long as the Builder that keeps it.
const Component& FindComponent(const PlatformDescription& dsc, const std::filesystem::path& inf) {
  const Component* component = dsc.FindComponent(inf);
  if (component == nullptr) {
    throw InputError(dsc.file.string() + ": [Components] does not list " + inf.string());
  }
  return *component;
}

}  // namespace

ModuleBuild BuildModule(const PlatformDescription& dsc, const PackageMap& packages,
                        const std::filesystem::path& moduleInf, const std::map<std::string, std::string>& overrides) {
  Builder builder{dsc, packages, FindComponent(dsc, moduleInf), {}, {}, {}};
  ModuleBuild& build = builder.build;
  // The set is moved in and assigned back on each round, so every package adds to those before it
  // and a conflicting redeclaration is found across packages.
  for (const auto& dec : packages.PackageDeclarations()) build.declarations = ReadDec(dec, std::move(build.declarations));
  // Must come before LinkInstances, which picks mappings by the module type read here.
  build.module = ReadModuleInf(moduleInf);
  if (build.module.baseName.empty()) throw InputError(moduleInf.string() + ": [Defines] has no BASE_NAME");
  builder.LinkInstances();
  builder.CheckDeclarations(build.module);
  // Runs after linking is complete, so instances pulled in by other instances are checked and
  // their PCDs get values too.
  for (const LinkedInstance& instance : build.instances) builder.CheckDeclarations(instance.inf);
  builder.Values(overrides);
  // The move is spelled out because a member of a local object, unlike the local itself, would be
  // copied on return.
  return std::move(builder.build);
}

}  // namespace quarn::package
