// Package folders by name, and workspace paths resolved through them.
#include "PackageFiles/Workspace.hpp"

#include <system_error>

#include "PackageFiles/Text.hpp"

namespace quarn::package {

// Maps package names to folders and turns workspace paths into file paths through that map. Add
// and AddOption fill it, and a repeated name replaces the earlier folder. Resolve and
// PackageDeclarations then see whatever has been added so far.
void PackageMap::Add(std::string name, std::filesystem::path folder) { folders_[std::move(name)] = std::move(folder); }

void PackageMap::AddOption(std::string_view option) {
  // Cuts at the first '=', so "Pkg=/a=b" gives the folder "/a=b". Both sides must be non-empty,
  // and neither is trimmed.
  const std::size_t equals = option.find('=');
  if (equals == std::string_view::npos || equals == 0 || equals + 1 == option.size()) {
    throw InputError("a package is given as NAME=FOLDER, not '" + std::string(option) + "'");
  }
  Add(std::string(option.substr(0, equals)), std::filesystem::path(option.substr(equals + 1)));
}

// With Pkg mapped to /src/p, "Pkg/Lib/A.inf" becomes /src/p/Lib/A.inf. A path without '/' or with
// an unknown package gives nullopt; whether the file exists is left to the caller.
std::optional<std::filesystem::path> PackageMap::Resolve(std::string_view workspacePath) const {
  const std::size_t slash = workspacePath.find('/');
  if (slash == std::string_view::npos) {
    return std::nullopt;
  }
  const auto folder = folders_.find(std::string(workspacePath.substr(0, slash)));
  if (folder == folders_.end()) {
    return std::nullopt;
  }
  return folder->second / std::filesystem::path(workspacePath.substr(slash + 1));
}

std::vector<std::filesystem::path> PackageMap::PackageDeclarations() const {
  std::vector<std::filesystem::path> decs;
  for (const auto& [name, folder] : folders_) {
    std::error_code error;
    // The declaration file is looked for under the package's name, not its folder's; packages
    // without one are skipped.
    const auto dec = folder / (name + ".dec");
    if (std::filesystem::is_regular_file(dec, error)) {
      decs.push_back(dec);
    }
  }
  return decs;
}

std::string PackageMap::Names() const {
  std::string names;
  for (const auto& [name, folder] : folders_) {
    names += (names.empty() ? "" : ", ") + name;
  }
  return names.empty() ? "none" : names;
}

bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
  std::error_code error;
  // Compares resolved paths, so different spellings of one file match, even if its last parts do
  // not exist.
  return std::filesystem::weakly_canonical(a, error) == std::filesystem::weakly_canonical(b, error);
}

}  // namespace quarn::package
