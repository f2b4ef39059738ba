// The configuration table and the HOB list.
#include "Firmware/ConfigurationTable.h"

#include "Firmware/TableHeader.h"

namespace quarn::model {

ConfigurationTable::ConfigurationTable(EFI_SYSTEM_TABLE& systemTable) : systemTable_(systemTable) {
  UpdateSystemTable();
}

void ConfigurationTable::Add(const EFI_GUID& guid, void* table) {
  entries_.push_back({guid, table});
  UpdateSystemTable();
}

void ConfigurationTable::Clear() {
  entries_.clear();
  UpdateSystemTable();
}

void ConfigurationTable::UpdateSystemTable() {
  systemTable_.NumberOfTableEntries = entries_.size();
  // Growing the vector can move its storage, so the pointer and the count are published again
  // after each change; an empty list gives NULL and zero. The CRC comes last because it covers
  // both fields.
  systemTable_.ConfigurationTable = entries_.empty() ? nullptr : entries_.data();
  UpdateHeaderCrc(systemTable_);
}

}  // namespace quarn::model
