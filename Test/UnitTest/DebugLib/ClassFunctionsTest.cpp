// The DebugLib functions the driver itself never calls, there so that any
// module linked against the package's instance links: each property query
// answers from its own bit of the build's property mask, the VA_LIST and
// BASE_LIST printers filter and format as DebugPrint does (and assert on a
// NULL format as it does), and DebugClearMemory fills with the clear-memory
// pattern.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "DebugLibSupport.h"

namespace quarn::test {
namespace {

// Each query reads its own bit: every bit is shown set, and clear in a
// build where the others stay set.
TEST(DebugLibClass, PropertyQueriesFollowTheirBits) {
  struct Row {
    const char* variant;
    bool assertEnabled;       // 0x01
    bool printEnabled;        // 0x02
    bool codeEnabled;         // 0x04
    bool clearMemoryEnabled;  // 0x08
  };
  for (const Row& row : {Row{"default", true, true, true, true}, Row{"props-1E", false, true, true, true},
                         Row{"props-1D", true, false, true, true}, Row{"props-1B", true, true, false, true},
                         Row{"props-17", true, true, true, false}}) {
    SCOPED_TRACE(row.variant);
    DriverHarness h(row.variant);
    ASSERT_EQ(h.Start(), EFI_SUCCESS);
    const DebugLibApi api(h);
    const std::size_t mark = h.Trace().Size();

    EXPECT_EQ(api.AssertEnabled() != FALSE, row.assertEnabled);
    EXPECT_EQ(api.PrintEnabled() != FALSE, row.printEnabled);
    EXPECT_EQ(api.CodeEnabled() != FALSE, row.codeEnabled);
    EXPECT_EQ(api.ClearMemoryEnabled() != FALSE, row.clearMemoryEnabled);
    EXPECT_EQ(h.Trace().Since(mark), std::vector<Access>{}) << "a property query reached the platform";
  }
}

// The three printers, each given "%a %d %r\n" with "level", 7 and
// EFI_OUT_OF_RESOURCES, the arguments passed the way the printer takes them.
using Printer = std::function<void(const DebugLibApi&, UINTN level)>;

constexpr const CHAR8* kFormat = "%a %d %r\n";
constexpr const CHAR8* kWord = "level";
constexpr int kNumber = 7;


void PrintThroughBaseList(const DebugLibApi& api, UINTN level) {
  std::array<UINTN, 3> slots{};
  BASE_LIST marker = slots.data();
  BASE_ARG(marker, const CHAR8*) = kWord;
  BASE_ARG(marker, int) = kNumber;
  BASE_ARG(marker, EFI_STATUS) = EFI_OUT_OF_RESOURCES;
  api.BPrint(level, kFormat, slots.data());
}

// A message in the mask is formatted and sent once on both UARTs; one
// outside it sends nothing. All three printers behave alike.
TEST(DebugLibClass, EveryPrinterFiltersByTheMaskAndFormatsAlike) {
  struct Row {
    const char* name;
    Printer print;
  };
  const std::vector<Row> printers = {
      {"DebugPrint",
       [](const DebugLibApi& api, UINTN level) { api.Print(level, kFormat, kWord, kNumber, EFI_OUT_OF_RESOURCES); }},
      {"DebugVPrint",
       [](const DebugLibApi& api, UINTN level) {
         PrintThroughVaList(&api, level, kFormat, kWord, kNumber, EFI_OUT_OF_RESOURCES);
       }},
      {"DebugBPrint", PrintThroughBaseList},
  };
  struct Level {
    UINTN level;
    std::string console;
  };
  for (const Row& printer : printers) {
    for (const Level& level : {Level{0x00000040, "level 7 Out of Resources\r\n"}, Level{0x00000002, ""}}) {
      SCOPED_TRACE(std::string(printer.name) + " at level " + model::Hex(level.level));
      DriverHarness h;
      ASSERT_EQ(h.Start(), EFI_SUCCESS);
      SetImageMask(h, 0x80000040);
      ClearConsole(h);
      const std::size_t mark = h.Trace().Size();

      printer.print(DebugLibApi(h), level.level);

      EXPECT_EQ(h.Com1Text(), level.console);
      EXPECT_EQ(h.Com2Text(), level.console);
      if (level.console.empty()) {
        EXPECT_EQ(h.Trace().Since(mark), std::vector<Access>{}) << "a filtered message touched the platform";
      }
    }
  }
}

// A NULL format in the mask raises the assertion "Format != NULL" from
// DebugLib.c and then prints nothing: the platform sees exactly what a direct
// DebugAssert with that report shows, the breakpoint included where the
// build takes one, and no flush after it. A NULL format outside the mask, or
// in a build with assertions off, touches nothing at all. All three printers
// behave alike.
TEST(DebugLibClass, NullFormatInTheMaskAssertsAndPrintsNothing) {
  struct Row {
    const char* name;
    Printer print;
  };
  const std::vector<Row> printers = {
      {"DebugPrint", [](const DebugLibApi& api, UINTN level) { api.Print(level, nullptr); }},
      {"DebugVPrint", [](const DebugLibApi& api, UINTN level) { PrintThroughVaList(&api, level, nullptr); }},
      {"DebugBPrint",
       [](const DebugLibApi& api, UINTN level) {
         std::array<UINTN, 1> slots{};
         api.BPrint(level, nullptr, slots.data());
       }},
  };
  struct Case {
    const char* variant;
    UINTN level;
    bool asserts;      // the report is written
    bool breakpoint;   // and the breakpoint taken
  };
  // ASSERT gives its expression after macro expansion, as EDK II's does.
  const UINTN line = SourceLine(kDebugLibSource, "DebugPrintMarker (", "ASSERT (Format != NULL)");
  const std::string report = AssertionLine(kDebugLibSource, line, "Format != ((void *) 0)");
  // The file name as the report carries it, for the direct DebugAssert.
  const std::string prefix = "ASSERT [QuarnRuxelInterface] ";
  const std::string file = report.substr(prefix.size(), report.rfind('(', report.find("): ")) - prefix.size());
  for (const Row& printer : printers) {
    for (const Case& c : {Case{"default", 0x00000040, true, true}, Case{"default", 0x00000002, false, false},
                          Case{"props-0F", 0x00000040, true, false}, Case{"props-1E", 0x00000040, false, false}}) {
      SCOPED_TRACE(std::string(printer.name) + " in " + c.variant + " at level " + model::Hex(c.level));
      // What a direct DebugAssert with the same report does in this build.
      std::vector<Access> reference;
      if (c.asserts) {
        DriverHarness h(c.variant);
        ASSERT_EQ(h.Start(), EFI_SUCCESS);
        SetImageMask(h, 0x80000040);
        ClearConsole(h);
        const std::size_t mark = h.Trace().Size();
        DebugLibApi(h).Assert(file.c_str(), line, "Format != ((void *) 0)");
        reference = h.Trace().Since(mark);
      }

      DriverHarness h(c.variant);
      ASSERT_EQ(h.Start(), EFI_SUCCESS);
      SetImageMask(h, 0x80000040);
      ClearConsole(h);
      const std::size_t mark = h.Trace().Size();

      printer.print(DebugLibApi(h), c.level);

      const std::vector<Access> trace = h.Trace().Since(mark);
      EXPECT_EQ(h.Com1Text(), c.asserts ? report : "");
      EXPECT_EQ(h.Com2Text(), c.asserts ? report : "");
      EXPECT_EQ(trace, reference);
      EXPECT_EQ(!trace.empty() && IsBreakpoint(trace.back()), c.breakpoint);
    }
  }
}

// DebugClearMemory fills exactly Length bytes with PcdDebugClearMemoryValue
// (MdePkg's default 0xAF, or what the build sets) and returns the buffer;
// given no buffer it reports the assertion and writes nothing.
TEST(DebugLibClass, ClearMemoryFillsWithThePattern) {
  struct Row {
    const char* name;
    const char* variant;
    UINT8 pattern;
    std::size_t offset;  // where the cleared run starts in the guarded buffer
    UINTN length;
  };
  for (const Row& row : {Row{"sixteen bytes", "default", 0xAF, 4, 16}, Row{"one byte", "default", 0xAF, 0, 1},
                         Row{"no bytes", "default", 0xAF, 4, 0}, Row{"pattern set at build", "clear-5A", 0x5A, 2, 20}}) {
    SCOPED_TRACE(row.name);
    DriverHarness h(row.variant);
    ASSERT_EQ(h.Start(), EFI_SUCCESS);
    const DebugLibApi api(h);
    ClearConsole(h);
    std::array<UINT8, 24> buffer;
    buffer.fill(0x11);

    EXPECT_EQ(api.ClearMemory(buffer.data() + row.offset, row.length), buffer.data() + row.offset);

    std::array<UINT8, 24> expected;
    expected.fill(0x11);
    std::fill_n(expected.begin() + static_cast<std::ptrdiff_t>(row.offset), row.length, row.pattern);
    EXPECT_EQ(buffer, expected);
    EXPECT_EQ(h.Com1Text(), "");
  }

  DriverHarness h;
  ASSERT_EQ(h.Start(), EFI_SUCCESS);
  const DebugLibApi api(h);
  ClearConsole(h);
  const std::size_t mark = h.Trace().Size();

  EXPECT_EQ(api.ClearMemory(nullptr, 8), nullptr);

  // ASSERT gives its expression after macro expansion, as EDK II's does.
  const std::string report =
      AssertionLine(kDebugLibSource, SourceLine(kDebugLibSource, "DebugClearMemory (", "ASSERT (Buffer != NULL)"),
                    "Buffer != ((void *) 0)");
  EXPECT_EQ(h.Com1Text(), report);
  EXPECT_EQ(h.Com2Text(), report);
  const std::vector<Access> trace = h.Trace().Since(mark);
  ASSERT_FALSE(trace.empty());
  EXPECT_TRUE(IsBreakpoint(trace.back())) << trace.back();
}

}  // namespace
}  // namespace quarn::test
