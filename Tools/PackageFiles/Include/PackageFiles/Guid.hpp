// GUIDs as package files write them: the registry form of an .inf's
// FILE_GUID and the C initializer form of a .dec's declarations.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace quarn::package {

// The EFI_GUID layout: Data1, Data2, Data3 and eight Data4 bytes.
struct Guid {
  std::uint32_t data1 = 0;
  std::uint16_t data2 = 0;
  std::uint16_t data3 = 0;
  std::array<std::uint8_t, 8> data4{};

  // The 16 bytes as firmware stores them: Data1, Data2 and Data3
  // little-endian, then the Data4 bytes as written.
  std::array<std::uint8_t, 16> StorageBytes() const;
  // Registry form, upper case: XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX.
  std::string ToString() const;
  bool operator==(const Guid&) const = default;
};

// The registry form (either case of hex digit). Throws InputError naming the
// text and what is wrong with it.
Guid ParseGuidText(std::string_view text);
// The C initializer form:
// { 0x12345678, 0x1234, 0x1234, { 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0 } }
// Every number is written in hex with a 0x prefix and fits its field.
Guid ParseGuidInitializer(std::string_view text);

}  // namespace quarn::package
