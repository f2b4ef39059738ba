// A firmware volume holding one FFS2 file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "FfsTool/Bytes.hpp"
#include "FfsTool/Ffs.hpp"
#include "PackageFiles/Guid.hpp"

namespace quarn::ffs {

// The value of an erased bit of the volume. Header state bits are set by
// programming them away from the erased value, so in a polarity One volume
// the stored state byte is the inverse of the file's state bits.
enum class ErasePolarity : std::uint8_t { Zero = 0, One = 1 };

constexpr std::uint8_t ErasedByte(ErasePolarity polarity) {
  return polarity == ErasePolarity::One ? 0xFF : 0x00;
}

constexpr std::uint8_t StoredState(std::uint8_t state, ErasePolarity polarity) {
  return polarity == ErasePolarity::One ? static_cast<std::uint8_t>(~state) : state;
}

// EFI_FIRMWARE_FILE_SYSTEM2_GUID.
inline constexpr package::Guid kFirmwareFileSystem2Guid{
    0x8C8CE578, 0x8A3D, 0x4F1C, {0x99, 0x35, 0x89, 0x61, 0x85, 0xC3, 0x2D, 0xD3}};
inline constexpr std::uint32_t kVolumeSignature = 0x4856465F;  // "_FVH"
inline constexpr std::uint8_t kVolumeRevision = 2;
inline constexpr std::size_t kVolumeBlockSize = 4096;
inline constexpr std::size_t kFileAlignmentInVolume = 8;

// Header layout: 56 fixed bytes, one block-map entry and its terminator.
inline constexpr std::size_t kVolumeFileSystemGuidOffset = 16;
inline constexpr std::size_t kVolumeLengthOffset = 32;
inline constexpr std::size_t kVolumeSignatureOffset = 40;
inline constexpr std::size_t kVolumeAttributesOffset = 44;
inline constexpr std::size_t kVolumeHeaderLengthOffset = 48;
inline constexpr std::size_t kVolumeChecksumOffset = 50;
inline constexpr std::size_t kVolumeExtHeaderOffsetOffset = 52;
inline constexpr std::size_t kVolumeRevisionOffset = 55;
inline constexpr std::size_t kVolumeBlockMapOffset = 56;
inline constexpr std::size_t kVolumeHeaderSize = kVolumeBlockMapOffset + 2 * 8;

// EFI_FVB2 attribute bits.
namespace fvb2 {
inline constexpr std::uint32_t kReadDisabledCap = 0x00000001;
inline constexpr std::uint32_t kReadEnabledCap = 0x00000002;
inline constexpr std::uint32_t kReadStatus = 0x00000004;
inline constexpr std::uint32_t kWriteDisabledCap = 0x00000008;
inline constexpr std::uint32_t kWriteEnabledCap = 0x00000010;
inline constexpr std::uint32_t kWriteStatus = 0x00000020;
inline constexpr std::uint32_t kLockCap = 0x00000040;
inline constexpr std::uint32_t kLockStatus = 0x00000080;
inline constexpr std::uint32_t kStickyWrite = 0x00000200;
inline constexpr std::uint32_t kMemoryMapped = 0x00000400;
inline constexpr std::uint32_t kErasePolarity = 0x00000800;
inline constexpr std::uint32_t kReadLockCap = 0x00001000;
inline constexpr std::uint32_t kReadLockStatus = 0x00002000;
inline constexpr std::uint32_t kWriteLockCap = 0x00004000;
inline constexpr std::uint32_t kWriteLockStatus = 0x00008000;
inline constexpr std::uint32_t kAlignmentMask = 0x001F0000;
inline constexpr std::uint32_t kAlignment16 = 0x00040000;
}  // namespace fvb2

// The attributes written for a volume of the given erase polarity.
std::uint32_t VolumeAttributes(ErasePolarity polarity);

// The volume: header, `file` 8-byte aligned right after it, and the rest
// of the whole 4 KiB blocks filled with the erased value. `file` is a
// complete FFS file as it stands alone (BuildDriverFile's output); its copy
// in the volume differs from it only in the state byte, stored for the
// volume's polarity. The file's header checksum counts the state as zero,
// so it holds for the copy too.
Bytes BuildVolume(std::span<const std::uint8_t> file, ErasePolarity polarity);

}  // namespace quarn::ffs
