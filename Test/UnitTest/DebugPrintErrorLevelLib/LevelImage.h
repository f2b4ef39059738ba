// One host image variant on a platform of the model, with the debug print
// level library's functions and globals bound, and the inputs its lookup
// reads (CMOS bytes 0x7A-0x7D, the HOB list) set up the way the earlier boot
// phase would leave them.
//
// Copyright (c) 2026, Quarn Firmware. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "DriverHarness.h"

extern "C" {
#include <Uefi.h>
#include <Guid/DebugMask.h>
}

namespace quarn::test {

using LibraryHook = EFI_STATUS(EFIAPI*)(EFI_HANDLE, EFI_SYSTEM_TABLE*);
using LevelQuery = UINT32(EFIAPI*)(VOID);
using LevelSetter = BOOLEAN(EFIAPI*)(UINT32);

// The mask the lookup would take from CMOS, least significant byte at 0x7A.
using CmosLevel = std::array<std::uint8_t, 4>;

// A CMOS value no other source in these tests produces.
inline constexpr CmosLevel kCmosBytes = {0x11, 0x22, 0x33, 0x44};
inline constexpr std::uint32_t kCmosMask = 0x44332211;

// The port trace of one lookup that reads CMOS: each offset written to the
// index port with bit 7 clear, then one read of the data port.
std::vector<model::Access> CmosLevelReads(const CmosLevel& bytes);

// The eight data bytes of a level HOB whose mask is `mask`, followed by
// `upper` in bytes 4-7 (which the lookup must ignore).
std::array<std::uint8_t, 8> LevelHobData(std::uint32_t mask, std::uint32_t upper = 0xEFBEADDE);

// Adds a level HOB for `mask` to `hobs`.
void AddLevelHob(model::HobList& hobs, std::uint32_t mask);
// Makes `hobs` one level HOB for `mask`, then the end.
void FillLevelList(model::HobList& hobs, std::uint32_t mask);

class LevelImage {
 public:
  explicit LevelImage(std::string_view variant = "default",
                      model::Preset preset = model::Preset::Board);

  DriverHarness& Harness() { return harness_; }
  model::Firmware& Firmware() { return harness_.Firmware(); }
  model::Trace& Trace() { return harness_.Trace(); }

  // The library's entry points, called as the entry glue calls them.
  EFI_STATUS Construct() { return constructor_(harness_.ImageHandle(), harness_.SystemTable()); }
  EFI_STATUS Construct(EFI_SYSTEM_TABLE* systemTable) {
    return constructor_(harness_.ImageHandle(), systemTable);
  }
  EFI_STATUS Destruct() { return destructor_(harness_.ImageHandle(), harness_.SystemTable()); }
  std::uint32_t Level() { return query_(); }
  bool SetLevel(std::uint32_t level) { return setter_(level) != FALSE; }

  // The protocol instance the image offers (installed or not).
  EFI_DEBUG_MASK_PROTOCOL& Protocol() { return *protocol_; }
  // The debug-mask interface on the image handle, or nullptr.
  EFI_DEBUG_MASK_PROTOCOL* Installed();

  // The library's module globals.
  UINT32& MaskGlobal() { return *mask_; }
  BOOLEAN& Settled() { return *settled_; }
  EFI_SYSTEM_TABLE*& StoredSystemTable() { return *systemTable_; }

  void SetCmosLevel(const CmosLevel& bytes);
  // The accesses to the CMOS ports so far.
  std::vector<model::Access> CmosTrace() { return Trace().Ports(0x70, 0x71); }
  // The offsets 0x7A-0x7D read through the data port so far.
  std::size_t CmosLevelByteReads();

  // Replaces the published HOB list's contents; the caller closes the list.
  model::HobList& FreshHobList();
  // A list holding one level HOB for `mask`, then the end.
  void PublishLevelHob(std::uint32_t mask);

 private:
  DriverHarness harness_;
  LibraryHook constructor_;
  LibraryHook destructor_;
  LevelQuery query_;
  LevelSetter setter_;
  EFI_DEBUG_MASK_PROTOCOL* protocol_;
  UINT32* mask_;
  BOOLEAN* settled_;
  EFI_SYSTEM_TABLE** systemTable_;
};

}  // namespace quarn::test
