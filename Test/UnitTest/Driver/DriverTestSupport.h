// What the driver-core tests share: the published record's GUID and bytes,
// the reports the image writes, and small trace queries.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "DriverHarness.h"

extern "C" {
#include <Uefi.h>
}

namespace quarn::test {

// The interface protocol's GUID, as its readers know it.
inline constexpr EFI_GUID kRuxelGuid = {
    0x98C694AF, 0x5A49, 0x4D60, {0xA9, 0x5B, 0xE0, 0x0F, 0xF1, 0xEE, 0xE8, 0x53}};

// The 40 bytes every reader of the interface record expects.
inline constexpr std::array<std::uint8_t, 40> kRecordBytes = {
    0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // Revision
    0x20, 0x00,                                      // Word0
    0x20, 0xFF, 0x4A, 0x0A,                          // Byte0..Byte3
    0x07, 0x00,                                      // Word1
    0xA8, 0x0C,                                      // Word2
    0xA0, 0x0C,                                      // Word3
    0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,  // Pair
    0x00, 0x00, 0x00,                                // Byte4..Byte6
    0x00,                                            // alignment
    0x00, 0x00,                                      // Word4
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00,              // tail
};

// The private record's signature as it sits in memory: "RXL0", zero-extended.
inline constexpr std::array<std::uint8_t, 8> kPrivateSignature = {0x52, 0x58, 0x4C, 0x30,
                                                                  0,    0,    0,    0};
inline constexpr std::size_t kPrivateRecordSize = 56;
inline constexpr std::size_t kInterfaceOffset = 16;

// Repository-relative sources whose names the reports carry.
inline constexpr std::string_view kGlueSource =
    "Standalone/AutoGen/QuarnRuxelInterfaceDxe/AutoGen.c";
inline constexpr std::string_view kDriverSource =
    "Feature/QuarnRuxelInterfaceDxe/QuarnRuxelInterfaceDxe.c";

// The line of the first line holding `statement` at or after the first line
// holding `anchor` in a repository source; fails the test (and gives 0) when
// there is none.
UINTN SourceLine(std::string_view source, std::string_view anchor, std::string_view statement);

// The line the entry glue reports a failing constructor or destructor on:
// the ASSERT_EFI_ERROR after its call.
UINTN GlueReportLine(std::string_view routine);

// "ASSERT [QuarnRuxelInterface] <file>(<line>): <description>" and CR LF;
// the file is named relative to the repository, as the build records it.
std::string AssertionLine(std::string_view file, UINTN line, std::string_view description);
// The error-status line of ASSERT_EFI_ERROR with the status's name.
std::string StatusLine(std::string_view statusName);

// Puts the image's debug level (CMOS 0x7A..0x7D, least significant first)
// into the platform's CMOS.
void SetCmosLevel(DriverHarness& harness, std::uint32_t level);

// ---- Trace queries

bool IsCall(const model::Access& access, std::string_view name);
bool IsPortAccess(const model::Access& access, std::uint16_t first, std::uint16_t last);
bool IsPortWrite(const model::Access& access, std::uint16_t port);
// The first access of the debug library constructor: the LPC bridge's
// private register window address into 0xCF8.
bool IsSerialConsoleStart(const model::Access& access);

// Index of the first (last) entry that matches; entries.size() when none.
std::size_t FirstIndex(const std::vector<model::Access>& entries,
                       const std::function<bool(const model::Access&)>& match);
std::size_t LastIndex(const std::vector<model::Access>& entries,
                      const std::function<bool(const model::Access&)>& match);

}  // namespace quarn::test
