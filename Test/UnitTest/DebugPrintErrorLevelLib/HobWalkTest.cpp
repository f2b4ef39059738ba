// The walk over the HOB list for the level HOB: which HOBs it passes over,
// where it stops, and what a malformed list does to it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <initializer_list>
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

// A HOB list laid out by hand in memory of its own, exactly as long as the
// list, so that AddressSanitizer reports any read past it. Each HOB goes at
// the offset given, odd ones included, which the model's list builder never
// produces (it keeps every HOB 8-byte aligned); a later HOB may overlay the
// bytes of an earlier one.
class HandLaidList {
 public:
  // A header with this type and HobLength at `offset`.
  HandLaidList& Header(std::size_t offset, std::uint16_t type, std::uint16_t length) {
    const EFI_HOB_GENERIC_HEADER header = {type, length, 0};
    Put(offset, &header, sizeof header);
    return *this;
  }

  // A level-named GUID HOB whose HobLength is `length` at `offset`: its
  // data the bytes of kHobMask and four more, as far as that length goes.
  HandLaidList& LevelHob(std::size_t offset, std::uint16_t length) {
    Header(offset, HobList::kGuidExtension, length);
    Put(offset + sizeof(EFI_HOB_GENERIC_HEADER), &model::kGenericVariableGuid, sizeof(EFI_GUID));
    const auto data = LevelHobData(kHobMask);
    Put(offset + sizeof(EFI_HOB_GUID_TYPE), data.data(),
        std::min<std::size_t>(data.size(), length - sizeof(EFI_HOB_GUID_TYPE)));
    return *this;
  }

  HandLaidList& End(std::size_t offset) {
    return Header(offset, HobList::kEndOfList, sizeof(EFI_HOB_GENERIC_HEADER));
  }

  // Copies the bytes into memory of their own, which becomes the image's
  // HOB list, and keeps that memory until this list goes.
  void InstallIn(LevelImage& image) {
    memory_ = std::make_unique<std::uint8_t[]>(bytes_.size());
    std::memcpy(memory_.get(), bytes_.data(), bytes_.size());
    image.Firmware().ClearConfigurationTable();
    image.Firmware().AddConfigurationTable(model::kHobListGuid, memory_.get());
  }

 private:
  void Put(std::size_t offset, const void* bytes, std::size_t size) {
    if (bytes_.size() < offset + size) {
      bytes_.resize(offset + size);
    }
    std::memcpy(bytes_.data() + offset, bytes, size);
  }

  std::vector<std::uint8_t> bytes_;
  std::unique_ptr<std::uint8_t[]> memory_;
};

struct HandLaidCase {
  const char* name;
  std::function<void(HandLaidList&)> lay;
  std::optional<std::uint32_t> found;
};

void RunHandLaidCases(std::initializer_list<HandLaidCase> cases) {
  for (const HandLaidCase& c : cases) {
    SCOPED_TRACE(c.name);
    LevelImage image;
    image.SetCmosLevel(kCmosBytes);
    HandLaidList list;
    c.lay(list);
    list.InstallIn(image);
    ExpectWalkResult(image, c.name, c.found);
  }
}

// The mask is data bytes 0-3: a level HOB whose HobLength stops short of
// them holds none and is passed over, and nothing past the end HOB is read.
// HobLength 27 leaves the end HOB unaligned.
TEST(HobWalkTest, LevelHobShorterThanItsMaskIsPassedOver) {
  RunHandLaidCases({
      {"HobLength24NoData", [](HandLaidList& l) { l.LevelHob(0, 24).End(24); }, std::nullopt},
      {"HobLength27ThreeDataBytes", [](HandLaidList& l) { l.LevelHob(0, 27).End(27); }, std::nullopt},
      {"HobLength28TheWholeMask", [](HandLaidList& l) { l.LevelHob(0, 28).End(28); }, kHobMask},
  });
}

// Where a HobLength below the header would lead, a level HOB lies: the walk
// still ends at the short HOB. (Zero bytes there would end a walk that
// trusted the short HobLength just the same.)
TEST(HobWalkTest, HobTooShortForItsHeaderEndsTheWalkBeforeAValidLookingHob) {
  RunHandLaidCases({
      {"HobLengthFourThenALevelHob",
       [](HandLaidList& l) { l.Header(0, kResourceHobType, 4).LevelHob(4, 28).End(32); }, std::nullopt},
      {"HobLengthSevenThenALevelHob",
       [](HandLaidList& l) { l.Header(0, kResourceHobType, 7).LevelHob(7, 28).End(35); }, std::nullopt},
  });
}

// A HobLength of 9 puts the level HOB that follows at an odd address: its
// HobLength and its mask are read where they sit. A plain 16- or 32-bit
// read of either is misaligned there, which UndefinedBehaviorSanitizer
// reports.
TEST(HobWalkTest, HobAtAnOddAddressIsReadWhereItSits) {
  RunHandLaidCases({
      {"LevelHobBehindAHobOfLength9",
       [](HandLaidList& l) { l.Header(0, kResourceHobType, 9).LevelHob(9, 28).End(37); }, kHobMask},
  });
}

}  // namespace
}  // namespace quarn::test
