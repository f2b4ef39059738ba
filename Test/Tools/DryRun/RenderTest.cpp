// The text and JSON renderings of a report.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>

#include "DryRun/Render.h"
#include "JsonCheck.h"

namespace quarn::dryrun {
namespace {

// A small report with the parts whose rendering can go wrong: a phase with
// a status and one without, an empty phase, a quote in a meaning, a record
// longer than one hex row, text with control bytes and a backslash.
Report SmallReport() {
  Report report;
  report.image = "QuarnRuxelInterface-test.so";
  // The tab is a real control byte, which JSON does not allow raw inside a string.
  report.settings = {{"preset", "board"}, {"note", "tab\there"}};
  // Designated initializers must follow the member order of the struct, and members left out keep
  // their defaults. The written value '"' is 0x22, the number that the raw and meaning texts show.
  report.phases.push_back({.load = 1,
                           .title = "driver entry",
                           .function = "QuarnRuxelInterfaceEntry",
                           .status = EFI_DEVICE_ERROR,
                           .lines = {{.number = 7,
                                      .access = model::PortWrite(0x3F8, 1, '"'),
                                      .raw = "out8  0x03F8     0x22",
                                      .meaning = "UART 0x3F8 THR <- 0x22 '\"'"}}});
  // Function, status and lines stay unset. The status appears inside the title instead, so the
  // renderers must not add one of their own.
  report.phases.push_back({.load = 2, .title = "entry glue after DebugLevelDestructor returned EFI_NOT_FOUND"});
  report.uarts.push_back({.base = 0x3F8, .summary = "115200 baud (divisor 1)"});
  // 18 bytes fill one row of 16 and leave 2 for a second, which shows that the row offset advances
  // to 0x10.
  report.protocols.push_back({.handle = "handle#1",
                              .guid = "gQuarnRuxelInterfaceProtocolGuid",
                              .interface = "pool#1+0x10",
                              .fields = {"Revision 1"},
                              .record = std::vector<std::uint8_t>(18, 0xAB)});
  report.transmitted.push_back({"UART 0x3F8", {'a', '"', '\\', '\r', '\n', 'b'}});
  report.loads.push_back({.load = 1, .imageHandle = "image handle", .status = EFI_DEVICE_ERROR, .debugMask = 0x80000000});
  return report;
}

bool Contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

TEST(RenderText, PhasesCarryLoadTitleFunctionAndStatus) {
  const std::string text = RenderText(SmallReport());
  // The leading line feed pins the heading to the start of a line, and the spaces pin the column
  // layout, so a change of width in the renderer shows up here.
  EXPECT_TRUE(Contains(text, "\n  == load 1: driver entry; QuarnRuxelInterfaceEntry() returned EFI_DEVICE_ERROR\n"
                             "     7  out8  0x03F8     0x22        UART 0x3F8 THR <- 0x22 '\"'\n"))
      << text;
  EXPECT_TRUE(Contains(text, "\n  == load 2: entry glue after DebugLevelDestructor returned EFI_NOT_FOUND\n"
                             "         (no access and no boot-service call)\n"))
      << text;
}

TEST(RenderText, RecordsAreDumpedSixteenBytesARowAndTextIsCutAfterLineFeeds) {
  const std::string text = RenderText(SmallReport());
  EXPECT_TRUE(Contains(text, "        record, 18 bytes:\n"
                             "          +0x00  AB AB AB AB AB AB AB AB AB AB AB AB AB AB AB AB\n"
                             "          +0x10  AB AB\n"))
      << text;
  // The line feed is printed as \n and then ends the row, so "b" starts a new one. The backslash
  // is doubled, while the quote inside the text stays as it is.
  EXPECT_TRUE(Contains(text, "  UART 0x3F8: 6 bytes\n    \"a\"\\\\\\r\\n\"\n    \"b\"\n")) << text;
  EXPECT_TRUE(Contains(text, "  Debug mask\n    load 1: 0x80000000, not settled yet\n")) << text;
  // EFI_DEVICE_ERROR is error code 7 with the top bit of a 64-bit status set.
  EXPECT_TRUE(Contains(text, "Entry status\n  load 1 (image handle): EFI_DEVICE_ERROR (0x8000000000000007)\n")) << text;
}

TEST(RenderText, AbsentDevicesAreSaidSo) {
  Report report = SmallReport();
  // The small report has a UART but sets nothing for the Super I/O or the chipset, so this is the
  // one part to remove.
  report.uarts.clear();
  const std::string text = RenderText(report);
  EXPECT_TRUE(Contains(text, "  UARTs\n    none\n"));
  EXPECT_TRUE(Contains(text, "  Super I/O logical devices\n    no Super I/O\n"));
  EXPECT_TRUE(Contains(text, "  Chipset\n    no PCI configuration space\n"));
}

TEST(RenderJson, IsWellFormedAndEscapesQuotesBackslashesAndControlBytes) {
  const std::string json = RenderJson(SmallReport());
  // The substring checks below cannot notice a missing comma or bracket elsewhere. Comparing with
  // "" makes a failure print the offset and the reason.
  EXPECT_EQ(test::JsonError(json), "") << json;
  EXPECT_TRUE(Contains(json, R"("note": "tab\u0009here")")) << json;
  EXPECT_TRUE(Contains(json, R"("meaning": "UART 0x3F8 THR <- 0x22 '\"'")")) << json;
  // Transmitted bytes are escaped twice, first as in the text rendering and then for JSON: one
  // backslash becomes two and then four, and a carriage return becomes \r and then \\r. The tab in
  // the note above is escaped once.
  EXPECT_TRUE(Contains(json, R"("text": "a\"\\\\\\r\\nb")")) << json;
  EXPECT_TRUE(Contains(json, R"("record": [
          "+0x00  AB AB AB AB AB AB AB AB AB AB AB AB AB AB AB AB",
          "+0x10  AB AB"
        ])"))
      << json;
}

TEST(RenderJson, EachTraceEntryIsOneLineAndGlueHasNoFunctionOrStatus) {
  const std::string json = RenderJson(SmallReport());
  // The line feeds at both ends prove that the entry stands on one line. No comma follows the
  // brace because the phase has a single entry.
  EXPECT_TRUE(Contains(json, "\n        {\"n\": 7, \"kind\": \"IoWrite\", \"address\": \"0x03F8\", \"width\": 1, "
                             "\"value\": \"0x22\", \"raw\": \"out8  0x03F8     0x22\", \"meaning\": "
                             "\"UART 0x3F8 THR <- 0x22 '\\\"'\"}\n"))
      << json;
  // The second phase: unset members are written as null and the empty trace as [], so the keys are
  // still present.
  EXPECT_TRUE(Contains(json, "\"function\": null,\n      \"status\": null,\n      \"trace\": []")) << json;
  EXPECT_TRUE(Contains(json, "\"status\": \"EFI_DEVICE_ERROR\"")) << json;
}

TEST(JsonCheck, RejectsWhatIsNotJson) {
  // The checker is tested itself, since one that accepted everything would let the well-formedness
  // test above pass for any output. This valid sample guards the other direction.
  EXPECT_EQ(test::JsonError(R"({"a": [1, "b", true, null, {}]})"), "");
  EXPECT_NE(test::JsonError(R"({"a": 1,})"), "");
  EXPECT_NE(test::JsonError(R"({"a" 1})"), "");
  EXPECT_NE(test::JsonError(R"(["a\q"])"), "");
  // Not a raw string, unlike its neighbours, so \t becomes a real tab, byte 0x09, inside the JSON
  // string.
  EXPECT_NE(test::JsonError("[\"a\tb\"]"), "");
  EXPECT_NE(test::JsonError(R"([1] [2])"), "");
  // The text is "[1": the number ends at offset 2, where Sequence() finds neither a comma nor the
  // closing bracket.
  EXPECT_NE(test::JsonError(R"([1)"), "");
}

}  // namespace
}  // namespace quarn::dryrun
