// Printing of GUIDs and statuses, and access widths.
#include "Efi.h"

#include <cstdio>
#include <stdexcept>

namespace quarn::model {

// Turns GUIDs, numbers and statuses into text, and supplies the value an unanswered read returns
// at a given width. The text buffers are larger than the longest output, such as 36 characters
// plus the terminator for a GUID, so nothing is cut off.
std::string ToString(const Guid& guid) {
  const EFI_GUID& g = guid.value;
  char text[40];
  std::snprintf(text, sizeof text, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X",
                g.Data1, g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3],
                g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  return text;
}

std::ostream& operator<<(std::ostream& out, const Guid& guid) { return out << ToString(guid); }

std::string Hex(std::uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
  return text;
}

// Sixteen fixed digits keep the error bit at the top in view: bit 63 with code 2 prints as
// 0x8000000000000002.
std::string StatusText(EFI_STATUS status) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%016llX", static_cast<unsigned long long>(status));
  return text;
}

std::uint64_t AllOnes(std::uint8_t width) {
  switch (width) {
    case 1:
      return 0xFF;
    case 2:
      return 0xFFFF;
    case 4:
      return 0xFFFFFFFF;
    case 8:
      return ~std::uint64_t{0};
    default:
      throw std::invalid_argument("access width " + std::to_string(width) +
                                  " is not 1, 2, 4 or 8 bytes");
  }
}

}  // namespace quarn::model
