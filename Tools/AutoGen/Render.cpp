// The AutoGen header and data source of a module: build-time values, GUID
// declarations and definitions, and the caller base name.
#include "Render.hpp"

#include <map>
#include <sstream>
#include <utility>

#include "PackageFiles/Text.hpp"

namespace quarn::autogen {

using package::HexNumber;
using package::PcdType;

std::string RenderAutoGenHeader(const package::ModuleBuild& build) {
  std::ostringstream out;
  out << "/** @file\n  Build-time values of this module, generated from the package's .dsc and\n"
         "  .dec files. Do not edit.\n**/\n\n"
         "#ifndef __QUARN_AUTOGEN_H__\n#define __QUARN_AUTOGEN_H__\n\n"
         "#include <Uefi.h>\n#include <Library/PcdLib.h>\n\n"
         "extern GLOBAL_REMOVE_IF_UNREFERENCED CONST CHAR8  *gEfiCallerBaseName;\n\n";
  for (const auto& guid : build.guids) out << "extern EFI_GUID  " << guid.name << ";\n";
  out << "\n";
  for (const auto& pcd : build.pcds) {
    const auto& name = pcd.declaration.name;
    out << "// " << pcd.declaration.tokenSpace << "." << name << " = " << pcd.text << "\n";
    switch (pcd.declaration.type) {
      case PcdType::Pointer:
        out << "extern CONST UINT8  _gPcd_FixedAtBuild_" << name << "[" << pcd.bytes.size() << "];\n";
        out << "#define _PCD_VALUE_" << name << "  _gPcd_FixedAtBuild_" << name << "\n";
        out << "#define _PCD_SIZE_" << name << "  " << pcd.bytes.size() << "\n";
        out << "#define _PCD_GET_MODE_PTR_" << name << "  ((VOID *) _PCD_VALUE_" << name << ")\n";
        break;
      case PcdType::Boolean:
        out << "#define _PCD_VALUE_" << name << "  ((BOOLEAN) " << (pcd.number ? "TRUE" : "FALSE") << ")\n";
        out << "#define _PCD_GET_MODE_BOOL_" << name << "  _PCD_VALUE_" << name << "\n";
        break;
      default: {
        static const std::map<PcdType, std::pair<const char*, const char*>> forms = {
            {PcdType::Uint8, {"UINT8", "8"}},
            {PcdType::Uint16, {"UINT16", "16"}},
            {PcdType::Uint32, {"UINT32", "32"}},
            {PcdType::Uint64, {"UINT64", "64"}}};
        const auto& [ctype, bits] = forms.at(pcd.declaration.type);
        out << "#define _PCD_VALUE_" << name << "  ((" << ctype << ") " << HexNumber(pcd.number) << "ULL)\n";
        out << "#define _PCD_GET_MODE_" << bits << "_" << name << "  _PCD_VALUE_" << name << "\n";
      }
    }
  }
  out << "\n#endif\n";
  return out.str();
}

std::string RenderAutoGenSource(const package::ModuleBuild& build) {
  std::ostringstream out;
  out << "/** @file\n  The caller base name and the GUIDs of this module, generated from its\n"
         "  .inf and the package's .dsc and .dec files. Do not edit.\n**/\n\n"
         "#include <Uefi.h>\n\n"
         "GLOBAL_REMOVE_IF_UNREFERENCED CONST CHAR8  *gEfiCallerBaseName = \""
      << build.module.baseName << "\";\n\n";
  for (const auto& guid : build.guids) {
    const auto& g = guid.value;
    out << "GLOBAL_REMOVE_IF_UNREFERENCED EFI_GUID  " << guid.name << " = { " << HexNumber(g.data1, 8) << ", "
        << HexNumber(g.data2, 4) << ", " << HexNumber(g.data3, 4) << ", { ";
    for (std::size_t i = 0; i < 8; ++i) out << (i ? ", " : "") << HexNumber(g.data4[i], 2);
    out << " } };\n";
  }
  for (const auto& pcd : build.pcds) {
    if (pcd.declaration.type != PcdType::Pointer) continue;
    out << "\nGLOBAL_REMOVE_IF_UNREFERENCED CONST UINT8  _gPcd_FixedAtBuild_" << pcd.declaration.name << "["
        << pcd.bytes.size() << "] = { ";
    for (std::size_t i = 0; i < pcd.bytes.size(); ++i) out << (i ? ", " : "") << HexNumber(pcd.bytes[i], 2);
    out << " };\n";
  }
  return out.str();
}

}  // namespace quarn::autogen
