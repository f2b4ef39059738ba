#include "DriverTestSupport.h"

namespace quarn::test {

bool IsPortAccess(const model::Access& access, std::uint16_t first, std::uint16_t last) {
  return (access.kind == model::AccessKind::IoRead || access.kind == model::AccessKind::IoWrite) &&
         access.address >= first && access.address <= last;
}

bool IsSerialConsoleStart(const model::Access& access) {
  return access == model::PortWrite(0xCF8, 4, 0x8000F910);
}

}  // namespace quarn::test
