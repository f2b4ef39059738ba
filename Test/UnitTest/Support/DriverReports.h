// The report lines the driver's debug library writes, and where in the
// repository's sources the reporting statements sit: what the driver test
// suites expect on the console.
//
// Copyright (c) 2026, Quarn Firmware. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#pragma once

#include <string>
#include <string_view>

extern "C" {
#include <Uefi.h>
}

namespace quarn::test {

// Sources whose names the reports carry, by their bare file names as the
// image's build records them: repository-relative, or absolute. The entry
// glue is the AutoGen.c that EDK II generates for the default host image
// (its lines are the same in every variant's); the pool library is EDK II's.
inline constexpr std::string_view kGlueSource = QUARN_HOST_GLUE_SOURCE;
inline constexpr std::string_view kPoolSource =
    QUARN_EDK2_TREE "/MdePkg/Library/UefiMemoryAllocationLib/MemoryAllocationLib.c";
inline constexpr std::string_view kDriverSource =
    "Feature/QuarnRuxelInterfaceDxe/QuarnRuxelInterfaceDxe.c";
inline constexpr std::string_view kDebugLibSource = "Library/DebugLib/DebugLib.c";

// "ASSERT [QuarnRuxelInterface] <file>(<line>): <description>" and CR LF,
// with the source's bare file name, as the build recorded it.
std::string AssertionLine(std::string_view file, UINTN line, std::string_view description);

// The description of ASSERT_EFI_ERROR and ASSERT_RETURN_ERROR: their
// expression as EDK II's DebugLib.h expands it before it turns it into text.
std::string ErrorStatusDescription();
// The error-status line of ASSERT_EFI_ERROR (or of the check named) with
// the status's name.
std::string StatusLine(std::string_view statusName, std::string_view check = "ASSERT_EFI_ERROR");

// The line of the first line holding `statement` at or after the first line
// holding `anchor` in a source (repository-relative, or absolute); fails the test (and gives 0) when
// there is none.
UINTN SourceLine(std::string_view source, std::string_view anchor, std::string_view statement);

// The line the entry glue reports a failing constructor or destructor on:
// the status check (ASSERT_EFI_ERROR or ASSERT_RETURN_ERROR) after its call.
UINTN GlueReportLine(std::string_view routine);

// What the entry glue writes for a failing constructor or destructor
// `routine`: the error-status line when the mask lets it through, then the
// assertion line, which names the glue as `glueFile`.
std::string GlueReport(std::string_view glueFile, std::string_view routine, std::string_view statusName,
                       bool statusLine, bool assertionLine);

}  // namespace quarn::test
