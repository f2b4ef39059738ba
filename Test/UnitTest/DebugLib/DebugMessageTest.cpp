// DEBUG messages: which ones reach the console, that the mask is asked only
// after the caller's two tests and before any formatting, and what a report
// too long for the message buffer leaves on the console.

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <array>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "DebugLibSupport.h"

namespace quarn::test {
namespace {

TEST(DebugLibMessages, MaskZeroSilencesEveryLevel) {
  DriverHarness h;  // CMOS holds no mask, so the mask settles at 0
  ASSERT_EQ(h.Start(), EFI_SUCCESS);
  const DebugLibApi api(h);
  ASSERT_EQ(*h.Symbol<UINT32*>("mDebugPrintErrorLevel"), 0u);

  for (const UINTN level : {UINTN{0x00000001}, UINTN{0x00000040}, UINTN{0x00400000},
                            UINTN{0x80000000}, UINTN{0xFFFFFFFF}}) {
    SCOPED_TRACE("level " + model::Hex(level));
    const std::size_t mark = h.Trace().Size();
    api.Print(level, "message %d at %a\n", 7, "level");
    api.Print(level, "\nASSERT_EFI_ERROR (Status = %r)\n", EFI_OUT_OF_RESOURCES);
    EXPECT_EQ(h.Trace().Since(mark), std::vector<Access>{}) << "a filtered message touched the platform";
  }
  EXPECT_EQ(h.Com1Text(), "");
  EXPECT_EQ(h.Com2Text(), "");
}

// The caller's two tests (DEBUG messages enabled, level kept at build time)
// never ask the mask: a message they filter out costs no CMOS read.
struct CallerTestsRow {
  const char* variant;
  bool printEnabled;
  bool errorLevelKept;  // 0x80000000 survives the build-time level filter
};

void PrintTo(const CallerTestsRow& row, std::ostream* out) { *out << row.variant; }

class DebugLibCallerTests : public testing::TestWithParam<CallerTestsRow> {};

TEST_P(DebugLibCallerTests, AnswerWithoutAskingTheMask) {
  const CallerTestsRow& row = GetParam();
  OpenMaskLookup open(row.variant, 0x80000040);
  DriverHarness& h = open.Harness();
  const DebugLibApi& api = open.Api();

  const std::size_t mark = h.Trace().Size();
  EXPECT_EQ(api.PrintEnabled() != FALSE, row.printEnabled);
  EXPECT_EQ(api.PrintLevelEnabled(kErrorLevel) != FALSE, row.errorLevelKept);
  EXPECT_TRUE(api.PrintLevelEnabled(0x00000040));
  EXPECT_FALSE(api.PrintLevelEnabled(0));
  EXPECT_EQ(h.Trace().Since(mark), std::vector<Access>{}) << "a caller-side test reached the platform";
  EXPECT_FALSE(*h.Symbol<BOOLEAN*>("mLevelSettled"));

  // The lookup was open all along: DebugPrint's own test settles it now.
  api.Print(0x00000040, "x\n");
  EXPECT_EQ(CmosMaskReads(h), 4u) << "the lookup was not open, so the empty trace above shows nothing";
}

INSTANTIATE_TEST_SUITE_P(Variants, DebugLibCallerTests,
                         testing::Values(CallerTestsRow{"default", true, true},
                                         CallerTestsRow{"props-1D", false, true},
                                         CallerTestsRow{"fixed-level-7F", true, false}),
                         [](const testing::TestParamInfo<CallerTestsRow>& info) {
                           return TestNameOf(info.param.variant);
                         });

// DebugPrint asks the mask first; a level outside it ends the call there.
// A level is in the mask when any one of its bits is, whatever its other
// bits; level 0 shares no bit with any mask.
TEST(DebugLibMessages, MaskIsAskedBeforeAnythingIsSent) {
  struct Row {
    UINTN level;
    std::string console;
  };
  for (const Row& row : {Row{0x00000040, "ready\r\n"}, Row{0x00000002, ""},
                         Row{0x80000002, "ready\r\n"}, Row{0x00000000, ""}}) {
    SCOPED_TRACE("level " + model::Hex(row.level));
    OpenMaskLookup open("default", 0x80000040);
    DriverHarness& h = open.Harness();

    const std::size_t mark = h.Trace().Size();
    open.Api().Print(row.level, "%a\n", "ready");
    const std::vector<Access> print = h.Trace().Since(mark);

    ASSERT_GE(print.size(), 2u);
    EXPECT_TRUE(IsBootService(print[0], "RaiseTPL")) << print[0];
    const std::size_t lookupEnd = LastIndex(print, IsMaskLookupAccess) + 1;
    EXPECT_EQ(CmosMaskReads(h), 4u);
    if (row.console.empty()) {
      EXPECT_EQ(lookupEnd, print.size()) << "a message outside the mask went further: "
                                         << print[lookupEnd];
    } else {
      EXPECT_EQ(PortWriteText(print, model::board::kCom2, lookupEnd), row.console);
    }
    EXPECT_EQ(h.Com1Text(), row.console);
    EXPECT_EQ(h.Com2Text(), row.console);
  }
}

// A page no one may read: formatting a %a argument that points here faults.
class UnreadablePage {
 public:
  UnreadablePage()
      : size_(4096), address_(mmap(nullptr, size_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)) {
    if (address_ == MAP_FAILED) {
      ADD_FAILURE() << "mmap of an unreadable page failed";
      address_ = nullptr;
    }
  }
  ~UnreadablePage() {
    if (address_ != nullptr) {
      munmap(address_, size_);
    }
  }
  UnreadablePage(const UnreadablePage&) = delete;
  UnreadablePage& operator=(const UnreadablePage&) = delete;

  const CHAR8* Text() const { return static_cast<const CHAR8*>(address_); }

 private:
  std::size_t size_;
  void* address_;
};

// A message outside the mask is not formatted: its %a argument is never
// read. The same message inside the mask does read it, which shows the
// observation works.
TEST(DebugLibMessages, MessageOutsideTheMaskIsNeverFormatted) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  DriverHarness h;
  ASSERT_EQ(h.Start(), EFI_SUCCESS);
  const DebugLibApi api(h);
  SetImageMask(h, 0x00000040);
  const UnreadablePage page;
  ASSERT_NE(page.Text(), nullptr);

  EXPECT_EXIT(
      {
        api.Print(0x00000002, "%a\n", page.Text());
        api.Print(0x80000000, "%a\n", page.Text());
        std::exit(0);
      },
      testing::ExitedWithCode(0), "")
      << "a message outside the mask was formatted";
  EXPECT_DEATH(api.Print(0x00000040, "%a\n", page.Text()), "")
      << "formatting did not read the argument, so this test shows nothing";
}

// The message buffer holds 255 characters and the terminating zero: a
// longer report loses the rest, its line break included, whichever printer
// formats it (DebugBPrint formats from its BASE_LIST on a path of its own).
TEST(DebugLibMessages, ReportIsCutAfter255Characters) {
  const std::string prefix = "ASSERT [QuarnRuxelInterface] F.c(7): ";
  const std::string longText(300, 'x');
  struct Row {
    const char* name;
    std::function<void(const DebugLibApi&)> raise;
    std::string console;
  };
  const std::vector<Row> rows = {
      {"message of 300 characters",
       [&](const DebugLibApi& api) { api.Print(0x40, (longText + "\n").c_str()); },
       longText.substr(0, 255)},
      {"message that fits with its line break",
       [&](const DebugLibApi& api) { api.Print(0x40, (longText.substr(0, 253) + "\n").c_str()); },
       longText.substr(0, 253) + "\r\n"},
      {"DebugBPrint of a 300-character argument",
       [&](const DebugLibApi& api) {
         std::array<UINTN, 1> slots{};
         BASE_LIST marker = slots.data();
         BASE_ARG(marker, const CHAR8*) = longText.c_str();
         api.BPrint(0x40, "%a\n", slots.data());
       },
       longText.substr(0, 255)},
      {"assertion with a 300-character expression",
       [&](const DebugLibApi& api) { api.Assert("F.c", 7, longText.c_str()); },
       (prefix + longText).substr(0, 255)},
  };

  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    DriverHarness h;
    ASSERT_EQ(h.Start(), EFI_SUCCESS);
    SetImageMask(h, 0x40);
    ClearConsole(h);

    row.raise(DebugLibApi(h));
    EXPECT_EQ(h.Com1Text(), row.console);
    EXPECT_EQ(h.Com2Text(), row.console);
  }
}

}  // namespace
}  // namespace quarn::test
