// Building a firmware volume around one FFS2 file.
#include "FfsTool/Fv.hpp"

namespace quarn::ffs {

// Wraps one finished firmware file in a volume image: a header, filler up to the file's aligned
// offset, the file, and filler to the end of the last block. BuildVolume appends the header fields
// in stored order, so their sequence is the layout. The polarity argument drives the attribute
// word, the filler byte and the stored state byte, and these three must agree.
std::uint32_t VolumeAttributes(ErasePolarity polarity) {
  // Readable and writable, lockable, memory mapped, 16-byte aligned base.
  std::uint32_t attributes = fvb2::kReadDisabledCap | fvb2::kReadEnabledCap | fvb2::kReadStatus |
                             fvb2::kWriteDisabledCap | fvb2::kWriteEnabledCap | fvb2::kWriteStatus |
                             fvb2::kLockCap | fvb2::kLockStatus | fvb2::kStickyWrite | fvb2::kMemoryMapped |
                             fvb2::kReadLockCap | fvb2::kReadLockStatus | fvb2::kWriteLockCap |
                             fvb2::kWriteLockStatus | fvb2::kAlignment16;
  if (polarity == ErasePolarity::One) {
    attributes |= fvb2::kErasePolarity;
  }
  return attributes;
}

Bytes BuildVolume(std::span<const std::uint8_t> file, ErasePolarity polarity) {
  // The length test comes first because the size field lies inside the header. Truncated data and
  // trailing bytes both fail the comparison.
  if (file.size() < kFileHeaderSize || LoadLe(file, kFileSizeOffset, 3) != file.size()) {
    throw FfsError("the data given for the volume is not one complete firmware file");
  }
  const std::uint8_t erased = ErasedByte(polarity);
  const std::size_t fileOffset = (kVolumeHeaderSize + kFileAlignmentInVolume - 1) & ~(kFileAlignmentInVolume - 1);
  const std::size_t blocks = (fileOffset + file.size() + kVolumeBlockSize - 1) / kVolumeBlockSize;

  Bytes volume(16, 0);  // zero vector
  AppendBytes(volume, kFirmwareFileSystem2Guid.StorageBytes());
  AppendLe(volume, blocks * kVolumeBlockSize, 8);
  AppendLe(volume, kVolumeSignature, 4);
  AppendLe(volume, VolumeAttributes(polarity), 4);
  AppendLe(volume, kVolumeHeaderSize, 2);
  AppendLe(volume, 0, 2);  // checksum, filled in below
  AppendLe(volume, 0, 2);  // no extended header
  volume.push_back(0);     // reserved
  volume.push_back(kVolumeRevision);
  AppendLe(volume, blocks, 4);
  AppendLe(volume, kVolumeBlockSize, 4);
  AppendLe(volume, 0, 8);  // block map terminator
  const std::span<std::uint8_t> header(volume.data(), kVolumeHeaderSize);
  // The sum is taken while the checksum field is still zero, so its negation brings the header's
  // 16-bit sum to zero. A sum of 0 gives 0x10000, which the cast turns into 0.
  StoreLe(header, kVolumeChecksumOffset, static_cast<std::uint16_t>(0x10000 - Sum16(header)), 2);

  volume.resize(fileOffset, erased);
  AppendBytes(volume, file);
  std::uint8_t& state = volume[fileOffset + kFileStateOffset];
  // Only the volume's copy of the state byte changes; the caller's file keeps its own.
  state = StoredState(state, polarity);
  volume.resize(blocks * kVolumeBlockSize, erased);
  return volume;
}

}  // namespace quarn::ffs
