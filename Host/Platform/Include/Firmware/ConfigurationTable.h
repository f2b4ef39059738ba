// The system table's configuration table, and the HOB list that the earlier
// boot phase hands over through it. Every change keeps the system table's
// NumberOfTableEntries, ConfigurationTable and header CRC in step. Nothing
// here is a boot service, so nothing is traced.
//
// Copyright (c) 2026, Quarn Firmware. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#pragma once

#include <span>
#include <vector>

#include "Efi.h"
#include "HobList.h"

namespace quarn::model {

class ConfigurationTable {
 public:
  // Starts empty: NumberOfTableEntries 0, pointer NULL.
  explicit ConfigurationTable(EFI_SYSTEM_TABLE& systemTable);
  ConfigurationTable(const ConfigurationTable&) = delete;
  ConfigurationTable& operator=(const ConfigurationTable&) = delete;

  // Appends an entry (a GUID may appear more than once).
  void Add(const EFI_GUID& guid, void* table);
  // No configuration table at all.
  void Clear();
  std::span<const EFI_CONFIGURATION_TABLE> Entries() const { return entries_; }

  model::HobList& HobList() { return hobList_; }
  // Adds the entry that points at HobList().
  void PublishHobList() { Add(kHobListGuid, hobList_.Data()); }

 private:
  void UpdateSystemTable();

  EFI_SYSTEM_TABLE& systemTable_;
  std::vector<EFI_CONFIGURATION_TABLE> entries_;
  model::HobList hobList_;
};

}  // namespace quarn::model
