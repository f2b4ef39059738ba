// The walk over the HOB list for the level HOB: which HOBs it passes over,
// where it stops, and what a malformed list does to it.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <vector>

#include "LevelImage.h"

namespace quarn::test {
namespace {

using model::Access;
using model::HobList;

constexpr EFI_GUID kOtherHobGuid = {0x0C8E6F31, 0x2D5A, 0x4E47, {0x8B, 0x90, 0x14, 0x6A, 0xD2, 0x3F, 0x75, 0xE8}};
constexpr EFI_GUID kNearLevelHobGuid = {0x59D1C24F, 0x50F1, 0x401A, {0xB1, 0x01, 0xF3, 0x3E, 0x0D, 0xAE, 0xD4, 0x42}};
constexpr std::uint16_t kHandoffHobType = 0x0001;
constexpr std::uint16_t kResourceHobType = 0x0003;
constexpr std::uint32_t kHobMask = 0x0D0D0D0D;

// The bytes that follow a GUID-extension header: a Name, then the level
// data. Placed in a HOB of another type, or one whose HobLength is too
// short, they must not count.
std::vector<std::uint8_t> LevelHobBody(std::uint32_t mask) {
  std::vector<std::uint8_t> body(sizeof(EFI_GUID));
  std::memcpy(body.data(), &model::kGenericVariableGuid, sizeof(EFI_GUID));
  const auto data = LevelHobData(mask);
  body.insert(body.end(), data.begin(), data.end());
  return body;
}

void AddOtherGuidHob(HobList& hobs) {
  const std::array<std::uint8_t, 12> data = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  hobs.AddGuidHob(kOtherHobGuid, data);
}

// The constructor runs on a thread of its own: a walk that never ends cannot
// be stopped from outside, so past a bound far beyond any real walk the
// suite says so and exits rather than hang.
EFI_STATUS ConstructOrReportHang(LevelImage& image, const char* what) {
  auto construction = std::async(std::launch::async, [&image] { return image.Construct(); });
  if (construction.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
    std::fprintf(stderr, "%s: the HOB walk did not end\n", what);
    std::_Exit(EXIT_FAILURE);
  }
  return construction.get();
}

// An ordinary GUID HOB, a HOB whose HobLength is `length`, then the level
// HOB.
std::function<void(HobList&)> LevelHobBehindHobOfLength(std::uint16_t length) {
  return [length](HobList& hobs) {
    AddOtherGuidHob(hobs);
    hobs.AddRawHob(kResourceHobType, length);
    AddLevelHob(hobs, kHobMask);
  };
}

struct WalkCase {
  const char* name;
  // Builds the list between the preset's cleared list and its end HOB.
  std::function<void(HobList&)> build;
  bool closeList;
  // The mask the walk finds, or nullopt when it finds none (CMOS then
  // gives the mask).
  std::optional<std::uint32_t> found;
};

const std::vector<WalkCase>& WellFormedCases() {
  static const std::vector<WalkCase> cases = {
      {"LevelHobPastHobsOfOtherTypesAndNames",
       [](HobList& hobs) {
         hobs.AddRawHob(kHandoffHobType, 56);
         AddOtherGuidHob(hobs);
         hobs.AddRawHob(kResourceHobType, 48);
         AddLevelHob(hobs, kHobMask);
       },
       true, kHobMask},
      {"FirstOfTwoLevelHobsEndsTheWalk",
       [](HobList& hobs) {
         AddLevelHob(hobs, kHobMask);
         AddLevelHob(hobs, 0x0E0E0E0E);
       },
       true, kHobMask},
      {"LevelHobAfterTheEndIsNotReached",
       [](HobList& hobs) {
         AddOtherGuidHob(hobs);
         hobs.AddEndHob();
         AddLevelHob(hobs, kHobMask);
       },
       true, std::nullopt},
      {"LevelNameInAHobOfAnotherTypeDoesNotCount",
       [](HobList& hobs) { hobs.AddRawHob(kResourceHobType, 40, LevelHobBody(kHobMask)); }, true, std::nullopt},
      {"NameDifferingInItsLastByteDoesNotCount",
       [](HobList& hobs) { hobs.AddGuidHob(kNearLevelHobGuid, LevelHobData(kHobMask)); }, true, std::nullopt},
      // A HOB exactly as long as the generic header is well formed.
      {"HobOfHeaderLengthIsPassedOver", LevelHobBehindHobOfLength(8), true, kHobMask},
  };
  return cases;
}

const std::vector<WalkCase>& MalformedCases() {
  static const std::vector<WalkCase> cases = {
      // A HobLength below the header cannot lead to the next HOB: the walk
      // ends there, and the level HOB behind it is not reached.
      {"HobLengthZeroEndsTheWalk", LevelHobBehindHobOfLength(0), true, std::nullopt},
      {"HobLengthFourEndsTheWalk", LevelHobBehindHobOfLength(4), true, std::nullopt},
      {"HobLengthSevenEndsTheWalk", LevelHobBehindHobOfLength(7), true, std::nullopt},
      {"LevelHobWithHobLengthZeroGivesNoMask",
       [](HobList& hobs) {
         AddOtherGuidHob(hobs);
         hobs.AddRawHob(HobList::kGuidExtension, 0, LevelHobBody(kHobMask));
       },
       true, std::nullopt},
      // No end HOB at all: the zero bytes past the last HOB read as a HOB of
      // length 0.
      {"UnclosedListEndsAtTheZeroesBehindIt", [](HobList& hobs) { AddOtherGuidHob(hobs); }, false, std::nullopt},
  };
  return cases;
}

// Constructs `image`, whose CMOS holds kCmosBytes, and checks that the walk
// found `found`, or nothing and CMOS gave the mask.
void ExpectWalkResult(LevelImage& image, const char* name, std::optional<std::uint32_t> found) {
  EXPECT_EQ(ConstructOrReportHang(image, name), EFI_SUCCESS);
  EXPECT_TRUE(image.Settled());
  EXPECT_EQ(image.Level(), found.value_or(kCmosMask));
  EXPECT_EQ(image.CmosTrace(), found ? std::vector<Access>{} : CmosLevelReads(kCmosBytes));
}

// Runs each case on a fresh image with CMOS holding kCmosBytes.
void RunWalkCases(const std::vector<WalkCase>& cases) {
  for (const WalkCase& c : cases) {
    SCOPED_TRACE(c.name);
    LevelImage image;
    image.SetCmosLevel(kCmosBytes);
    HobList& hobs = image.FreshHobList();
    c.build(hobs);
    if (c.closeList) {
      hobs.AddEndHob();
    }
    ExpectWalkResult(image, c.name, c.found);
  }
}

TEST(HobWalkTest, PassesOverOtherHobsAndStopsAtTheFirstLevelHobOrTheEnd) { RunWalkCases(WellFormedCases()); }

TEST(HobWalkTest, HobTooShortForItsHeaderEndsTheWalkWithoutAMask) { RunWalkCases(MalformedCases()); }

// A list in memory of its own, exactly as long as the list, so that
// AddressSanitizer reports any read past it: a level-named GUID HOB whose
// HobLength is `hobLength`, its data the bytes of kHobMask as far as that
// length goes, then the end HOB where that length leads.
std::unique_ptr<std::uint8_t[]> LevelHobAtTheEndOfTheList(std::uint16_t hobLength) {
  constexpr std::size_t kEndHobSize = sizeof(EFI_HOB_GENERIC_HEADER);
  auto list = std::make_unique<std::uint8_t[]>(hobLength + kEndHobSize);
  const EFI_HOB_GENERIC_HEADER header = {HobList::kGuidExtension, hobLength, 0};
  std::memcpy(list.get(), &header, sizeof header);
  std::memcpy(list.get() + sizeof header, &model::kGenericVariableGuid, sizeof(EFI_GUID));
  const auto data = LevelHobData(kHobMask);
  std::memcpy(list.get() + sizeof(EFI_HOB_GUID_TYPE), data.data(), hobLength - sizeof(EFI_HOB_GUID_TYPE));
  const EFI_HOB_GENERIC_HEADER end = {HobList::kEndOfList, kEndHobSize, 0};
  std::memcpy(list.get() + hobLength, &end, sizeof end);
  return list;
}

// The mask is data bytes 0-3: a level HOB whose HobLength stops short of
// them holds none and is passed over, and nothing past the end HOB is read.
// HobLength 27 leaves the end HOB unaligned.
TEST(HobWalkTest, LevelHobShorterThanItsMaskIsPassedOver) {
  struct Case {
    const char* name;
    std::uint16_t hobLength;
    std::optional<std::uint32_t> found;
  };
  for (const Case& c : {Case{"HobLength24NoData", 24, std::nullopt},
                        Case{"HobLength27ThreeDataBytes", 27, std::nullopt},
                        Case{"HobLength28TheWholeMask", 28, kHobMask}}) {
    SCOPED_TRACE(c.name);
    LevelImage image;
    image.SetCmosLevel(kCmosBytes);
    const auto list = LevelHobAtTheEndOfTheList(c.hobLength);
    image.Firmware().ClearConfigurationTable();
    image.Firmware().AddConfigurationTable(model::kHobListGuid, list.get());
    ExpectWalkResult(image, c.name, c.found);
  }
}

}  // namespace
}  // namespace quarn::test
