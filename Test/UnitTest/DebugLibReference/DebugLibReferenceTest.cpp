// The package's DebugLib held against EDK II's BaseDebugLibSerialPort: the
// same cases on two host images of each property-mask variant, one with
// each DebugLib and everything else alike, compared case by case: the
// bytes on both UARTs, every access in the trace, the results, and whether
// a breakpoint or a dead loop was reached. A difference fails the test
// unless the short list below names it, with its reason and exactly what
// the package's DebugLib does there in that variant; an entry of the list
// that no case shows fails it too. Each variant's test reports how many
// cases it compared (the property "cases" of its result).

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <iostream>
#include <utility>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "CaseRun.h"
#include "DriverReports.h"

namespace quarn::test {
namespace {

// ---- The callers' side: what code compiled with the DEBUG, ASSERT and
// ASSERT_EFI_ERROR macros of EDK II's DebugLib.h does with an image's
// routines, test by test in the macros' order.

template <typename... Args>
void Debug(const DebugLibClass& api, UINTN level, const CHAR8* format, Args... args) {
  // The && order matters: where the property test fails, the level test is not called and Print is
  // not entered. A case that has to enter the routine in such a variant calls api.Print itself.
  if (api.PrintEnabled() && api.PrintLevelEnabled(level)) {
    api.Print(level, format, args...);
  }
}

// The gate is the caller's, so where assertions are off the library's routine is not entered from
// here. The "DebugAssert" cases below go round this helper for that reason.
void Assert(const DebugLibClass& api, const CHAR8* file, UINTN line, const CHAR8* description) {
  if (api.AssertEnabled()) {
    api.Assert(file, line, description);
  }
}

// ASSERT_EFI_ERROR in a caller's source.
constexpr const char* kCallerFile = "Caller.c";
// Plain data for the report: both images are handed the same number, so it need not be the line of
// a real statement.
constexpr UINTN kCallerLine = 120;


// ---- The cases

// Every level DebugLib.h names, no level, all of them, and a bit above the
// 32 the mask has.
constexpr std::array<UINTN, 22> kLevels = {
    0x00000001, 0x00000002, 0x00000004, 0x00000008, 0x00000010, 0x00000020, 0x00000040, 0x00000080,
    0x00000100, 0x00000400, 0x00001000, 0x00004000, 0x00010000, 0x00020000, 0x00080000, 0x00100000,
    0x00200000, 0x00400000, 0x80000000, 0x00000000, 0xFFFFFFFF, UINTN{1} << 32};

// At namespace scope because the report table below keeps its c_str(): the pointers are copied
// into the case bodies and used long after Cases() has returned.
const std::string kLong(300, 'x');

// The cases whose differences the list below explains, by what they do.
enum class Group { Plain, NullFormatInMask, NullFormatOutOfMask, ClearNull };

// One setup and one body serve both images, so a difference between the two observations comes
// from the image and not from the case.
struct Case {
  std::string name;
  CaseSetup setup;
  CaseBody body;
  // Last and defaulted so that ordinary cases can leave it out. The entries for NULL arguments
  // test it first, which keeps them from explaining a difference in some other case.
  Group group = Group::Plain;
};

// Sends each level twice, once through the caller's gate and once straight to Print, where the
// library has to judge the level by itself. The result is a constant, so a difference shows in the
// bytes and the trace.
std::uint64_t EveryLevel(DriverHarness&, const DebugLibClass& api) {
  for (const UINTN level : kLevels) {
    // The level is also the value printed, so the output itself names the levels that got through.
    // It takes %lx because the last one, 1 << 32, needs more than 32 bits and prints as 100000000.
    Debug(api, level, "DEBUG at %lx: %a %d\n", level, "text", -5);
    api.Print(level, "DebugPrint at %lx\n", level);
  }
  return 0;
}

// Builds the 64 cases afresh for each variant pair. The bodies run after this function has
// returned, so they capture loop variables by value; a reference capture would dangle.
std::vector<Case> Cases() {
  std::vector<Case> cases;
  // The masks run from no bit to all 32. 0x80000046 holds four levels (0x80000000, 0x40, 0x04 and
  // 0x02), and 0x7FFFFFFF holds everything except the top bit.
  for (const std::uint32_t mask : {0x00000000u, 0x00000040u, 0x80000000u, 0x80000046u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
    cases.push_back({"every level, mask " + model::Hex(mask), {.cmosMask = mask}, EveryLevel});
  }
  // The status line of the assertion is a message at level 0x80000000, so the first mask lets it
  // out and the second holds it back.
  for (const std::uint32_t mask : {0x80000000u, 0x00000040u}) {
    // Seven statuses under two masks make 14 cases. The last two have the top bit clear and so are
    // not errors; 0x8000000000000024 is an error by its top bit, with code 0x24.
    for (const EFI_STATUS status : {EFI_OUT_OF_RESOURCES, EFI_DEVICE_ERROR, EFI_INVALID_PARAMETER, EFI_NOT_FOUND,
                                    EFI_STATUS{0x8000000000000024}, EFI_SUCCESS, EFI_WARN_UNKNOWN_GLYPH}) {
      cases.push_back({"ASSERT_EFI_ERROR (" + model::Hex(status) + "), mask " + model::Hex(mask),
                       {.cmosMask = mask},
                       [status](DriverHarness&, const DebugLibClass& api) {
                         AssertEfiError(api, status, kCallerFile, kCallerLine);
                         return std::uint64_t{0};
                       }});
    }
  }
  // Raw pointers rather than strings, so that a NULL file name or description stays distinct from
  // an empty one.
  struct Report {
    std::string name;
    const CHAR8* file;
    UINTN line;
    const CHAR8* description;
  };
  // The vector is a temporary that lives as long as the loop. The bodies capture r as a copy, and
  // its pointers lead to literals or to kLong, which outlive it.
  for (const Report& r : std::vector<Report>{{"a failed assertion", "Driver.c", 42, "Record != NULL"},
                                             {"no file name", nullptr, 1, "Record != NULL"},
                                             {"no description", "Driver.c", 1, nullptr},
                                             {"empty texts, line 0", "", 0, ""},
                                             {"the largest line number", "Driver.c", MAX_UINTN, "x"},
                                             {"a 300-character description", "Driver.c", 7, kLong.c_str()},
                                             {"a 300-character file name", kLong.c_str(), 7, "x"}}) {
    // With every mask bit set, no level can hold back part of the report; what decides here is the
    // variant's assertion property, asked in Assert.
    cases.push_back({"ASSERT: " + r.name, {.cmosMask = 0xFFFFFFFF}, [r](DriverHarness&, const DebugLibClass& api) {
                       Assert(api, r.file, r.line, r.description);
                       return std::uint64_t{0};
                     }});
    // The same reports without the caller's gate, so variants with assertions off enter the
    // routine too. With mask 0, nothing that is sent can owe its passage to a level bit.
    cases.push_back({"DebugAssert: " + r.name, {.cmosMask = 0}, [r](DriverHarness&, const DebugLibClass& api) {
                       api.Assert(r.file, r.line, r.description);
                       return std::uint64_t{0};
                     }});
  }
  // Line endings in each order, then lengths around the 0x100-character buffer of
  // BaseDebugLibSerialPort. BasePrintLib turns \n into \r\n, so 253 characters and a newline make
  // 255 and just fit beside the terminator, while 254 and a newline make 256 and do not.
  for (const std::string& text : std::vector<std::string>{"", "\n", "\r\n", "\n\r", "a\nb\r\nc\n\rd\r",
                                                          kLong + "\n", std::string(255, 'y') + "\n",
                                                          std::string(254, 'y') + "\n", std::string(253, 'y') + "\n",
                                                          std::string(255, 'y')}) {
    // The hash tells apart texts of one length, such as "\r\n" and "\n\r", or 254 y's with a
    // newline and 255 without, and keeps control characters out of the name. Its value depends on
    // the standard library, so nothing should rely on it.
    cases.push_back({"text of " + std::to_string(text.size()) + " characters " + model::Hex(std::hash<std::string>{}(text)),
                     {.cmosMask = 0x40},
                     [text](DriverHarness&, const DebugLibClass& api) {
                       // The text serves as the format itself. None of the texts holds a percent
                       // sign, so no argument is looked for.
                       Debug(api, 0x40, text.c_str());
                       // Now the text is an argument, and the bar after it shows whether the end
                       // of the message survived a long text.
                       Debug(api, 0x40, "%a|\n", text.c_str());
                       return std::uint64_t{0};
                     }});
  }
  // The calls below all use level 0x40, so mask 0x40 admits them and mask 0x02 does not. The group
  // has to follow the mask, because a different entry of the list explains each half.
  for (const std::uint32_t mask : {0x00000040u, 0x00000002u}) {
    const std::string where = mask == 0x40 ? "in the mask" : "out of the mask";
    const Group group = mask == 0x40 ? Group::NullFormatInMask : Group::NullFormatOutOfMask;
    cases.push_back({"DebugPrint with a NULL format " + where, {.cmosMask = mask},
                     [](DriverHarness&, const DebugLibClass& api) {
                       // Called without the Debug helper, whose property test would keep the NULL
                       // format from the library in props-1D, where the print bit 0x02 is clear.
                       api.Print(0x40, nullptr);
                       return std::uint64_t{0};
                     },
                     group});
    cases.push_back({"DebugVPrint with a NULL format " + where, {.cmosMask = mask},
                     [](DriverHarness&, const DebugLibClass& api) {
                       PrintThroughVaList(&api, 0x40, nullptr);
                       return std::uint64_t{0};
                     },
                     group});
    cases.push_back({"DebugBPrint with a NULL format " + where, {.cmosMask = mask},
                     [](DriverHarness&, const DebugLibClass& api) {
                       // Real, zeroed storage for the argument list, so that the format is the one
                       // bad argument of the call.
                       std::array<UINTN, 2> slots{};
                       api.BPrint(0x40, nullptr, slots.data());
                       return std::uint64_t{0};
                     },
                     group});
  }
  // Each routine gets the same arguments at level 0x40, which the mask holds, and at level 0x2,
  // which it does not.
  cases.push_back({"DebugVPrint and DebugBPrint", {.cmosMask = 0x40}, [](DriverHarness&, const DebugLibClass& api) {
                     PrintThroughVaList(&api, 0x40, "%a %d %r\n", "va", 7, EFI_OUT_OF_RESOURCES);
                     PrintThroughVaList(&api, 0x2, "%a %d %r\n", "va", 7, EFI_OUT_OF_RESOURCES);
                     // BASE_ARG rounds a type up to whole UINTN slots: with 8-byte slots the int
                     // takes (4 + 7) / 8 = 1, and the pointer and the status one each, so three
                     // are enough.
                     std::array<UINTN, 3> slots{};
                     // BASE_ARG moves the marker on as it stores, which leaves it past the last
                     // slot afterwards. The calls below therefore pass slots.data(), the start of
                     // the list, and not the marker.
                     BASE_LIST marker = slots.data();
                     BASE_ARG(marker, const CHAR8*) = "base";
                     BASE_ARG(marker, int) = 8;
                     BASE_ARG(marker, EFI_STATUS) = EFI_DEVICE_ERROR;
                     api.BPrint(0x40, "%a %d %r\n", slots.data());
                     api.BPrint(0x2, "%a %d %r\n", slots.data());
                     return std::uint64_t{0};
                   }});
  // Packs the answers into one number, the four properties in bits 0 to 3 and the 22 levels from
  // bit 8 up, so a differing bit in the reported result tells which test disagreed.
  cases.push_back({"the property and level tests", {.cmosMask = 0}, [](DriverHarness&, const DebugLibClass& api) {
                     std::uint64_t bits = 0;
                     bits |= std::uint64_t{api.AssertEnabled() != FALSE} << 0;
                     bits |= std::uint64_t{api.PrintEnabled() != FALSE} << 1;
                     bits |= std::uint64_t{api.CodeEnabled() != FALSE} << 2;
                     bits |= std::uint64_t{api.ClearMemoryEnabled() != FALSE} << 3;
                     for (std::size_t i = 0; i < kLevels.size(); ++i) {
                       // Comparing with FALSE first makes any nonzero BOOLEAN count as a single
                       // bit. The index picks the place: 0xFFFFFFFF, at index 20, lands in bit 28,
                       // and 1 << 32 in bit 29.
                       bits |= std::uint64_t{api.PrintLevelEnabled(kLevels[i]) != FALSE} << (8 + i);
                     }
                     return bits;
                   }});
  cases.push_back({"DebugClearMemory", {.cmosMask = 0}, [](DriverHarness&, const DebugLibClass& api) {
                     // The fill covers bytes 2 to 17 of 20, which leaves two zero bytes on either
                     // side to show a write outside the range.
                     std::array<std::uint8_t, 20> buffer{};
                     const bool same = api.ClearMemory(buffer.data() + 2, 16) == buffer.data() + 2;
                     std::uint64_t sum = same ? 1 : 0;
                     for (const std::uint8_t b : buffer) {
                       // Each step multiplies by 31, so the sum depends on where a byte stands as
                       // well as on its value: a fill shifted by one byte gives another result.
                       // Overflow wraps alike for both images, and the odd factor keeps the
                       // returned-pointer bit from being shifted out.
                       sum = sum * 31 + b;
                     }
                     return sum;
                   }});
  cases.push_back({"DebugClearMemory of NULL", {.cmosMask = 0}, [](DriverHarness&, const DebugLibClass& api) {
                     // The result is 1 when NULL comes back; the list's entry for this case
                     // insists on that value.
                     return std::uint64_t{api.ClearMemory(nullptr, 4) == nullptr};
                   },
                   Group::ClearNull});
  // Start-up, with the reports the entry glue and the driver raise.
  for (const std::uint32_t mask : {0x80000000u, 0u}) {
    // No body: the comparison is of what the image entry itself does, as CaseSetup::start is true
    // by default.
    cases.push_back({"start-up, mask " + model::Hex(mask), {.cmosMask = mask}, {}});
    // Start-up reports this failure through an error-status assertion and goes on. Its status line
    // needs mask bit 0x80000000, so the two masks of the loop show the report with and without
    // that line.
    cases.push_back({"start-up with the first constructor failing, mask " + model::Hex(mask),
                     {.cmosMask = mask,
                      .faults =
                          [](model::Firmware& f) {
                            f.FailCall(model::Service::InstallMultipleProtocolInterfaces, 1, EFI_OUT_OF_RESOURCES);
                          }},
                     {}});
    // Here the driver's entry fails rather than a constructor, so start-up also runs the
    // destructors, and the trace holds their calls as well.
    cases.push_back({"start-up with the record's install failing, mask " + model::Hex(mask),
                     {.cmosMask = mask,
                      .faults =
                          [](model::Firmware& f) {
                            f.FailCall(model::Service::InstallProtocolInterface, 1, EFI_OUT_OF_RESOURCES);
                          }},
                     {}});
    cases.push_back({"start-up with the record's allocation failing, mask " + model::Hex(mask),
                     {.cmosMask = mask,
                      .faults = [](model::Firmware& f) { f.FailCall(model::Service::AllocatePool, 1, EFI_OUT_OF_RESOURCES); }},
                     {}});
    // The setup has already run the entry once, so this Start is the second on the same platform;
    // its status becomes the result that is compared.
    cases.push_back({"a second start, mask " + model::Hex(mask), {.cmosMask = mask},
                     [](DriverHarness& h, const DebugLibClass&) { return std::uint64_t{h.Start()}; }});
  }
  return cases;
}

// ---- Comparing

std::string Show(const std::string& bytes) {
  // CR and LF are spelled out so that a message stays on one line of the report and a difference
  // in line endings can be seen; other bytes pass through unchanged.
  std::string shown;
  for (const char c : bytes) {
    if (c == '\r') {
      shown += "\\r";
    } else if (c == '\n') {
      shown += "\\n";
    } else {
      shown += c;
    }
  }
  return shown;
}

// Returns an empty string when the two sides agree, which the test takes as its verdict on the
// case. A field left out here would go uncompared.
std::string Differences(const Observation& ours, const Observation& theirs) {
  std::ostringstream out;
  // A side that did not run has no complete observation, so the fields are not compared one by
  // one. The text is never empty on this path, and the case therefore counts as different even
  // when neither side ran.
  if (!ours.ran || !theirs.ran) {
    // What the side that reported sent, beside why the other did not.
    const auto side = [](const Observation& o) {
      return o.ran ? "COM1 \"" + Show(o.com1) + "\", COM2 \"" + Show(o.com2) + "\"" : "did not run: " + o.failure;
    };
    out << "  ours: " << side(ours) << "\n  BaseDebugLibSerialPort's: " << side(theirs) << "\n";
    return out.str();
  }
  if (ours.com1 != theirs.com1) {
    out << "  COM1: ours \"" << Show(ours.com1) << "\"\n        BaseDebugLibSerialPort's \"" << Show(theirs.com1) << "\"\n";
  }
  if (ours.com2 != theirs.com2) {
    out << "  COM2: ours \"" << Show(ours.com2) << "\"\n        BaseDebugLibSerialPort's \"" << Show(theirs.com2) << "\"\n";
  }
  if (ours.accesses != theirs.accesses) {
    // Stops at the shorter trace's end if nothing differs before it. With 5 and 7 entries, the
    // first 5 alike, first is 5: two rows show a dash against a real entry, and the remaining four
    // show dashes on both sides.
    std::size_t first = 0;
    while (first < ours.accesses.size() && first < theirs.accesses.size() &&
           ours.accesses[first] == theirs.accesses[first]) {
      ++first;
    }
    out << "  trace: " << ours.accesses.size() << " against " << theirs.accesses.size()
        << " entries, first difference at " << first << ":\n";
    for (std::size_t i = first; i < first + 6; ++i) {
      out << "    ours " << (i < ours.accesses.size() ? ours.accesses[i] : "-") << " | theirs "
          << (i < theirs.accesses.size() ? theirs.accesses[i] : "-") << "\n";
    }
  }
  // An unreturned case keeps the default result 0. Printing "none" tells it from a case that did
  // return 0.
  if (ours.returned != theirs.returned || ours.result != theirs.result) {
    out << "  result: ours " << (ours.returned ? model::Hex(ours.result) : "none") << ", BaseDebugLibSerialPort's "
        << (theirs.returned ? model::Hex(theirs.result) : "none") << "\n";
  }
  if (ours.deadLoop != theirs.deadLoop || ours.breakpoints != theirs.breakpoints) {
    out << "  halt: ours " << ours.breakpoints << " breakpoints" << (ours.deadLoop ? ", dead loop" : "")
        << ", BaseDebugLibSerialPort's " << theirs.breakpoints << (theirs.deadLoop ? ", dead loop" : "") << "\n";
  }
  return out.str();
}

// ---- The differences that are known, each with its reason

// The assertion line a DebugLib raises on a NULL argument of its own, with
// its source line left out: (\d+).
std::regex OwnAssertion(const char* expression) {
  // The line is digits as sent, or N once the source-line entry of the list has rewritten it. Both
  // forms are met: that entry skips a UART on which ours is silent, so there the other side keeps
  // its digits. The expression is pasted in as a pattern, so callers escape its parentheses and
  // asterisk.
  return std::regex(std::string(R"(ASSERT \[QuarnRuxelInterface\] DebugLib\.c\((\d+|N)\): )") + expression + "\r\n");
}
const std::regex kNullFormatAssertion = OwnAssertion(R"(Format != \(\(void \*\) 0\))");
const std::regex kNullBufferAssertion = OwnAssertion(R"(Buffer != \(\(void \*\) 0\))");
// BasePrintLib's assertion on the same NULL format.
const std::regex kPrintLibNullFormatAssertion(
    R"(ASSERT \[QuarnRuxelInterface\] PrintLibInternal\.c\(\d+\): \(Format != \(\(void \*\) 0\)\)\r\n)");

// Equal lists count, and an empty one is a prefix of anything. The size test must come first,
// because this form of std::equal would read past the end of a shorter second list.
bool IsPrefix(const std::vector<std::string>& shorter, const std::vector<std::string>& longer) {
  return shorter.size() <= longer.size() && std::equal(shorter.begin(), shorter.end(), longer.begin());
}

// PcdDebugPropertyMask's bits, as DebugLib.h names them.
constexpr std::uint8_t kAssertEnabled = 0x01;      // DEBUG_PROPERTY_DEBUG_ASSERT_ENABLED
constexpr std::uint8_t kBreakpointEnabled = 0x10;  // DEBUG_PROPERTY_ASSERT_BREAKPOINT_ENABLED

// What the package's DebugLib does on a NULL argument of its own, by the
// variant's property mask: where assertions are on, the one report `line`
// on both UARTs and the breakpoint where that is enabled; where they are
// off, nothing. Either way it returns (the variants with the dead loop
// alone are not among those the entries name).
bool OursReportsExactly(const Observation& ours, std::uint8_t properties, const std::regex& line) {
  const bool asserts = (properties & kAssertEnabled) != 0;
  // Mask 0x1F has both bits and expects one breakpoint; 0x0F asserts without one; 0x1E has the
  // breakpoint bit but no assertions, so it expects none.
  const std::size_t breakpoints = asserts && (properties & kBreakpointEnabled) != 0 ? 1 : 0;
  // regex_match has to cover the whole of COM1, so a second report or a stray byte fails.
  // Comparing COM2 with COM1 serves both cases, since with assertions off it means that both are
  // empty.
  return (asserts ? std::regex_match(ours.com1, line) : ours.com1.empty()) && ours.com2 == ours.com1 &&
         ours.breakpoints == breakpoints && !ours.deadLoop && ours.returned;
}

// The contract of apply: on false it leaves the pair untouched, on true it has removed what it
// explains. Entries work on the same pair in list order, so a later one sees what an earlier one
// changed.
struct KnownDifference {
  const char* name;
  const char* reason;
  // The variants (ours) whose cases show it; it explains nothing elsewhere.
  std::vector<std::string> variants;
  // Takes this difference out of the pair of a variant with the property
  // mask `properties`: true when the pair showed it.
  std::function<bool(const Case&, std::uint8_t properties, Observation& ours, Observation& theirs)> apply;
};

// Leaves out props-2F, which has the dead-loop bit 0x20 without the breakpoint bit 0x10: an
// assertion there does not return, and OursReportsExactly demands a return. props-3F has both bits
// and stays in, as the breakpoint takes precedence.
const std::vector<std::string> kAllButDeadLoop = {"default", "props-1E", "props-1D", "props-0F",
                                                  "props-3F", "props-1B", "props-17"};

// Built once on the first call and kept, so pointers to its entries stay valid. The source-line
// entry must stay ahead of the NULL-format-in-mask entry, whose prefix test needs the two line
// numbers already made equal.
const std::vector<KnownDifference>& KnownDifferences() {
  static const std::vector<KnownDifference> list = {
      {"the dead loop's entry signal",
       "the package's dead loop writes 0x4C6F6F70 to port 0xE8 on entry; BaseDebugLibSerialPort calls "
       "BaseLib's CpuDeadLoop, which signals nothing (the package's cannot take that name: BaseLib defines it)",
       {"props-2F"},
       [](const Case&, std::uint8_t, Observation& ours, Observation& theirs) {
         const std::string signal = "IoWrite 0xE8/4 = 0x4C6F6F70";
         // Both sides must be in a dead loop and the signal must be our last access. A signal
         // anywhere else, or a loop on one side alone, remains a reported difference.
         if (!ours.deadLoop || !theirs.deadLoop || ours.accesses.empty() || ours.accesses.back() != signal) {
           return false;
         }
         // Takes off this one entry; the rest of the trace is still compared in full.
         ours.accesses.pop_back();
         return true;
       }},
      {"the source line of a DebugLib's own assertion",
       "an assertion on a NULL argument that the DebugLib raises itself names the line of its own source file, "
       "DebugLib.c in both",
       {"default", "props-1D", "props-0F", "props-2F", "props-3F", "props-1B", "props-17"},
       [](const Case&, std::uint8_t, Observation& ours, Observation& theirs) {
         static const std::regex line(R"(DebugLib\.c\((\d+)\))");
         bool shown = false;
         // Pointers, because the elements of a braced list are const copies, and the strings of
         // the observations themselves have to be rewritten.
         for (auto [a, b] : {std::pair{&ours.com1, &theirs.com1}, std::pair{&ours.com2, &theirs.com2}}) {
           std::vector<std::string> ourLines;
           std::vector<std::string> theirLines;
           for (auto m = std::sregex_iterator(a->begin(), a->end(), line); m != std::sregex_iterator(); ++m) {
             ourLines.push_back((*m)[1]);
           }
           for (auto m = std::sregex_iterator(b->begin(), b->end(), line); m != std::sregex_iterator(); ++m) {
             theirLines.push_back((*m)[1]);
           }
           // Differing counts mean a missing or an extra assertion, which must stay visible, and
           // equal numbers need no rewriting. DebugLib.c(210) against DebugLib.c(95), for
           // instance, becomes DebugLib.c(N) on both sides.
           if (ourLines.empty() || ourLines.size() != theirLines.size() || ourLines == theirLines) {
             continue;
           }
           *a = std::regex_replace(*a, line, "DebugLib.c(N)");
           *b = std::regex_replace(*b, line, "DebugLib.c(N)");
           shown = true;
         }
         return shown;
       }},
      {"a NULL format outside the mask",
       "the package's DebugPrint asks the mask first, and a message outside it produces no traffic whatever its "
       "format: ours sends nothing and takes no breakpoint in any variant; BaseDebugLibSerialPort asserts on the "
       "NULL format before it asks the mask",
       {"default", "props-1D", "props-0F", "props-2F", "props-3F", "props-1B", "props-17"},
       [](const Case& c, std::uint8_t, Observation& ours, Observation& theirs) {
         // Ours must be silent and its trace a prefix of theirs, which goes on to send the
         // assertion. The regex covers all of their COM1, so output beyond that single report is
         // not explained here.
         if (c.group != Group::NullFormatOutOfMask || !ours.com1.empty() || !ours.com2.empty() ||
             ours.breakpoints != 0 || ours.deadLoop || !ours.returned || !IsPrefix(ours.accesses, theirs.accesses) ||
             !std::regex_match(theirs.com1, kNullFormatAssertion) || theirs.com2 != theirs.com1) {
           return false;
         }
         // After this copy Differences finds nothing in the case, so the condition above is the
         // whole test of it. To tighten the entry, add to that condition.
         theirs = ours;
         return true;
       }},
      {"a NULL format in the mask",
       "ours reports the assertion \"Format != NULL\" from DebugLib.c once on each UART (and takes the "
       "breakpoint where it is enabled) where assertions are on, sends nothing where they are off, and returns "
       "without formatting; BaseDebugLibSerialPort formats anyway, BasePrintLib asserts on the NULL format too, "
       "and the console receives whatever bytes the unterminated message buffer held (stack contents)",
       kAllButDeadLoop,
       [](const Case& c, std::uint8_t properties, Observation& ours, Observation& theirs) {
         // With assertions off our output is empty and the prefix test on the text holds of
         // itself; the demand for silence is then made by OursReportsExactly.
         if (c.group != Group::NullFormatInMask || !OursReportsExactly(ours, properties, kNullFormatAssertion) ||
             theirs.com1.compare(0, ours.com1.size(), ours.com1) != 0 ||
             theirs.com2 != theirs.com1 || !IsPrefix(ours.accesses, theirs.accesses) ||
             ours.deadLoop != theirs.deadLoop || ours.returned != theirs.returned) {
           return false;
         }
         // What follows ours: BasePrintLib's assertion when assertions are
         // on, then whatever the buffer held, perhaps nothing.
         std::smatch rest;
         const std::string after = theirs.com1.substr(ours.com1.size());
         // match_continuous ties the match to the start of the remainder, so BasePrintLib's
         // assertion has to follow ours directly, while the bytes after it are left free.
         const bool printLibAsserted =
             std::regex_search(after, rest, kPrintLibNullFormatAssertion, std::regex_constants::match_continuous);
         // Checked both ways: the second assertion must be there when assertions are on and must
         // be absent when they are off.
         if (printLibAsserted != ((properties & kAssertEnabled) != 0)) {
           return false;
         }
         theirs = ours;
         return true;
       }},
      {"DebugClearMemory of NULL",
       "ours reports the assertion \"Buffer != NULL\" from DebugLib.c once on each UART (and takes the "
       "breakpoint where it is enabled) where assertions are on, sends nothing where they are off, writes nothing "
       "and returns NULL; BaseDebugLibSerialPort fills through the NULL pointer, which ends the host process "
       "(UBSan: store to null pointer) and on a board overwrites the interrupt vectors at address 0",
       kAllButDeadLoop,
       [](const Case& c, std::uint8_t properties, Observation& ours, Observation& theirs) {
         // A child that failed in some other way, such as by running out of time, does not count
         // as this difference; its failure text has to say that it ended abnormally.
         if (c.group != Group::ClearNull || theirs.ran || theirs.failure.find("ended abnormally") == std::string::npos ||
             !ours.ran || ours.result != 1 || !OursReportsExactly(ours, properties, kNullBufferAssertion)) {
           return false;
         }
         // Also sets theirs.ran, without which Differences would still report the side that did
         // not run.
         theirs = ours;
         return true;
       }},
  };
  return list;
}

// The mask is stated here and not read from the image, so it has to agree with how both variants
// are built; the entries derive the expected reports and breakpoints from it.
struct VariantPair {
  const char* ours;
  const char* theirs;
  std::uint8_t properties;  // the variants' PcdDebugPropertyMask
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// VariantPair. Without it a failing parameter would be printed as raw bytes.
void PrintTo(const VariantPair& pair, std::ostream* out) { *out << pair.ours; }

class DebugLibReference : public testing::TestWithParam<VariantPair> {};

TEST_P(DebugLibReference, BehavesAsBaseDebugLibSerialPort) {
  const VariantPair& pair = GetParam();
  std::vector<const KnownDifference*> known;
  for (const KnownDifference& entry : KnownDifferences()) {
    // The list holds std::string, so this compares the text of the name and not the address of the
    // literal.
    if (std::find(entry.variants.begin(), entry.variants.end(), pair.ours) != entry.variants.end()) {
      known.push_back(&entry);
    }
  }
  std::vector<bool> seen(known.size(), false);
  // Differences gather here instead of failing at once, so one run shows every case that differs.
  std::string report;
  const std::vector<Case> cases = Cases();
  for (const Case& c : cases) {
    Observation ours = RunCase(pair.ours, c.setup, c.body);
    Observation theirs = RunCase(pair.theirs, c.setup, c.body);
    // Without our observation there is nothing to hold the other against, so the test stops.
    // Theirs is allowed to fail, since DebugClearMemory of NULL ends its process; an unexplained
    // failure shows up in Differences.
    ASSERT_TRUE(ours.ran) << c.name << ": " << ours.failure;
    // No break after a hit, as one case can need several entries: a NULL format in the mask first
    // has its line numbers made equal and then its extra output explained.
    for (std::size_t i = 0; i < known.size(); ++i) {
      if (known[i]->apply(c, pair.properties, ours, theirs)) {
        seen[i] = true;
      }
    }
    const std::string differences = Differences(ours, theirs);
    if (!differences.empty()) {
      report += c.name + ":\n" + differences;
    }
  }
  // Recorded ahead of the expectations, so the count is in the result even when differences are
  // found.
  RecordProperty("cases", static_cast<int>(cases.size()));
  std::cout << "compared " << cases.size() << " cases on " << pair.ours << " and " << pair.theirs << "\n";
  EXPECT_EQ(report, "") << "differences that the list of known differences does not name";
  // Keeps the list from outliving its reasons: an entry that names this variant must have applied
  // to at least one case.
  for (std::size_t i = 0; i < known.size(); ++i) {
    EXPECT_TRUE(seen[i]) << "the known difference '" << known[i]->name << "' shows in no case of " << pair.ours
                         << ": the list is out of date";
  }
}

// The suffix of each name is its property mask, and default stands for 0x1F. Five of the others
// clear one bit of that (0x1E, 0x1D, 0x0F, 0x1B, 0x17), 0x3F adds 0x20, and 0x2F has 0x20 in place
// of 0x10.
INSTANTIATE_TEST_SUITE_P(
    Variants, DebugLibReference,
    testing::Values(VariantPair{"default", "edk2-debuglib", 0x1F},
                    VariantPair{"props-1E", "edk2-debuglib-props-1E", 0x1E},
                    VariantPair{"props-1D", "edk2-debuglib-props-1D", 0x1D},
                    VariantPair{"props-0F", "edk2-debuglib-props-0F", 0x0F},
                    VariantPair{"props-2F", "edk2-debuglib-props-2F", 0x2F},
                    VariantPair{"props-3F", "edk2-debuglib-props-3F", 0x3F},
                    VariantPair{"props-1B", "edk2-debuglib-props-1B", 0x1B},
                    VariantPair{"props-17", "edk2-debuglib-props-17", 0x17}),
    [](const testing::TestParamInfo<VariantPair>& info) {
      // GoogleTest does not accept a hyphen in a parameter name, so props-1E becomes props_1E.
      std::string name = info.param.ours;
      std::replace(name.begin(), name.end(), '-', '_');
      return name;
    });

}  // namespace
}  // namespace quarn::test
