// GUIDs in the byte order firmware storage uses: Data1, Data2 and Data3
// little-endian, then the eight Data4 bytes as written.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace quarn::ffs {

struct Guid {
  std::array<std::uint8_t, 16> bytes{};

  // Registry form, upper case: XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX.
  std::string ToString() const;
  bool operator==(const Guid&) const = default;
};

// The registry form an .inf uses for FILE_GUID (either case of hex digit).
// Throws FfsError naming the text and what is wrong with it.
Guid ParseGuidText(std::string_view text);
// The C initializer form a .dec uses:
// { 0x12345678, 0x1234, 0x1234, { 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0 } }
Guid ParseGuidInitializer(std::string_view text);

}  // namespace quarn::ffs
