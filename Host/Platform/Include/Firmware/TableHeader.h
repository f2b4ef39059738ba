// The CRC-32 that UEFI tables carry in their header.
//
// Copyright (c) 2026, Quarn Firmware. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#pragma once

#include <cstdint>
#include <span>

#include "Efi.h"

namespace quarn::model {

// CRC-32 as UEFI uses it (IEEE 802.3, reflected, initial and final XOR all
// ones).
std::uint32_t Crc32(std::span<const std::uint8_t> bytes);

// Sets Hdr.CRC32 of a table: the CRC-32 of the whole table with that field
// 0, as the table's header size (the size of the table) covers it.
template <typename Table>
void UpdateHeaderCrc(Table& table) {
  table.Hdr.CRC32 = 0;
  table.Hdr.CRC32 = Crc32({reinterpret_cast<const std::uint8_t*>(&table), sizeof table});
}

}  // namespace quarn::model
