// The handle database and the protocol-handler services.
#include "Firmware/HandleDatabase.h"

#include <algorithm>

namespace quarn::model {

namespace {

// Compares GUIDs by value, so a caller's copy matches an interned one at another address. The
// result is the end iterator when the protocol is absent. Being a template, it serves both const
// records and the working copies that get edited.
template <typename Protocols>
auto FindProtocol(Protocols& protocols, const EFI_GUID& guid) {
  return std::find_if(protocols.begin(), protocols.end(),
                      [&](const auto& entry) { return Guid{*entry.guid} == guid; });
}

// The protocol argument of a lookup, as the trace shows it: none for NULL.
std::vector<Guid> GuidOf(const EFI_GUID* protocol) {
  return protocol != nullptr ? std::vector<Guid>{*protocol} : std::vector<Guid>{};
}

// The call of a service that installs or removes `pairs` on a handle; a NULL
// GUID shows as the zero GUID, so every interface keeps its GUID's place.
ServiceCall PairsCall(const char* name, EFI_HANDLE handle, std::span<const ProtocolPair> pairs) {
  ServiceCall call{.name = name, .handle = handle};
  for (const ProtocolPair& pair : pairs) {
    call.guids.push_back(pair.guid != nullptr ? Guid{*pair.guid} : Guid{});
    call.interfaces.push_back(pair.interface);
  }
  return call;
}

// The handle an install names: the one *handle holds, NULL for a new one.
EFI_HANDLE HandleIn(const EFI_HANDLE* handle) { return handle != nullptr ? *handle : nullptr; }

// A lookup's result as the firmware hands it out: a pool copy the caller
// frees.
template <typename Item>
Item* PoolCopy(Pool& pool, const std::vector<Item>& items) {
  // Allocate gives a non-null block even for zero bytes. It is called directly rather than through
  // AllocatePool, so the copy adds no AllocatePool call to the trace and uses up no fault set for
  // that service.
  auto* copy = static_cast<Item*>(pool.Allocate(items.size() * sizeof(Item), EfiBootServicesData));
  std::copy(items.begin(), items.end(), copy);
  return copy;
}

}  // namespace

// Turns the variadic list into pairs for the multiple install and uninstall services. The list
// alternates GUID and interface and ends at a NULL GUID, which has no interface after it: A, x, B,
// y, NULL gives the pairs (A, x) and (B, y).
std::vector<ProtocolPair> CollectProtocolPairs(VA_LIST& args) {
  std::vector<ProtocolPair> pairs;
  for (auto* guid = VA_ARG(args, EFI_GUID*); guid != nullptr; guid = VA_ARG(args, EFI_GUID*)) {
    // The interface must be read right after its GUID, as reading it moves args on to the next
    // GUID. A NULL interface is kept as a value and does not end the list.
    pairs.push_back({guid, VA_ARG(args, VOID*)});
  }
  return pairs;
}

// ---- The database

const EFI_GUID* HandleDatabase::Intern(const EFI_GUID& guid) {
  // Equal GUIDs share one stored copy, so a protocol entry does not depend on how long the
  // caller's GUID lives. Entries keep the returned address, so an element of guids_ must not move
  // or be dropped while a record points to it.
  const auto found = std::find_if(guids_.begin(), guids_.end(),
                                  [&](const EFI_GUID& g) { return Guid{g} == guid; });
  if (found != guids_.end()) {
    return &*found;
  }
  return &guids_.emplace_back(guid);
}

// A handle is the address of its record. The search compares addresses and does not read through
// the handle, so a stale or made-up value gives nullptr instead of a bad access.
HandleDatabase::HandleRecord* HandleDatabase::Find(EFI_HANDLE handle) const {
  for (const auto& record : handles_) {
    if (record.get() == handle) {
      return record.get();
    }
  }
  return nullptr;
}

EFI_HANDLE HandleDatabase::NewHandle(std::vector<ProtocolEntry> protocols) {
  // The record sits on the heap, so its address, and with it the handle, survives growth of
  // handles_. Appending keeps handles_ in creation order, which the searches rely on.
  handles_.push_back(std::make_unique<HandleRecord>(HandleRecord{std::move(protocols)}));
  return handles_.back().get();
}

void HandleDatabase::RemoveHandle(HandleRecord* record) {
  // The record must be in the database, since the result is used without a check.
  const auto found = std::find_if(handles_.begin(), handles_.end(),
                                  [record](const auto& r) { return r.get() == record; });
  // The record is retired, not destroyed, so its address cannot be given to a later handle. A
  // caller that still holds the old handle then gets a failed lookup instead of reaching an
  // unrelated new one.
  retiredHandles_.push_back(std::move(*found));
  handles_.erase(found);
}

EFI_HANDLE HandleDatabase::CreateHandle(const EFI_GUID& protocol, void* interface) {
  // This path does not go through calls_, so a handle made here leaves no trace entry and meets no
  // injected fault.
  return NewHandle({{Intern(protocol), interface}});
}

std::vector<EFI_HANDLE> HandleDatabase::Handles() const {
  std::vector<EFI_HANDLE> handles;
  for (const auto& record : handles_) {
    handles.push_back(record.get());
  }
  return handles;
}

std::vector<EFI_HANDLE> HandleDatabase::HandlesWith(const EFI_GUID& protocol) const {
  std::vector<EFI_HANDLE> handles;
  for (const auto& record : handles_) {
    if (FindProtocol(record->protocols, protocol) != record->protocols.end()) {
      handles.push_back(record.get());
    }
  }
  return handles;
}

std::vector<Guid> HandleDatabase::ProtocolsOn(EFI_HANDLE handle) const {
  std::vector<Guid> guids;
  // An unknown handle gives the same empty list as a record without protocols; use Find to tell
  // them apart.
  if (const HandleRecord* record = Find(handle); record != nullptr) {
    for (const ProtocolEntry& entry : record->protocols) {
      guids.push_back(*entry.guid);
    }
  }
  return guids;
}

// An empty optional means that the handle or the protocol is absent. A filled optional holding a
// null pointer means that the protocol is installed with a NULL interface, so callers must test
// has_value and not the pointer.
std::optional<void*> HandleDatabase::InterfaceOn(EFI_HANDLE handle,
                                                 const EFI_GUID& protocol) const {
  const HandleRecord* record = Find(handle);
  if (record == nullptr) {
    return std::nullopt;
  }
  const auto found = FindProtocol(record->protocols, protocol);
  if (found == record->protocols.end()) {
    return std::nullopt;
  }
  return found->interface;
}

// Adds all pairs to *handle (a new handle when *handle is NULL), or nothing:
// every pair is checked against the handle and the pairs before it first.
// On success the call names the handle.
EFI_STATUS HandleDatabase::AddProtocols(EFI_HANDLE* handle, std::span<const ProtocolPair> pairs,
                                        ServiceCall& call) {
  if (handle == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  HandleRecord* record = nullptr;
  if (*handle != nullptr) {
    record = Find(*handle);
    // A handle that is not NULL must already be in the database; an unknown one is refused rather
    // than created.
    if (record == nullptr) {
      return EFI_INVALID_PARAMETER;
    }
  }
  // The pairs go into a working copy, so a refusal halfway leaves the record as it was. The copy
  // also catches duplicates within one call: for the pairs (A, x) and (A, y), the second finds the
  // A just added and the whole call fails.
  std::vector<ProtocolEntry> protocols;
  if (record != nullptr) {
    protocols = record->protocols;
  }
  for (const ProtocolPair& pair : pairs) {
    if (pair.guid == nullptr || FindProtocol(protocols, *pair.guid) != protocols.end()) {
      return EFI_INVALID_PARAMETER;
    }
    protocols.push_back({Intern(*pair.guid), pair.interface});
  }
  // With a NULL *handle and no pairs, no record is made: the call succeeds and *handle stays NULL.
  if (record != nullptr) {
    record->protocols = std::move(protocols);
  } else if (!pairs.empty()) {
    *handle = NewHandle(std::move(protocols));
  }
  call.handle = *handle;
  return EFI_SUCCESS;
}

// Removes all pairs from the handle, or nothing. A handle left without
// protocols leaves the database.
EFI_STATUS HandleDatabase::RemoveProtocols(EFI_HANDLE handle, std::span<const ProtocolPair> pairs) {
  HandleRecord* record = Find(handle);
  if (record == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  // Removal also works on a copy, so a later pair that fails undoes the earlier ones by simply
  // dropping it. Naming the same pair twice fails, because the first removal has already taken it
  // out of the copy.
  std::vector<ProtocolEntry> protocols = record->protocols;
  for (const ProtocolPair& pair : pairs) {
    if (pair.guid == nullptr) {
      return EFI_INVALID_PARAMETER;
    }
    const auto found = FindProtocol(protocols, *pair.guid);
    // The interface must be the very pointer that was installed. With A installed as x, removing
    // (A, y) gives EFI_NOT_FOUND and leaves A in place.
    if (found == protocols.end() || found->interface != pair.interface) {
      return EFI_NOT_FOUND;
    }
    protocols.erase(found);
  }
  if (protocols.empty()) {
    RemoveHandle(record);
  } else {
    record->protocols = std::move(protocols);
  }
  return EFI_SUCCESS;
}

// The handles a LocateHandle search finds, in creation order.
HandleDatabase::Found HandleDatabase::Search(EFI_LOCATE_SEARCH_TYPE searchType,
                                             const EFI_GUID* protocol,
                                             const VOID* searchKey) const {
  std::vector<EFI_HANDLE> handles;
  switch (searchType) {
    // A search for all handles ignores both protocol and searchKey, so either may be NULL.
    case AllHandles:
      handles = Handles();
      break;
    case ByProtocol:
      if (protocol == nullptr) {
        return {EFI_INVALID_PARAMETER, {}};
      }
      handles = HandlesWith(*protocol);
      break;
    // A key that is not NULL leaves the list empty, so this search ends in EFI_NOT_FOUND.
    case ByRegisterNotify:
      if (searchKey == nullptr) {
        return {EFI_INVALID_PARAMETER, {}};
      }
      break;
    default:
      return {EFI_INVALID_PARAMETER, {}};
  }
  // Braced initializers are evaluated from left to right, so the emptiness test sees the list
  // before it is moved out. Swapping the two members would break this.
  return {handles.empty() ? EFI_NOT_FOUND : EFI_SUCCESS, std::move(handles)};
}

// ---- The services

EFI_STATUS HandleDatabase::InstallProtocolInterface(EFI_HANDLE* handle, EFI_GUID* protocol,
                                                    EFI_INTERFACE_TYPE interfaceType,
                                                    VOID* interface) {
  const ProtocolPair pair{protocol, interface};
  // The call is filled in from the arguments before the body runs, so a refused install still
  // shows the handle it was given, or NULL. The Service value is the key under which FailCall sets
  // a fault.
  return calls_.Serve(Service::InstallProtocolInterface,
                      PairsCall("InstallProtocolInterface", HandleIn(handle), {&pair, 1}),
                      [&](ServiceCall& call) {
                        // A NULL protocol is refused with every other pair.
                        if (interfaceType != EFI_NATIVE_INTERFACE) {
                          return EFI_INVALID_PARAMETER;
                        }
                        return AddProtocols(handle, {&pair, 1}, call);
                      });
}

EFI_STATUS HandleDatabase::UninstallProtocolInterface(EFI_HANDLE handle, EFI_GUID* protocol,
                                                      VOID* interface) {
  const ProtocolPair pair{protocol, interface};
  return calls_.Serve(Service::UninstallProtocolInterface,
                      PairsCall("UninstallProtocolInterface", handle, {&pair, 1}),
                      [&](ServiceCall&) { return RemoveProtocols(handle, {&pair, 1}); });
}

EFI_STATUS HandleDatabase::InstallMultipleProtocolInterfaces(
    EFI_HANDLE* handle, std::span<const ProtocolPair> pairs) {
  return calls_.Serve(Service::InstallMultipleProtocolInterfaces,
                      PairsCall("InstallMultipleProtocolInterfaces", HandleIn(handle), pairs),
                      [&](ServiceCall& call) { return AddProtocols(handle, pairs, call); });
}

// Whatever stops it, the multiple uninstall reports EFI_INVALID_PARAMETER.
EFI_STATUS HandleDatabase::UninstallMultipleProtocolInterfaces(
    EFI_HANDLE handle, std::span<const ProtocolPair> pairs) {
  return calls_.Serve(Service::UninstallMultipleProtocolInterfaces,
                      PairsCall("UninstallMultipleProtocolInterfaces", handle, pairs),
                      [&](ServiceCall&) {
                        // RemoveProtocols tells a missing pair, EFI_NOT_FOUND, from a bad handle
                        // or GUID. The single uninstall passes that difference on; here both
                        // collapse into one status.
                        return RemoveProtocols(handle, pairs) == EFI_SUCCESS
                                   ? EFI_SUCCESS
                                   : EFI_INVALID_PARAMETER;
                      });
}

EFI_STATUS HandleDatabase::HandleProtocol(EFI_HANDLE handle, EFI_GUID* protocol,
                                          VOID** interface) {
  return calls_.Serve(
      {.name = "HandleProtocol", .guids = GuidOf(protocol), .handle = handle},
      [&](ServiceCall& call) {
        // The tests run before protocol is dereferenced below. On this path *interface is left as
        // the caller had it.
        if (protocol == nullptr || interface == nullptr || !Exists(handle)) {
          return EFI_INVALID_PARAMETER;
        }
        // A known handle without the protocol sets *interface to NULL and gives EFI_UNSUPPORTED.
        // The status comes from has_value, so a protocol installed with a NULL interface still
        // succeeds.
        const std::optional<void*> found = InterfaceOn(handle, *protocol);
        *interface = found.value_or(nullptr);
        call.pointer = *interface;
        return found.has_value() ? EFI_SUCCESS : EFI_UNSUPPORTED;
      });
}

EFI_STATUS HandleDatabase::LocateHandle(EFI_LOCATE_SEARCH_TYPE searchType, EFI_GUID* protocol,
                                        VOID* searchKey, UINTN* bufferSize,
                                        EFI_HANDLE* buffer) {
  return calls_.Serve(
      {.name = "LocateHandle", .guids = GuidOf(protocol), .pointer = buffer},
      [&](ServiceCall& call) {
        if (bufferSize == nullptr) {
          return EFI_INVALID_PARAMETER;
        }
        // The search comes before the size check, so a search that finds nothing reports
        // EFI_NOT_FOUND whatever the buffer size, and *bufferSize keeps its value.
        const Found found = Search(searchType, protocol, searchKey);
        if (found.status != EFI_SUCCESS) {
          return found.status;
        }
        const UINTN needed = found.handles.size() * sizeof(EFI_HANDLE);
        // The size is recorded before the buffer is judged, so the trace shows the bytes needed
        // even for a call that fails with EFI_BUFFER_TOO_SMALL.
        call.size = needed;
        // Callers may first ask for the size with a NULL buffer. With three 8-byte handles and
        // *bufferSize 0, needed is 24: *bufferSize becomes 24 and nothing is copied.
        if (*bufferSize < needed) {
          *bufferSize = needed;
          return EFI_BUFFER_TOO_SMALL;
        }
        // Checked after the size, so a NULL buffer is an error only when the given size would have
        // been enough.
        if (buffer == nullptr) {
          return EFI_INVALID_PARAMETER;
        }
        std::copy(found.handles.begin(), found.handles.end(), buffer);
        *bufferSize = needed;
        return EFI_SUCCESS;
      });
}

EFI_STATUS HandleDatabase::LocateHandleBuffer(EFI_LOCATE_SEARCH_TYPE searchType,
                                              EFI_GUID* protocol, VOID* searchKey,
                                              UINTN* noHandles, EFI_HANDLE** buffer) {
  return calls_.Serve(
      {.name = "LocateHandleBuffer", .guids = GuidOf(protocol)}, [&](ServiceCall& call) {
        if (noHandles == nullptr || buffer == nullptr) {
          return EFI_INVALID_PARAMETER;
        }
        *noHandles = 0;
        *buffer = nullptr;
        // Both outputs are cleared before the search, so a failed one leaves a count of zero and a
        // NULL buffer, with nothing to free.
        const Found found = Search(searchType, protocol, searchKey);
        if (found.status != EFI_SUCCESS) {
          return found.status;
        }
        *buffer = PoolCopy(pool_, found.handles);
        *noHandles = found.handles.size();
        call.pointer = *buffer;
        // The size in the trace is a count of handles here, while LocateHandle records bytes.
        call.size = found.handles.size();
        return EFI_SUCCESS;
      });
}

// The first handle, in creation order, that carries the protocol answers.
EFI_STATUS HandleDatabase::LocateProtocol(EFI_GUID* protocol, VOID* registration,
                                          VOID** interface) {
  return calls_.Serve(
      Service::LocateProtocol, {.name = "LocateProtocol", .guids = GuidOf(protocol)},
      [&](ServiceCall& call) {
        if (protocol == nullptr || interface == nullptr) {
          return EFI_INVALID_PARAMETER;
        }
        *interface = nullptr;
        // A registration key that is not NULL matches no handle and so gives EFI_NOT_FOUND.
        // HandlesWith returns only handles that carry the protocol, which is why the InterfaceOn
        // result below can be dereferenced unchecked.
        const std::vector<EFI_HANDLE> handles =
            registration == nullptr ? HandlesWith(*protocol) : std::vector<EFI_HANDLE>{};
        if (handles.empty()) {
          return EFI_NOT_FOUND;
        }
        *interface = *InterfaceOn(handles.front(), *protocol);
        call.handle = handles.front();
        call.pointer = *interface;
        return EFI_SUCCESS;
      });
}

EFI_STATUS HandleDatabase::ProtocolsPerHandle(EFI_HANDLE handle, EFI_GUID*** protocolBuffer,
                                              UINTN* protocolBufferCount) {
  return calls_.Serve(
      {.name = "ProtocolsPerHandle", .handle = handle}, [&](ServiceCall& call) {
        const HandleRecord* record = Find(handle);
        if (record == nullptr || protocolBuffer == nullptr || protocolBufferCount == nullptr) {
          return EFI_INVALID_PARAMETER;
        }
        // The database's own copies, as firmware hands them out; interned
        // GUIDs are never freed, so the pointers stay valid.
        std::vector<EFI_GUID*> guids;
        for (const ProtocolEntry& entry : record->protocols) {
          // The service's signature wants pointers to non-const GUIDs, but these are the shared
          // interned ones: a write through one would change the protocol for each handle that has
          // it. The caller frees the array, not the GUIDs.
          guids.push_back(const_cast<EFI_GUID*>(entry.guid));
          call.guids.push_back(*entry.guid);
        }
        *protocolBuffer = PoolCopy(pool_, guids);
        *protocolBufferCount = guids.size();
        call.pointer = *protocolBuffer;
        call.size = guids.size();
        return EFI_SUCCESS;
      });
}

}  // namespace quarn::model
