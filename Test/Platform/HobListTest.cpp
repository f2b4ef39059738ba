// The HOB list builder writes the PI layout.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "HobList.h"

namespace quarn::model {
namespace {

// Builds HOB lists and checks their raw bytes: an 8-byte header, then the body, with each HOB
// padded to a multiple of 8. The add calls return the offset of the HOB they wrote, so the offset
// of the end HOB tells how much space the one before it took. HeaderAt copies the header out with
// memcpy instead of casting the byte pointer; the offset must leave a whole header inside the
// list.
EFI_HOB_GENERIC_HEADER HeaderAt(const HobList& hobs, std::size_t offset) {
  EFI_HOB_GENERIC_HEADER header;
  std::memcpy(&header, hobs.Bytes().data() + offset, sizeof header);
  return header;
}

TEST(HobListTest, GuidHobHasItsNameAtEightItsDataAtTwentyFourAndARoundedLength) {
  HobList hobs;
  const std::array<std::uint8_t, 5> data = {0x46, 0x00, 0x00, 0x80, 0x11};
  EXPECT_EQ(hobs.AddGuidHob(kGenericVariableGuid, data), 0u);
  // 24 + 5 = 29 bytes round up to 32, where the end HOB starts; its own 8 bytes make the total 40.
  EXPECT_EQ(hobs.AddEndHob(), 32u);

  const std::span<const std::uint8_t> bytes = hobs.Bytes();
  ASSERT_EQ(bytes.size(), 40u);
  EXPECT_EQ(HeaderAt(hobs, 0).HobType, EFI_HOB_TYPE_GUID_EXTENSION);
  EXPECT_EQ(HeaderAt(hobs, 0).HobLength, 32);  // 24 + 5, rounded up to 8
  EXPECT_EQ(HeaderAt(hobs, 0).Reserved, 0u);
  EFI_GUID name;
  std::memcpy(&name, bytes.data() + 8, sizeof name);
  EXPECT_EQ(Guid{name}, Guid{kGenericVariableGuid});
  EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + 24, bytes.begin() + 32),
            (std::vector<std::uint8_t>{0x46, 0x00, 0x00, 0x80, 0x11, 0, 0, 0}));
  EXPECT_EQ(HeaderAt(hobs, 32).HobType, EFI_HOB_TYPE_END_OF_HOB_LIST);
  EXPECT_EQ(HeaderAt(hobs, 32).HobLength, 8);

  // Code that walks the list casts its address to HOB structures, which need this alignment.
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(hobs.Data()) % 8, 0u);
  EXPECT_EQ(static_cast<const void*>(bytes.data()), hobs.Data());
}

struct RawCase {
  // Goes into the header as given, even when it is smaller than the header itself.
  std::uint16_t length;
  std::size_t bodySize;
  // The larger of the stated length and 8 + bodySize, rounded up to 8: length 4 with 9 body bytes
  // gives 17, so 24.
  std::size_t occupies;
};

class RawHobTest : public ::testing::TestWithParam<RawCase> {};

TEST_P(RawHobTest, KeepsTheGivenLengthAndTakesWhatItWrote) {
  const RawCase c = GetParam();
  HobList hobs;
  const std::vector<std::uint8_t> body(c.bodySize, 0x5A);
  hobs.AddRawHob(0x0003, c.length, body);
  EXPECT_EQ(hobs.AddEndHob(), c.occupies);
  EXPECT_EQ(HeaderAt(hobs, 0).HobType, 0x0003);
  EXPECT_EQ(HeaderAt(hobs, 0).HobLength, c.length);
  // Without a body, byte 8 is padding or already the next HOB.
  if (c.bodySize > 0) {
    EXPECT_EQ(hobs.Bytes()[8], 0x5A);
  }
}

INSTANTIATE_TEST_SUITE_P(Lengths, RawHobTest,
                         ::testing::Values(RawCase{0, 0, 8}, RawCase{4, 0, 8}, RawCase{4, 9, 24},
                                           RawCase{12, 0, 16}, RawCase{48, 2, 48}),
                         [](const auto& info) {
                           // Length 4 occurs twice, so the body size is needed to keep the names
                           // unique.
                           return "Length" + std::to_string(info.param.length) + "Body" +
                                  std::to_string(info.param.bodySize);
                         });

TEST(HobListTest, RefusesWhatDoesNotFitAndClearStartsOver) {
  // The end HOB leaves 24 of the 32 bytes, too few for a GUID HOB of 24 + 8; after Clear the same
  // HOB fits exactly.
  HobList hobs(32);
  hobs.AddEndHob();
  const std::vector<std::uint8_t> data(8);
  EXPECT_THROW(hobs.AddGuidHob(kGenericVariableGuid, data), std::length_error);
  // A refused add leaves the list as it was.
  EXPECT_EQ(hobs.Size(), 8u);
  void* start = hobs.Data();
  hobs.Clear();
  EXPECT_EQ(hobs.Size(), 0u);
  // Clear keeps the buffer, so a pointer to the list taken earlier stays good.
  EXPECT_EQ(hobs.Data(), start);
  EXPECT_EQ(hobs.AddGuidHob(kGenericVariableGuid, data), 0u);

  // Big enough for the data, so the refusal comes from the 16-bit HobLength, which cannot hold 24
  // + 0x10000.
  HobList large(128 * 1024);
  const std::vector<std::uint8_t> tooLong(0x10000);
  EXPECT_THROW(large.AddGuidHob(kGenericVariableGuid, tooLong), std::length_error);
}

}  // namespace
}  // namespace quarn::model
