// The report lines the driver's debug library writes, and where in the
// repository's sources the reporting statements sit: what the driver test
// suites expect on the console.
#pragma once

#include <string>
#include <string_view>

extern "C" {
#include <Uefi.h>
}

namespace quarn::test {

// Repository-relative sources whose names the reports carry.
inline constexpr std::string_view kGlueSource =
    "Standalone/AutoGen/QuarnRuxelInterfaceDxe/AutoGen.c";
inline constexpr std::string_view kDriverSource =
    "Feature/QuarnRuxelInterfaceDxe/QuarnRuxelInterfaceDxe.c";
inline constexpr std::string_view kDebugLibSource = "Library/DebugLib/DebugLib.c";

// "ASSERT [QuarnRuxelInterface] <file>(<line>): <description>" and CR LF;
// the file as the build recorded it.
std::string AssertionLine(std::string_view file, UINTN line, std::string_view description);
// The error-status line of ASSERT_EFI_ERROR with the status's name.
std::string StatusLine(std::string_view statusName);

// The line of the first line holding `statement` at or after the first line
// holding `anchor` in a repository source; fails the test (and gives 0) when
// there is none.
UINTN SourceLine(std::string_view source, std::string_view anchor, std::string_view statement);

// The line the entry glue reports a failing constructor or destructor on:
// the ASSERT_EFI_ERROR after its call.
UINTN GlueReportLine(std::string_view routine);

// What the entry glue writes for a failing constructor or destructor
// `routine`: the error-status line when the mask lets it through, then the
// assertion line, which names the glue as `glueFile`.
std::string GlueReport(std::string_view glueFile, std::string_view routine, std::string_view statusName,
                       bool statusLine, bool assertionLine);

}  // namespace quarn::test
