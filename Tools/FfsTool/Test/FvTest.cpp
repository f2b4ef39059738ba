// The one-file firmware volume: header fields, block map, header checksum,
// file placement with its state stored for the volume, and the erased fill,
// for both erase polarities.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "FfsTool/Fv.hpp"
#include "TestSupport.hpp"

namespace quarn::ffs {
namespace {

// Stand-in for an FFS file: all the volume reads of it is the 24-bit size.
Bytes FakeFile(std::size_t size) {
  // The size goes in after the pattern because its three bytes lie inside the file and would
  // otherwise hold pattern data. For 200 bytes they become C8 00 00. The size has to reach past
  // that field and stay below 2^24.
  Bytes file = test::PatternBytes(size);
  StoreLe(file, kFileSizeOffset, size, 3);
  return file;
}

// Runs each of its tests once per polarity, with the values supplied by the instantiation below.
class VolumeTest : public ::testing::TestWithParam<ErasePolarity> {
 protected:
  ErasePolarity Polarity() const { return GetParam(); }
};

TEST_P(VolumeTest, HeaderDescribesAnFfs2VolumeOfWholeBlocks) {
  const Bytes volume = BuildVolume(FakeFile(200), Polarity());
  // An assertion that stops the test, since the reads below use fixed offsets that a shorter
  // volume would not have. The 200-byte file and the 72-byte header take 272 bytes, so one block
  // is enough.
  ASSERT_EQ(volume.size(), kVolumeBlockSize);
  EXPECT_TRUE(std::all_of(volume.begin(), volume.begin() + 16, [](std::uint8_t b) { return b == 0; }));
  const auto fileSystem = kFirmwareFileSystem2Guid.StorageBytes();
  EXPECT_TRUE(std::equal(fileSystem.begin(), fileSystem.end(),
                         volume.begin() + kVolumeFileSystemGuidOffset));
  EXPECT_EQ(LoadLe(volume, kVolumeLengthOffset, 8), volume.size());
  EXPECT_EQ(std::string(volume.begin() + kVolumeSignatureOffset, volume.begin() + kVolumeSignatureOffset + 4),
            "_FVH");
  // 56 fixed bytes and two 8-byte block map entries, the run and its terminator.
  EXPECT_EQ(LoadLe(volume, kVolumeHeaderLengthOffset, 2), 72u);
  EXPECT_EQ(LoadLe(volume, kVolumeExtHeaderOffsetOffset, 2), 0u);
  EXPECT_EQ(volume[kVolumeRevisionOffset - 1], 0) << "reserved byte";
  EXPECT_EQ(volume[kVolumeRevisionOffset], 2);
  // One run of 4 KiB blocks, then the (0, 0) terminator.
  EXPECT_EQ(LoadLe(volume, kVolumeBlockMapOffset, 4), 1u);
  // The literal pins the block size itself, which a comparison with kVolumeBlockSize would not.
  EXPECT_EQ(LoadLe(volume, kVolumeBlockMapOffset + 4, 4), 4096u);
  EXPECT_EQ(LoadLe(volume, kVolumeBlockMapOffset + 8, 8), 0u);
}

TEST_P(VolumeTest, AttributesCarryThePolarityAndTheAccessBits) {
  const Bytes volume = BuildVolume(FakeFile(64), Polarity());
  const auto attributes = static_cast<std::uint32_t>(LoadLe(volume, kVolumeAttributesOffset, 4));
  // This shows only that the volume stores what VolumeAttributes returns; the checks after it look
  // at the bits themselves.
  EXPECT_EQ(attributes, VolumeAttributes(Polarity()));
  EXPECT_EQ((attributes & fvb2::kErasePolarity) != 0, Polarity() == ErasePolarity::One);
  const std::uint32_t required = fvb2::kMemoryMapped | fvb2::kReadEnabledCap | fvb2::kReadStatus |
                                 fvb2::kWriteEnabledCap | fvb2::kWriteStatus;
  EXPECT_EQ(attributes & required, required);
  // Alignment is a field of several bits rather than a flag, so it is masked out whole and
  // compared by value.
  EXPECT_EQ(attributes & fvb2::kAlignmentMask, fvb2::kAlignment16);
}

TEST_P(VolumeTest, HeaderChecksumMakesTheSixteenBitSumZero) {
  // A 5000-byte file needs a second block, so the length and block count change and the checksum
  // has to follow them.
  for (const std::size_t size : {24u, 1000u, 5000u}) {
    const Bytes volume = BuildVolume(FakeFile(size), Polarity());
    EXPECT_EQ(Sum16(std::span(volume).first(kVolumeHeaderSize)), 0) << "file of " << size << " bytes";
    // A header left entirely zero would also sum to zero; a nonzero field shows that a checksum
    // was really stored.
    EXPECT_NE(LoadLe(volume, kVolumeChecksumOffset, 2), 0u);
  }
}

TEST_P(VolumeTest, TheRestAfterTheFileIsErased) {
  const Bytes file = FakeFile(1234);
  const Bytes volume = BuildVolume(file, Polarity());
  const std::size_t offset = kVolumeHeaderSize;
  // Written out here so that the expectation does not depend on ErasedByte being right.
  const std::uint8_t erased = Polarity() == ErasePolarity::One ? 0xFF : 0x00;
  // The file ends at 72 + 1234 = 1306, which leaves 2790 of the 4096 bytes to check.
  const auto rest = std::span(volume).subspan(offset + file.size());
  EXPECT_EQ(static_cast<std::size_t>(std::ranges::count(rest, erased)), rest.size());
  EXPECT_EQ(volume.size(), kVolumeBlockSize);
}

INSTANTIATE_TEST_SUITE_P(Polarities, VolumeTest, ::testing::Values(ErasePolarity::Zero, ErasePolarity::One),
                         [](const auto& info) { return info.param == ErasePolarity::One ? "One" : "Zero"; });

struct PlacementCase {
  ErasePolarity polarity;
  std::uint8_t storedState;
  // The casts matter: a std::uint8_t would be streamed as a character, and a scoped enum has no
  // stream output of its own.
  friend void PrintTo(const PlacementCase& c, std::ostream* os) {
    *os << "polarity " << static_cast<int>(c.polarity) << ", stored state " << static_cast<int>(c.storedState);
  }
};

class VolumeFilePlacement : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(VolumeFilePlacement, HoldsTheFileWithItsStateStoredForThePolarity) {
  const Bytes image = test::PatternBytes(301);
  // A real driver file is needed here, because FakeFile sets no meaningful state or checksums. The
  // two depex bytes are TRUE and END.
  const Bytes file = BuildDriverFile({package::Guid{}, {0x06, 0x08}, image, "T", "1"});
  ASSERT_EQ(file[kFileStateOffset], 0x07) << "the file on its own";
  const Bytes volume = BuildVolume(file, GetParam().polarity);

  // Right after the header, which keeps it 8-byte aligned.
  ASSERT_EQ(kVolumeHeaderSize % 8, 0u);
  const Bytes copy(volume.begin() + kVolumeHeaderSize, volume.begin() + kVolumeHeaderSize + file.size());
  EXPECT_EQ(copy[kFileStateOffset], GetParam().storedState);
  // Against the erased value, exactly the three state bits are programmed.
  EXPECT_EQ(copy[kFileStateOffset] ^ ErasedByte(GetParam().polarity), 0x07);
  Bytes expected = file;
  expected[kFileStateOffset] = GetParam().storedState;
  EXPECT_EQ(copy, expected) << "every byte but the state as in the file";

  // The header checksum counts the state and the file checksum as zero, so
  // the file's checksum still holds for the stored state.
  Bytes header(copy.begin(), copy.begin() + kFileHeaderSize);
  header[kFileStateOffset] = 0;
  header[kFileDataChecksumOffset] = 0;
  EXPECT_EQ(Sum8(header), 0);
}

// Both stored values differ from the erased byte by the same bits: 0x07 ^ 0x00 and 0xF8 ^ 0xFF are
// each 0x07.
INSTANTIATE_TEST_SUITE_P(Polarities, VolumeFilePlacement,
                         ::testing::Values(PlacementCase{ErasePolarity::Zero, 0x07},
                                           PlacementCase{ErasePolarity::One, 0xF8}),
                         [](const auto& info) { return info.param.polarity == ErasePolarity::One ? "One" : "Zero"; });

struct BlockCase {
  std::size_t fileSize;
  std::uint32_t blocks;
  friend void PrintTo(const BlockCase& c, std::ostream* os) { *os << c.fileSize << "-byte file, " << c.blocks << " blocks"; }
};

class VolumeBlocks : public ::testing::TestWithParam<BlockCase> {};

TEST_P(VolumeBlocks, AreJustEnoughForHeaderAndFile) {
  const Bytes volume = BuildVolume(FakeFile(GetParam().fileSize), ErasePolarity::One);
  EXPECT_EQ(LoadLe(volume, kVolumeBlockMapOffset, 4), GetParam().blocks);
  EXPECT_EQ(volume.size(), GetParam().blocks * kVolumeBlockSize);
  EXPECT_EQ(LoadLe(volume, kVolumeLengthOffset, 8), volume.size());
}

// The sizes sit on the block edges: 4024 + 72 fills one block exactly, and one byte more needs a
// second. A file of 3 * 4096 bytes fills three blocks by itself, so the header pushes it into a
// fourth. Test names come from the sizes, so no size may appear twice.
INSTANTIATE_TEST_SUITE_P(Sizes, VolumeBlocks,
                         ::testing::Values(BlockCase{24, 1}, BlockCase{4096 - 72, 1}, BlockCase{4096 - 71, 2},
                                           BlockCase{3 * 4096 - 72, 3}, BlockCase{3 * 4096, 4}),
                         [](const auto& info) { return "File" + std::to_string(info.param.fileSize); });

TEST(Volume, RejectsDataThatIsNotOneWholeFile) {
  // Ten bytes cannot hold the 24-byte file header, so there is no size field to read.
  EXPECT_THROW(BuildVolume(Bytes(10, 0), ErasePolarity::One), FfsError);
  Bytes file = FakeFile(100);
  // The header now claims 99 bytes while 100 are passed, which leaves one byte that belongs to no
  // file.
  StoreLe(file, kFileSizeOffset, 99, 3);
  EXPECT_THROW(BuildVolume(file, ErasePolarity::One), FfsError);
}

}  // namespace
}  // namespace quarn::ffs
