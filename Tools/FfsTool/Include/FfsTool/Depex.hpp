// DXE dependency expressions: the postfix opcode stream of a DXE_DEPEX
// section, compiled from the text of an .inf's [Depex] section.
#pragma once

#include <cstdint>
#include <string_view>

#include "FfsTool/Bytes.hpp"
#include "FfsTool/ModuleFiles.hpp"

namespace quarn::ffs {

enum class DepexOpcode : std::uint8_t {
  Push = 0x02,  // followed by the 16-byte protocol GUID
  And = 0x03,
  True = 0x06,
  End = 0x08,
};

// Supported expressions: TRUE, or one or more protocol GUID names joined by
// AND, each resolved through `protocols`. Anything else (OR, NOT, BEFORE,
// AFTER, SOR, FALSE, parentheses, unknown names) is rejected with an
// FfsError that names the expression and the offending word.
Bytes CompileDxeDepex(std::string_view expression, const ProtocolGuids& protocols);

}  // namespace quarn::ffs
