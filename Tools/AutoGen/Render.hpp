// The files EDK II's AutoGen step generates for a module, written from what
// the package files declare and set.
#pragma once

#include <string>
#include <vector>

#include "PackageFiles/ModuleBuild.hpp"

namespace quarn::autogen {

// AutoGen.h: the declarations of the GUIDs the module's and its instances'
// .inf files list (no others, so code that uses a GUID its .inf does not
// list fails to build, as under EDK II) and the build-time value of every
// PCD the module sees.
std::string RenderAutoGenHeader(const package::ModuleBuild& build);
// The data source: the caller base name, the definitions of those GUIDs and
// the bytes of VOID* PCDs.
std::string RenderAutoGenSource(const package::ModuleBuild& build);

}  // namespace quarn::autogen
