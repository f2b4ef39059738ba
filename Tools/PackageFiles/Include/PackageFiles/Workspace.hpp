// Where the packages of a build are. EDK II finds "MdePkg/Library/..." by
// looking for the package folder under WORKSPACE and PACKAGES_PATH; here
// every package folder is named, because this repository is the
// QuarnRuxelPkg folder under whatever name it was checked out as, and the
// base layer's stand-ins for MdePkg and MdeModulePkg live inside it.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarn::package {

class PackageMap {
 public:
  // Package folder name (MdePkg) and where that folder is.
  void Add(std::string name, std::filesystem::path folder);
  // "NAME=FOLDER", as the tools take it on their command line. Throws
  // InputError for another form.
  void AddOption(std::string_view option);

  // "Pkg/Rest/Of/Path" as package files write it: the file under the folder
  // of Pkg, or nothing when no package of that name is known.
  std::optional<std::filesystem::path> Resolve(std::string_view workspacePath) const;
  // The package declaration each package keeps at its top, Pkg/Pkg.dec, for
  // every package that has one, in name order.
  std::vector<std::filesystem::path> PackageDeclarations() const;
  // "MdePkg, MdeModulePkg, ...", for messages.
  std::string Names() const;

 private:
  std::map<std::string, std::filesystem::path> folders_;
};

// Whether two paths name the same file (the files need not exist).
bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace quarn::package
