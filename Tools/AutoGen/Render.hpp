// The files EDK II's AutoGen step generates for a module, written from what
// the package files declare and set.
#pragma once

#include <string>
#include <vector>

#include "PackageFiles/BuildValues.hpp"

namespace quarn::autogen {

// AutoGen.h: the GUID declarations and the build-time value of every PCD.
std::string RenderAutoGenHeader(const package::Declarations& declarations, const std::vector<package::PcdValue>& pcds);
// The data source: the caller base name, the GUID definitions and the bytes
// of VOID* PCDs.
std::string RenderAutoGenSource(const package::Declarations& declarations, const std::vector<package::PcdValue>& pcds,
                                const std::string& baseName);

}  // namespace quarn::autogen
