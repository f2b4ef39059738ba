// The UEFI firmware an image runs under: a system table and a complete
// boot-services table in the firmware calling convention. The services a
// DXE driver of this kind needs are real, with UEFI semantics: TPL raise and
// restore, the pool, the handle database with its protocol services,
// CopyMem, SetMem and CalculateCrc32. Every other member answers
// EFI_UNSUPPORTED. Every call is traced.
//
// The firmware is made of its parts, each in Firmware/: the TPL
// (TaskPriority), the pool (Pool), the handle database (HandleDatabase) and
// the configuration table with the HOB list (ConfigurationTable). Every
// service call of every part goes through one ServiceCalls, which records it
// and injects faults. This class owns the parts and the two tables and
// offers all of it in one place.
//
// The table entries act on the firmware of the current platform (see
// Platform.h). The same services are public member functions, so C++ code
// can use them directly.
//
// Fault injection makes the Nth call of a service, counted from when the
// fault is armed, return a chosen status without doing anything else.
//
// Not modelled: events and timers, images, device paths, and the interrupt
// flag changes real firmware makes when the TPL crosses TPL_HIGH_LEVEL (so
// the interrupt-flag entries in the trace are the image's own).
//
// Copyright (c) 2026, Quarn Firmware. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "Firmware/ConfigurationTable.h"
#include "Firmware/HandleDatabase.h"
#include "Firmware/Pool.h"
#include "Firmware/ServiceCalls.h"
#include "Firmware/TableHeader.h"
#include "Firmware/TaskPriority.h"
#include "HobList.h"
#include "Trace.h"

namespace quarn::model {

class Firmware {
 public:
  // Every byte of a new pool allocation, so a missing zero-fill shows.
  static constexpr std::uint8_t kPoolFill = Pool::kFill;
  // The protocol a model image handle carries (a model-private GUID).
  static constexpr EFI_GUID kImageHandleGuid = {
      0x6A1E3C70, 0x55B2, 0x4D0E, {0x9F, 0x21, 0x3B, 0x7C, 0x84, 0x0D, 0xE6, 0x19}};

  explicit Firmware(Trace& trace);
  Firmware(const Firmware&) = delete;
  Firmware& operator=(const Firmware&) = delete;

  EFI_SYSTEM_TABLE* SystemTable() { return &systemTable_; }
  EFI_BOOT_SERVICES* BootServices() { return &bootServices_; }

  // ---- TPL
  EFI_TPL Tpl() const { return tpl_.Current(); }
  // Sets the TPL in force, as if the image were called at it; not traced.
  void SetTpl(EFI_TPL tpl) { tpl_.Set(tpl); }

  // ---- Pool
  // Outstanding, oldest first.
  std::vector<PoolAllocation> Allocations() const { return pool_.Allocations(); }
  std::size_t OutstandingAllocations() const { return pool_.OutstandingAllocations(); }
  std::size_t OutstandingBytes() const { return pool_.OutstandingBytes(); }
  std::optional<PoolAllocation> FindAllocation(const void* pointer) const {
    return pool_.Find(pointer);
  }

  // ---- Handle database
  // A new handle carrying kImageHandleGuid (interface NULL), to pass as an
  // image's ImageHandle; not traced.
  EFI_HANDLE CreateImageHandle() { return handles_.CreateHandle(kImageHandleGuid, nullptr); }
  // A new handle carrying one protocol, as other firmware would have
  // installed it; not traced.
  EFI_HANDLE CreateHandle(const EFI_GUID& protocol, void* interface) {
    return handles_.CreateHandle(protocol, interface);
  }
  bool HandleExists(EFI_HANDLE handle) const { return handles_.Exists(handle); }
  std::vector<EFI_HANDLE> Handles() const { return handles_.Handles(); }  // in creation order
  std::vector<EFI_HANDLE> HandlesWith(const EFI_GUID& protocol) const {
    return handles_.HandlesWith(protocol);
  }
  // The protocols on a handle in installation order; empty for an unknown
  // handle.
  std::vector<Guid> ProtocolsOn(EFI_HANDLE handle) const { return handles_.ProtocolsOn(handle); }
  // The interface of a protocol on a handle; nullopt when the handle does not
  // carry it (an interface may itself be NULL).
  std::optional<void*> InterfaceOn(EFI_HANDLE handle, const EFI_GUID& protocol) const {
    return handles_.InterfaceOn(handle, protocol);
  }

  // ---- Fault injection
  // The nth call (1-based) of `service` from now returns `status`. Throws
  // std::invalid_argument for nth 0. Replaces a fault armed before.
  void FailCall(Service service, unsigned nth, EFI_STATUS status) {
    calls_.FailCall(service, nth, status);
  }
  bool FaultArmed(Service service) const { return calls_.FaultArmed(service); }

  // ---- Configuration table
  // Appends an entry (a GUID may appear more than once).
  void AddConfigurationTable(const EFI_GUID& guid, void* table) { configuration_.Add(guid, table); }
  // No configuration table at all: NumberOfTableEntries 0, pointer NULL.
  void ClearConfigurationTable() { configuration_.Clear(); }
  std::span<const EFI_CONFIGURATION_TABLE> ConfigurationTable() const {
    return configuration_.Entries();
  }

  // ---- HOB list
  model::HobList& HobList() { return configuration_.HobList(); }
  // Adds the configuration-table entry that points at HobList().
  void PublishHobList() { configuration_.PublishHobList(); }

  // ---- The boot services (what the table entries call)
  EFI_TPL RaiseTpl(EFI_TPL newTpl) { return tpl_.RaiseTpl(newTpl); }
  void RestoreTpl(EFI_TPL oldTpl) { tpl_.RestoreTpl(oldTpl); }
  EFI_STATUS AllocatePool(EFI_MEMORY_TYPE type, UINTN size, VOID** buffer) {
    return pool_.AllocatePool(type, size, buffer);
  }
  EFI_STATUS FreePool(VOID* buffer) { return pool_.FreePool(buffer); }
  EFI_STATUS InstallProtocolInterface(EFI_HANDLE* handle, EFI_GUID* protocol,
                                      EFI_INTERFACE_TYPE interfaceType, VOID* interface) {
    return handles_.InstallProtocolInterface(handle, protocol, interfaceType, interface);
  }
  EFI_STATUS UninstallProtocolInterface(EFI_HANDLE handle, EFI_GUID* protocol, VOID* interface) {
    return handles_.UninstallProtocolInterface(handle, protocol, interface);
  }
  EFI_STATUS HandleProtocol(EFI_HANDLE handle, EFI_GUID* protocol, VOID** interface) {
    return handles_.HandleProtocol(handle, protocol, interface);
  }
  EFI_STATUS LocateHandle(EFI_LOCATE_SEARCH_TYPE searchType, EFI_GUID* protocol,
                          VOID* searchKey, UINTN* bufferSize, EFI_HANDLE* buffer) {
    return handles_.LocateHandle(searchType, protocol, searchKey, bufferSize, buffer);
  }
  EFI_STATUS LocateHandleBuffer(EFI_LOCATE_SEARCH_TYPE searchType, EFI_GUID* protocol,
                                VOID* searchKey, UINTN* noHandles, EFI_HANDLE** buffer) {
    return handles_.LocateHandleBuffer(searchType, protocol, searchKey, noHandles, buffer);
  }
  EFI_STATUS LocateProtocol(EFI_GUID* protocol, VOID* registration, VOID** interface) {
    return handles_.LocateProtocol(protocol, registration, interface);
  }
  EFI_STATUS ProtocolsPerHandle(EFI_HANDLE handle, EFI_GUID*** protocolBuffer,
                                UINTN* protocolBufferCount) {
    return handles_.ProtocolsPerHandle(handle, protocolBuffer, protocolBufferCount);
  }
  EFI_STATUS InstallMultipleProtocolInterfaces(EFI_HANDLE* handle,
                                               std::span<const ProtocolPair> pairs) {
    return handles_.InstallMultipleProtocolInterfaces(handle, pairs);
  }
  EFI_STATUS UninstallMultipleProtocolInterfaces(EFI_HANDLE handle,
                                                 std::span<const ProtocolPair> pairs) {
    return handles_.UninstallMultipleProtocolInterfaces(handle, pairs);
  }
  EFI_STATUS CalculateCrc32(VOID* data, UINTN dataSize, UINT32* crc32);
  void CopyMem(VOID* destination, VOID* source, UINTN length);
  void SetMem(VOID* buffer, UINTN size, UINT8 value);
  // A member the model does not implement: traced, EFI_UNSUPPORTED.
  EFI_STATUS Unsupported(const char* name);

 private:
  // Declared in the order they are built: each part refers only to those
  // above it.
  ServiceCalls calls_;
  EFI_BOOT_SERVICES bootServices_;
  std::array<CHAR16, 24> vendor_;
  EFI_SYSTEM_TABLE systemTable_;
  TaskPriority tpl_{calls_};
  Pool pool_{calls_};
  HandleDatabase handles_{calls_, pool_};
  model::ConfigurationTable configuration_{systemTable_};
};

}  // namespace quarn::model
