// Where the image's error-level mask comes from, in which order the sources
// count, how CMOS is read, and when the TPL lets the lookup finish.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "LevelImage.h"

namespace quarn::test {
namespace {

using model::Access;
using model::ServiceCall;

// Table GUIDs the lookup must pass over: an unrelated one, and the HOB
// list's GUID with its last byte changed.
constexpr EFI_GUID kOtherTableGuid = {0x3E1D7A52, 0x6B04, 0x4C9F, {0xA1, 0x3D, 0x52, 0x0E, 0x77, 0xC4, 0x18, 0x6B}};
constexpr EFI_GUID kNearHobListGuid = {0x7739F24C, 0x93D7, 0x11D4, {0x9A, 0x3A, 0x00, 0x90, 0x27, 0x3F, 0xC1, 0x4C}};

// Drops the preset's configuration table and lists these entries instead.
void UseConfigurationTable(LevelImage& image, std::initializer_list<EFI_CONFIGURATION_TABLE> entries) {
  image.Firmware().ClearConfigurationTable();
  for (const EFI_CONFIGURATION_TABLE& entry : entries) {
    image.Firmware().AddConfigurationTable(entry.VendorGuid, entry.VendorTable);
  }
}

struct SourceCase {
  const char* name;
  const char* variant;
  // Arranges the inputs; `spare` is a second HOB list for tables that point
  // at two lists. The preset's list holds only its end.
  std::function<void(LevelImage& image, model::HobList& spare)> arrange;
  std::uint32_t mask;
  bool fromCmos;
};

const std::vector<SourceCase>& SourceCases() {
  static const std::vector<SourceCase> cases = {
      {"LevelHobGivesTheMaskItsUpperDataBytesPlayNoPart", "default",
       [](LevelImage& image, model::HobList&) { image.PublishLevelHob(0x80000046); }, 0x80000046, false},
      {"LevelHobHoldingZeroSettlesAtZero", "default",
       [](LevelImage& image, model::HobList&) { image.PublishLevelHob(0); }, 0, false},
      {"HobListWithoutLevelHobLeavesItToCmos", "default", [](LevelImage&, model::HobList&) {}, kCmosMask, true},
      {"NoConfigurationTableAndNoOverrideLeavesItToCmos", "default",
       [](LevelImage& image, model::HobList&) { UseConfigurationTable(image, {}); }, kCmosMask, true},
      {"OverrideCountsWithoutConfigurationTable", "level-override",
       [](LevelImage& image, model::HobList&) { UseConfigurationTable(image, {}); }, 0x80000046, false},
      {"OverrideHoldingZeroSettlesAtZero", "level-override-zero",
       [](LevelImage& image, model::HobList&) { UseConfigurationTable(image, {}); }, 0, false},
      {"OverrideIgnoredWhenTheTableHasNoHobList", "level-override",
       [](LevelImage& image, model::HobList& spare) {
         FillLevelList(spare, 0x0C0C0C0C);
         UseConfigurationTable(image, {{kOtherTableGuid, spare.Data()}});
       },
       kCmosMask, true},
      {"OverrideIgnoredWhenTheHobListHasNoLevelHob", "level-override", [](LevelImage&, model::HobList&) {},
       kCmosMask, true},
      {"OverrideIgnoredWhenTheLevelHobHoldsZero", "level-override",
       [](LevelImage& image, model::HobList&) { image.PublishLevelHob(0); }, 0, false},
      {"HobListFoundPastOtherEntriesAllSixteenBytesCompared", "default",
       [](LevelImage& image, model::HobList& spare) {
         FillLevelList(spare, 0x0C0C0C0C);
         image.PublishLevelHob(0x0D0D0D0D);
         UseConfigurationTable(image, {{kNearHobListGuid, spare.Data()},
                                       {kOtherTableGuid, spare.Data()},
                                       {model::kHobListGuid, image.Firmware().HobList().Data()}});
       },
       0x0D0D0D0D, false},
      {"FirstHobListEntryWins", "default",
       [](LevelImage& image, model::HobList& spare) {
         FillLevelList(spare, 0x0B0B0B0B);
         image.PublishLevelHob(0x0A0A0A0A);
         UseConfigurationTable(image, {{model::kHobListGuid, image.Firmware().HobList().Data()},
                                       {model::kHobListGuid, spare.Data()}});
       },
       0x0A0A0A0A, false},
      {"ScanStopsAtTheFirstHobListEntryEvenWithoutLevelHob", "default",
       [](LevelImage& image, model::HobList& spare) {
         FillLevelList(spare, 0x0B0B0B0B);
         UseConfigurationTable(image, {{model::kHobListGuid, image.Firmware().HobList().Data()},
                                       {model::kHobListGuid, spare.Data()}});
       },
       kCmosMask, true},
      {"NullHobListEntryGivesNoMask", "default",
       [](LevelImage& image, model::HobList& spare) {
         FillLevelList(spare, 0x0B0B0B0B);
         UseConfigurationTable(image, {{model::kHobListGuid, nullptr}, {model::kHobListGuid, spare.Data()}});
       },
       kCmosMask, true},
      {"BuildTimeDefaultWinsOverTheLevelHob", "level-default",
       [](LevelImage& image, model::HobList&) { image.PublishLevelHob(0x80000046); }, 0x80000042, false},
      {"BuildTimeDefaultWinsWithoutConfigurationTable", "level-default",
       [](LevelImage& image, model::HobList&) { UseConfigurationTable(image, {}); }, 0x80000042, false},
  };
  return cases;
}

// The constructor at TPL_APPLICATION settles the mask from the one source
// that counts. A mask settled from the build-time value, the override or
// the HOB needs no TPL probe and no CMOS read; one left at 0 by them is
// read from CMOS once, inside the constructor.
TEST(LevelSourceTest, EachSourceCountsInItsOrder) {
  for (const SourceCase& c : SourceCases()) {
    SCOPED_TRACE(c.name);
    model::HobList spare;
    LevelImage image(c.variant);
    image.SetCmosLevel(kCmosBytes);
    c.arrange(image, spare);

    EXPECT_EQ(image.Construct(), EFI_SUCCESS);
    EXPECT_TRUE(image.Settled());
    EXPECT_EQ(image.MaskGlobal(), c.mask);
    EXPECT_EQ(image.CmosTrace(), c.fromCmos ? CmosLevelReads(kCmosBytes) : std::vector<Access>{});
    std::vector<std::string> calls = {"InstallMultipleProtocolInterfaces"};
    if (c.fromCmos) {
      calls.insert(calls.end(), {"RaiseTPL", "RestoreTPL"});
    }
    EXPECT_EQ(image.Trace().CallNames(), calls);

    // Settled: later calls answer the same and read nothing.
    const std::size_t mark = image.Trace().Size();
    EXPECT_EQ(image.Level(), c.mask);
    EXPECT_EQ(image.Trace().Since(mark), std::vector<Access>{});
  }
}

TEST(LevelSourceTest, CmosBytesAreReadInOrderLeastSignificantFirst) {
  struct Case {
    CmosLevel bytes;
    std::uint32_t mask;
  };
  for (const Case& c : {Case{{0x40, 0x00, 0x00, 0x80}, 0x80000040}, Case{{0x01, 0x02, 0x03, 0x04}, 0x04030201},
                        Case{{0xFF, 0xFF, 0xFF, 0xFF}, 0xFFFFFFFF}, Case{{0x00, 0x00, 0x00, 0x00}, 0}}) {
    SCOPED_TRACE(model::Hex(c.mask));
    LevelImage image;
    image.SetCmosLevel(c.bytes);
    // The index port already selects a level byte, and NMI is masked: the
    // reads must still select each offset themselves, with bit 7 clear.
    image.Harness().Platform().Io().Write(model::Cmos::kIndexPort, 1, model::Cmos::kNmiMask | 0x7B);
    image.Trace().Clear();

    EXPECT_EQ(image.Construct(), EFI_SUCCESS);
    EXPECT_EQ(image.Level(), c.mask);
    EXPECT_EQ(image.CmosTrace(), CmosLevelReads(c.bytes));
    EXPECT_FALSE(image.Harness().Platform().Cmos().NmiMasked());
  }
}

// Once read, CMOS is never read again, even when it held 0 and so left the
// mask at 0, and whatever the TPL of later calls.
TEST(LevelSourceTest, CmosIsReadAtMostOnceAcrossManyCalls) {
  for (const CmosLevel& bytes : {kCmosBytes, CmosLevel{}}) {
    SCOPED_TRACE(model::Hex(bytes[0]));
    LevelImage image;
    image.SetCmosLevel(bytes);
    ASSERT_EQ(image.Construct(), EFI_SUCCESS);
    for (const EFI_TPL tpl : {TPL_APPLICATION, TPL_CALLBACK, TPL_NOTIFY, TPL_APPLICATION}) {
      image.Firmware().SetTpl(tpl);
      for (int call = 0; call < 3; ++call) {
        EXPECT_EQ(image.Level(), bytes == kCmosBytes ? kCmosMask : 0u);
      }
    }
    EXPECT_EQ(image.CmosTrace(), CmosLevelReads(bytes));
    EXPECT_EQ(image.Trace().Calls("RaiseTPL").size(), 1u);
  }
}

// Before the constructor has stored a system table, the answer is the
// build-time value itself, not the module global, and nothing is called.
TEST(LevelBeforeConstructorTest, AnswersTheBuildTimeDefaultWithoutCallingAnything) {
  struct Case {
    const char* variant;
    std::uint32_t mask;
  };
  for (const Case& c : {Case{"default", 0}, Case{"level-default", 0x80000042}}) {
    SCOPED_TRACE(c.variant);
    LevelImage image(c.variant);
    image.SetCmosLevel(kCmosBytes);
    image.MaskGlobal() = 0x5A5A5A5A;

    EXPECT_EQ(image.Level(), c.mask);
    EXPECT_EQ(image.Level(), c.mask);
    EXPECT_EQ(image.Trace().Entries(), std::vector<Access>{});
    EXPECT_FALSE(image.Settled());
  }
}

// The TPL probe: raise to TPL_HIGH_LEVEL and restore at once. Above
// TPL_CALLBACK the lookup stays open and reads nothing; the first call at
// TPL_CALLBACK or below finishes it.
TEST(LevelTplTest, LookupFinishesOnlyAtTplCallbackOrBelow) {
  for (const EFI_TPL tpl : {EFI_TPL{TPL_APPLICATION}, EFI_TPL{TPL_CALLBACK}, EFI_TPL{TPL_CALLBACK + 1},
                            EFI_TPL{TPL_NOTIFY}, EFI_TPL{TPL_HIGH_LEVEL}}) {
    SCOPED_TRACE("TPL " + std::to_string(tpl));
    const bool settles = tpl <= TPL_CALLBACK;
    LevelImage image;
    image.SetCmosLevel(kCmosBytes);
    image.Firmware().SetTpl(tpl);

    ASSERT_EQ(image.Construct(), EFI_SUCCESS);
    EXPECT_EQ(image.Trace().Calls("RaiseTPL"),
              (std::vector<ServiceCall>{{.name = "RaiseTPL", .tpl = TPL_HIGH_LEVEL, .previousTpl = tpl}}));
    EXPECT_EQ(image.Trace().Calls("RestoreTPL"),
              (std::vector<ServiceCall>{{.name = "RestoreTPL", .tpl = tpl, .previousTpl = TPL_HIGH_LEVEL}}));
    EXPECT_EQ(image.Firmware().Tpl(), tpl);
    EXPECT_EQ(image.Settled(), settles);
    EXPECT_EQ(image.MaskGlobal(), settles ? kCmosMask : 0u);
    EXPECT_EQ(image.CmosTrace(), settles ? CmosLevelReads(kCmosBytes) : std::vector<Access>{});
    if (settles) {
      continue;
    }

    // Still too high: another probe, still nothing read.
    EXPECT_EQ(image.Level(), 0u);
    EXPECT_EQ(image.Trace().Calls("RaiseTPL").size(), 2u);
    EXPECT_EQ(image.CmosTrace(), std::vector<Access>{});

    image.Firmware().SetTpl(TPL_CALLBACK);
    EXPECT_EQ(image.Level(), kCmosMask);
    EXPECT_TRUE(image.Settled());
    EXPECT_EQ(image.CmosTrace(), CmosLevelReads(kCmosBytes));
  }
}

// A copy of the firmware's system table whose RaiseTPL and RestoreTPL note
// each call before passing it to the firmware, so a test can tell which
// table the image used. One may exist at a time.
class TplRecordingTable {
 public:
  struct Call {
    const char* service;
    EFI_TPL tpl;
    friend bool operator==(const Call& a, const Call& b) {
      return std::string_view(a.service) == b.service && a.tpl == b.tpl;
    }
    friend std::ostream& operator<<(std::ostream& out, const Call& call) {
      return out << call.service << "(" << call.tpl << ")";
    }
  };

  explicit TplRecordingTable(const EFI_SYSTEM_TABLE& original)
      : table_(original), services_(*original.BootServices), firmware_(original.BootServices) {
    services_.RaiseTPL = &Raise;
    services_.RestoreTPL = &Restore;
    table_.BootServices = &services_;
    active_ = this;
  }
  ~TplRecordingTable() { active_ = nullptr; }
  TplRecordingTable(const TplRecordingTable&) = delete;
  TplRecordingTable& operator=(const TplRecordingTable&) = delete;

  EFI_SYSTEM_TABLE* Table() { return &table_; }
  const std::vector<Call>& Calls() const { return calls_; }

 private:
  static EFI_TPL EFIAPI Raise(EFI_TPL newTpl) {
    active_->calls_.push_back({"RaiseTPL", newTpl});
    return active_->firmware_->RaiseTPL(newTpl);
  }
  static VOID EFIAPI Restore(EFI_TPL oldTpl) {
    active_->calls_.push_back({"RestoreTPL", oldTpl});
    active_->firmware_->RestoreTPL(oldTpl);
  }

  static inline TplRecordingTable* active_ = nullptr;
  EFI_SYSTEM_TABLE table_;
  EFI_BOOT_SERVICES services_;
  EFI_BOOT_SERVICES* firmware_;
  std::vector<Call> calls_;
};

// The constructor runs before gBS is set. It and every later lookup take
// the boot services from the system table the constructor was given.
TEST(LevelTplTest, ProbeUsesTheStoredSystemTableNotGbs) {
  LevelImage image;
  image.SetCmosLevel(kCmosBytes);
  TplRecordingTable recording(*image.Harness().SystemTable());
  auto** gbs = image.Harness().Symbol<EFI_BOOT_SERVICES**>("gBS");
  ASSERT_EQ(*gbs, nullptr);
  // A stray use of gBS lands in the firmware's own table, where the
  // recording table does not see it.
  *gbs = image.Firmware().BootServices();
  image.Firmware().SetTpl(TPL_NOTIFY);

  ASSERT_EQ(image.Construct(recording.Table()), EFI_SUCCESS);
  EXPECT_EQ(image.StoredSystemTable(), recording.Table());
  EXPECT_EQ(recording.Calls(),
            (std::vector<TplRecordingTable::Call>{{"RaiseTPL", TPL_HIGH_LEVEL}, {"RestoreTPL", TPL_NOTIFY}}));

  image.Firmware().SetTpl(TPL_CALLBACK);
  EXPECT_EQ(image.Level(), kCmosMask);
  EXPECT_EQ(recording.Calls(), (std::vector<TplRecordingTable::Call>{{"RaiseTPL", TPL_HIGH_LEVEL},
                                                                     {"RestoreTPL", TPL_NOTIFY},
                                                                     {"RaiseTPL", TPL_HIGH_LEVEL},
                                                                     {"RestoreTPL", TPL_CALLBACK}}));
  // Every probe the firmware saw came through the recording table.
  EXPECT_EQ(image.Trace().Calls("RaiseTPL").size(), 2u);
  EXPECT_EQ(image.Trace().Calls("RestoreTPL").size(), 2u);
}

}  // namespace
}  // namespace quarn::test
