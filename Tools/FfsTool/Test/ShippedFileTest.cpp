// The driver's firmware file and volume as the build ships them: the file's
// header and section headers byte by byte, and the volume's copy of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "FfsTool/Bytes.hpp"
#include "FfsTool/Fv.hpp"

namespace quarn::ffs {
namespace {

std::string Hex(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (const std::uint8_t byte : bytes) {
    text += text.empty() ? "" : " ";
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0x0F];
  }
  return text;
}

void Store24(std::span<std::uint8_t> bytes, std::size_t offset, std::size_t value) {
  for (std::size_t i = 0; i < 3; ++i) {
    bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
  }
}

constexpr std::size_t AlignUp4(std::size_t value) { return (value + 3) & ~std::size_t{3}; }

class ShippedFile : public ::testing::Test {
 protected:
  const Bytes image_ = ReadBinaryFile(QUARN_DRIVER_IMAGE_PATH, "driver image");
  const Bytes file_ = ReadBinaryFile(QUARN_DRIVER_FFS_PATH, "firmware file");
};

TEST_F(ShippedFile, OpensWithTheFileHeaderAndTheSectionHeadersUpToTheImage) {
  // Sizes that follow the image. The sections after the header: DXE_DEPEX
  // (4 + 2 bytes, padded to 8), PE32 (4 + the image, padded to 4),
  // USER_INTERFACE (4 + "QuarnRuxelInterface" and its terminator in UCS-2)
  // and VERSION (4 + build number 2 + "1.0" and its terminator in UCS-2).
  const std::size_t pe32Size = 4 + image_.size();
  const std::size_t fileSize = AlignUp4(24 + 8 + pe32Size) + (4 + 2 * 20) + (4 + 2 + 2 * 4);

  std::array<std::uint8_t, 36> expected = {
      // 0-15: the name, FILE_GUID C47A2A9C-D5DF-4CBC-BD07-A82557A4E03E
      // (its first three fields little-endian).
      0x9C, 0x2A, 0x7A, 0xC4, 0xDF, 0xD5, 0xBC, 0x4C, 0xBD, 0x07, 0xA8, 0x25, 0x57, 0xA4, 0xE0, 0x3E,
      // 16: header checksum, derived below.
      0x00,
      // 17: file checksum, the fixed 0xAA of a file without FFS_ATTRIB_CHECKSUM.
      0xAA,
      // 18: type EFI_FV_FILETYPE_DRIVER.
      0x07,
      // 19: attributes: none (byte alignment, no data checksum).
      0x00,
      // 20-22: file size, derived below.
      0x00, 0x00, 0x00,
      // 23: state: header construction, header valid, data valid.
      0x07,
      // 24-27: DXE_DEPEX section header, size 6, type 0x13.
      0x06, 0x00, 0x00, 0x13,
      // 28-29: its body, the expression TRUE END.
      0x06, 0x08,
      // 30-31: padding to the next 4-byte boundary.
      0x00, 0x00,
      // 32-35: PE32 section header, size derived below, type 0x10.
      0x00, 0x00, 0x00, 0x10,
  };
  Store24(expected, 20, fileSize);
  Store24(expected, 32, pe32Size);
  // The 24 header bytes sum to zero with the state and the file checksum
  // counted as zero.
  std::uint8_t sum = 0;
  for (std::size_t i = 0; i < 24; ++i) {
    if (i != 17 && i != 23) {
      sum = static_cast<std::uint8_t>(sum + expected[i]);
    }
  }
  expected[16] = static_cast<std::uint8_t>(0x100 - sum);
  // For a 9,216-byte image these are 0D, 5E 24 00 and 04 24 00.

  ASSERT_GE(file_.size(), expected.size());
  EXPECT_EQ(Hex(std::span(file_).first(expected.size())), Hex(expected));
  EXPECT_EQ(file_.size(), fileSize);
  EXPECT_TRUE(std::equal(image_.begin(), image_.end(), file_.begin() + expected.size())) << "the image follows";
}

TEST_F(ShippedFile, VolumeHoldsItWithTheStateStoredForErasePolarityOne) {
  const Bytes volume = ReadBinaryFile(QUARN_DRIVER_FV_PATH, "firmware volume");
  ASSERT_GE(volume.size(), kVolumeHeaderSize + file_.size());
  EXPECT_NE(LoadLe(volume, kVolumeAttributesOffset, 4) & fvb2::kErasePolarity, 0u);
  // The file right after the volume header, byte for byte, but for its
  // state bits programmed away from erased ones: 0x07 stored as 0xF8.
  Bytes placed = file_;
  placed[kFileStateOffset] = 0xF8;
  const auto copy = std::span(volume).subspan(kVolumeHeaderSize, file_.size());
  const auto difference = std::ranges::mismatch(copy, placed).in1;
  EXPECT_EQ(static_cast<std::size_t>(difference - copy.begin()), file_.size()) << "offset of the first difference";
}

}  // namespace
}  // namespace quarn::ffs
