// The handle database: handles and the protocols installed on them, with
// the protocol-handler services. A handle exists while it carries at least
// one protocol. Lookups answer in creation order, and in installation order
// within a handle. No protocol notification is ever registered, so a
// registration or search key finds nothing.
//
// Copyright (c) 2026, Quarn Firmware. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "Firmware/Pool.h"
#include "Firmware/ServiceCalls.h"

namespace quarn::model {

// One GUID / interface pair of the multiple-protocol services.
struct ProtocolPair {
  const EFI_GUID* guid;
  void* interface;
};

// The NULL-terminated GUID / interface pairs that follow the first argument
// of the multiple-protocol services, read in the firmware's variadic
// convention.
std::vector<ProtocolPair> CollectProtocolPairs(VA_LIST& args);

class HandleDatabase {
 public:
  // The lookup services hand out their buffers from `pool`.
  HandleDatabase(ServiceCalls& calls, Pool& pool) : calls_(calls), pool_(pool) {}
  HandleDatabase(const HandleDatabase&) = delete;
  HandleDatabase& operator=(const HandleDatabase&) = delete;

  // A new handle carrying one protocol, as other firmware would have
  // installed it; not traced.
  EFI_HANDLE CreateHandle(const EFI_GUID& protocol, void* interface);
  bool Exists(EFI_HANDLE handle) const { return Find(handle) != nullptr; }
  std::vector<EFI_HANDLE> Handles() const;
  std::vector<EFI_HANDLE> HandlesWith(const EFI_GUID& protocol) const;
  // Empty for an unknown handle.
  std::vector<Guid> ProtocolsOn(EFI_HANDLE handle) const;
  // nullopt when the handle does not carry the protocol (an interface may
  // itself be NULL).
  std::optional<void*> InterfaceOn(EFI_HANDLE handle, const EFI_GUID& protocol) const;

  EFI_STATUS InstallProtocolInterface(EFI_HANDLE* handle, EFI_GUID* protocol,
                                      EFI_INTERFACE_TYPE interfaceType, VOID* interface);
  EFI_STATUS UninstallProtocolInterface(EFI_HANDLE handle, EFI_GUID* protocol, VOID* interface);
  EFI_STATUS InstallMultipleProtocolInterfaces(EFI_HANDLE* handle,
                                               std::span<const ProtocolPair> pairs);
  EFI_STATUS UninstallMultipleProtocolInterfaces(EFI_HANDLE handle,
                                                 std::span<const ProtocolPair> pairs);
  EFI_STATUS HandleProtocol(EFI_HANDLE handle, EFI_GUID* protocol, VOID** interface);
  EFI_STATUS LocateHandle(EFI_LOCATE_SEARCH_TYPE searchType, EFI_GUID* protocol,
                          VOID* searchKey, UINTN* bufferSize, EFI_HANDLE* buffer);
  EFI_STATUS LocateHandleBuffer(EFI_LOCATE_SEARCH_TYPE searchType, EFI_GUID* protocol,
                                VOID* searchKey, UINTN* noHandles, EFI_HANDLE** buffer);
  EFI_STATUS LocateProtocol(EFI_GUID* protocol, VOID* registration, VOID** interface);
  EFI_STATUS ProtocolsPerHandle(EFI_HANDLE handle, EFI_GUID*** protocolBuffer,
                                UINTN* protocolBufferCount);

 private:
  struct ProtocolEntry {
    const EFI_GUID* guid;  // interned, stable for the database's lifetime
    void* interface;
  };
  // A handle is the address of its record.
  struct HandleRecord {
    std::vector<ProtocolEntry> protocols;
  };
  // What a LocateHandle search finds.
  struct Found {
    EFI_STATUS status;
    std::vector<EFI_HANDLE> handles;
  };

  const EFI_GUID* Intern(const EFI_GUID& guid);
  HandleRecord* Find(EFI_HANDLE handle) const;
  EFI_HANDLE NewHandle(std::vector<ProtocolEntry> protocols);
  void RemoveHandle(HandleRecord* record);
  EFI_STATUS AddProtocols(EFI_HANDLE* handle, std::span<const ProtocolPair> pairs,
                          ServiceCall& call);
  EFI_STATUS RemoveProtocols(EFI_HANDLE handle, std::span<const ProtocolPair> pairs);
  Found Search(EFI_LOCATE_SEARCH_TYPE searchType, const EFI_GUID* protocol,
               const VOID* searchKey) const;

  ServiceCalls& calls_;
  Pool& pool_;
  std::deque<EFI_GUID> guids_;
  std::vector<std::unique_ptr<HandleRecord>> handles_;
  // Removed handles stay allocated so their addresses are never handed out
  // again: a stale handle keeps reading as invalid.
  std::vector<std::unique_ptr<HandleRecord>> retiredHandles_;
};

}  // namespace quarn::model
