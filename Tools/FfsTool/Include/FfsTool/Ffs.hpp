// Firmware file system (FFS2) files: the 24-byte file header and the
// sections of a DXE driver file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "FfsTool/Bytes.hpp"
#include "PackageFiles/Guid.hpp"

namespace quarn::ffs {

enum class SectionType : std::uint8_t {
  Pe32 = 0x10,
  DxeDepex = 0x13,
  Version = 0x14,
  UserInterface = 0x15,
};

inline constexpr std::uint8_t kFileTypeDriver = 0x07;
inline constexpr std::size_t kFileHeaderSize = 24;
inline constexpr std::size_t kSectionHeaderSize = 4;
inline constexpr std::size_t kSectionAlignment = 4;
// Largest size a 24-bit size field holds.
inline constexpr std::size_t kMaxSize24 = 0xFFFFFF;

// File header layout.
inline constexpr std::size_t kFileNameOffset = 0;
inline constexpr std::size_t kFileHeaderChecksumOffset = 16;
inline constexpr std::size_t kFileDataChecksumOffset = 17;
inline constexpr std::size_t kFileTypeOffset = 18;
inline constexpr std::size_t kFileAttributesOffset = 19;
inline constexpr std::size_t kFileSizeOffset = 20;
inline constexpr std::size_t kFileStateOffset = 23;

// With FFS_ATTRIB_CHECKSUM clear the data checksum holds this fixed value.
inline constexpr std::uint8_t kFixedFileChecksum = 0xAA;
// State of a complete file: EFI_FILE_HEADER_CONSTRUCTION,
// EFI_FILE_HEADER_VALID and EFI_FILE_DATA_VALID. A file on its own (.ffs)
// carries these bits as they are; the volume a file is placed into stores
// them for its erase polarity (see Fv.hpp).
inline constexpr std::uint8_t kFileStateHeaderConstruction = 0x01;
inline constexpr std::uint8_t kFileStateHeaderValid = 0x02;
inline constexpr std::uint8_t kFileStateDataValid = 0x04;
inline constexpr std::uint8_t kFileStateComplete =
    kFileStateHeaderConstruction | kFileStateHeaderValid | kFileStateDataValid;

// A section: 24-bit size (header included), type, then the body.
Bytes BuildSection(SectionType type, std::span<const std::uint8_t> body);

// ASCII text as UCS-2 with a terminating zero character. Throws FfsError
// naming `what` if the text holds anything but printable ASCII.
Bytes EncodeUcs2(std::string_view text, std::string_view what);

struct DriverFile {
  package::Guid name;
  Bytes depex;                              // compiled dependency expression
  std::span<const std::uint8_t> image;      // the PE32+ image
  std::string userInterfaceName;
  std::string versionString;
  std::uint16_t buildNumber = 0;
};

// The whole FFS file of type DRIVER: header, then the DXE_DEPEX, PE32,
// USER_INTERFACE and VERSION sections, each starting 4-byte aligned, with
// the state of a complete file. It fits a volume of either erase polarity.
Bytes BuildDriverFile(const DriverFile& file);

}  // namespace quarn::ffs
