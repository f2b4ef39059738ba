// What the driver-core tests share: the published record's GUID and bytes,
// and trace queries of their own.
//
// Copyright (c) 2026, Quarn Firmware. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "DriverHarness.h"
#include "DriverReports.h"
#include "TraceQueries.h"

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

// ---- Trace queries

// The first access of the debug library constructor: the LPC bridge's
// private register window address into 0xCF8.
bool IsSerialConsoleStart(const model::Access& access);

}  // namespace quarn::test
