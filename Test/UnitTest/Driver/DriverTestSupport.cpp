/*
 * Recognises the access that starts serial console set-up.
 */
#include "DriverTestSupport.h"

namespace quarn::test {

// Other values written to 0xCF8 do not match.
bool IsSerialConsoleStart(const model::Access& access) {
  return access == model::PortWrite(0xCF8, 4, 0x8000F910);
}

}  // namespace quarn::test
