// The firmware model: system table, boot services, pool, handle database,
// configuration table.
#include "Firmware.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string_view>

#include "Platform.h"

namespace quarn::model {

namespace {

// Gives an image a working UEFI system table whose boot-service pointers lead back into C++
// objects. A call enters through a free function with the firmware calling convention, Serve finds
// the current platform's Firmware, and the matching method does the work, fills in a ServiceCall
// and adds it to the trace. Pool blocks and handles live in Firmware's own containers, and handle
// changes are prepared on a copy and committed last. A table must be complete before its checksum
// is computed, so changes to the configuration table end in RefreshSystemTable.
constexpr std::uint32_t kUefiRevision = (2u << 16) | 70u;  // 2.70
// Larger requests fail as the firmware would when the pool cannot grow.
constexpr std::size_t kPoolLimit = std::size_t{1} << 30;
constexpr std::u16string_view kVendor = u"Quarn platform model";

// A service name usable as a template argument.
template <std::size_t N>
struct ServiceName {
  // N counts the terminator, so "RaiseTPL" gives N = 9 and text can be used as a C string. The
  // characters are copied into the object because a template argument cannot point at a string
  // literal.
  char text[N];
  constexpr ServiceName(const char (&name)[N]) { std::copy_n(name, N, text); }
};

// Runs a service on the current platform's firmware. Nothing may unwind
// into the image's C frames, so a model error ends the process with its
// message.
template <ServiceName Name, typename Body>
auto Serve(Body body) {
  // The platform lookup sits inside the try as well, so an exception from it ends the process the
  // same way as one from the body. The deduced return type also covers bodies that return nothing,
  // such as RestoreTPL.
  try {
    return body(RequireCurrentPlatform(Name.text).Firmware());
  } catch (const std::exception& error) {
    std::fprintf(stderr, "platform model: boot service %s failed: %s\n", Name.text,
                 error.what());
    std::abort();
  }
}

EFI_TPL EFIAPI RaiseTplEntry(EFI_TPL NewTpl) {
  return Serve<"RaiseTPL">([&](Firmware& firmware) { return firmware.RaiseTpl(NewTpl); });
}

VOID EFIAPI RestoreTplEntry(EFI_TPL OldTpl) {
  Serve<"RestoreTPL">([&](Firmware& firmware) { firmware.RestoreTpl(OldTpl); });
}

EFI_STATUS EFIAPI AllocatePoolEntry(EFI_MEMORY_TYPE PoolType, UINTN Size, VOID** Buffer) {
  return Serve<"AllocatePool">(
      [&](Firmware& firmware) { return firmware.AllocatePool(PoolType, Size, Buffer); });
}

EFI_STATUS EFIAPI FreePoolEntry(VOID* Buffer) {
  return Serve<"FreePool">([&](Firmware& firmware) { return firmware.FreePool(Buffer); });
}

EFI_STATUS EFIAPI InstallProtocolInterfaceEntry(EFI_HANDLE* Handle, EFI_GUID* Protocol,
                                                EFI_INTERFACE_TYPE InterfaceType,
                                                VOID* Interface) {
  return Serve<"InstallProtocolInterface">([&](Firmware& firmware) {
    return firmware.InstallProtocolInterface(Handle, Protocol, InterfaceType, Interface);
  });
}

EFI_STATUS EFIAPI UninstallProtocolInterfaceEntry(EFI_HANDLE Handle, EFI_GUID* Protocol,
                                                  VOID* Interface) {
  return Serve<"UninstallProtocolInterface">([&](Firmware& firmware) {
    return firmware.UninstallProtocolInterface(Handle, Protocol, Interface);
  });
}

EFI_STATUS EFIAPI HandleProtocolEntry(EFI_HANDLE Handle, EFI_GUID* Protocol, VOID** Interface) {
  return Serve<"HandleProtocol">(
      [&](Firmware& firmware) { return firmware.HandleProtocol(Handle, Protocol, Interface); });
}

EFI_STATUS EFIAPI LocateHandleEntry(EFI_LOCATE_SEARCH_TYPE SearchType, EFI_GUID* Protocol,
                                    VOID* SearchKey, UINTN* BufferSize, EFI_HANDLE* Buffer) {
  return Serve<"LocateHandle">([&](Firmware& firmware) {
    return firmware.LocateHandle(SearchType, Protocol, SearchKey, BufferSize, Buffer);
  });
}

EFI_STATUS EFIAPI LocateHandleBufferEntry(EFI_LOCATE_SEARCH_TYPE SearchType, EFI_GUID* Protocol,
                                          VOID* SearchKey, UINTN* NoHandles,
                                          EFI_HANDLE** Buffer) {
  return Serve<"LocateHandleBuffer">([&](Firmware& firmware) {
    return firmware.LocateHandleBuffer(SearchType, Protocol, SearchKey, NoHandles, Buffer);
  });
}

EFI_STATUS EFIAPI LocateProtocolEntry(EFI_GUID* Protocol, VOID* Registration, VOID** Interface) {
  return Serve<"LocateProtocol">([&](Firmware& firmware) {
    return firmware.LocateProtocol(Protocol, Registration, Interface);
  });
}

EFI_STATUS EFIAPI ProtocolsPerHandleEntry(EFI_HANDLE Handle, EFI_GUID*** ProtocolBuffer,
                                          UINTN* ProtocolBufferCount) {
  return Serve<"ProtocolsPerHandle">([&](Firmware& firmware) {
    return firmware.ProtocolsPerHandle(Handle, ProtocolBuffer, ProtocolBufferCount);
  });
}

EFI_STATUS EFIAPI InstallMultipleProtocolInterfacesEntry(EFI_HANDLE* Handle, ...) {
  // The variable arguments can be read only in the function that declares the ellipsis, so they
  // are gathered into a vector here and the lambda gets the finished list. A call with (handle,
  // g1, p1, g2, p2, NULL) gives two pairs.
  VA_LIST args;
  VA_START(args, Handle);
  const std::vector<ProtocolPair> pairs = CollectProtocolPairs(args);
  VA_END(args);
  return Serve<"InstallMultipleProtocolInterfaces">([&](Firmware& firmware) {
    return firmware.InstallMultipleProtocolInterfaces(Handle, pairs);
  });
}

// Takes the handle by value, unlike the install entry: removal never has to hand a new handle
// back. The argument list has the same form, GUID and interface in turn up to a NULL GUID.
EFI_STATUS EFIAPI UninstallMultipleProtocolInterfacesEntry(EFI_HANDLE Handle, ...) {
  VA_LIST args;
  VA_START(args, Handle);
  const std::vector<ProtocolPair> pairs = CollectProtocolPairs(args);
  VA_END(args);
  return Serve<"UninstallMultipleProtocolInterfaces">([&](Firmware& firmware) {
    return firmware.UninstallMultipleProtocolInterfaces(Handle, pairs);
  });
}

EFI_STATUS EFIAPI CalculateCrc32Entry(VOID* Data, UINTN DataSize, UINT32* Crc32) {
  return Serve<"CalculateCrc32">(
      [&](Firmware& firmware) { return firmware.CalculateCrc32(Data, DataSize, Crc32); });
}

VOID EFIAPI CopyMemEntry(VOID* Destination, VOID* Source, UINTN Length) {
  Serve<"CopyMem">([&](Firmware& firmware) { firmware.CopyMem(Destination, Source, Length); });
}

VOID EFIAPI SetMemEntry(VOID* Buffer, UINTN Size, UINT8 Value) {
  Serve<"SetMem">([&](Firmware& firmware) { firmware.SetMem(Buffer, Size, Value); });
}

// A member the model leaves out; its parameters come from the table
// member's type it is assigned to.
template <ServiceName Name, typename... Parameters>
EFI_STATUS EFIAPI UnsupportedEntry(Parameters...) {
  // The arguments are unnamed and ignored, so output parameters stay as the caller left them. The
  // call still reaches the trace under its own name. To model such a service, write an entry
  // function of its own and assign that in FillBootServices.
  return Serve<Name>([](Firmware& firmware) { return firmware.Unsupported(Name.text); });
}

// Assigns each service pointer, either to a modelled entry or to an UnsupportedEntry, so an image
// that calls a service the model leaves out gets a status back instead of jumping through a null
// pointer.
void FillBootServices(EFI_BOOT_SERVICES& bs) {
  bs.Hdr.Signature = EFI_BOOT_SERVICES_SIGNATURE;
  bs.Hdr.Revision = kUefiRevision;
  bs.Hdr.HeaderSize = sizeof(EFI_BOOT_SERVICES);
  bs.RaiseTPL = &RaiseTplEntry;
  bs.RestoreTPL = &RestoreTplEntry;
  bs.AllocatePages = &UnsupportedEntry<"AllocatePages">;
  bs.FreePages = &UnsupportedEntry<"FreePages">;
  bs.GetMemoryMap = &UnsupportedEntry<"GetMemoryMap">;
  bs.AllocatePool = &AllocatePoolEntry;
  bs.FreePool = &FreePoolEntry;
  bs.CreateEvent = &UnsupportedEntry<"CreateEvent">;
  bs.SetTimer = &UnsupportedEntry<"SetTimer">;
  bs.WaitForEvent = &UnsupportedEntry<"WaitForEvent">;
  bs.SignalEvent = &UnsupportedEntry<"SignalEvent">;
  bs.CloseEvent = &UnsupportedEntry<"CloseEvent">;
  bs.CheckEvent = &UnsupportedEntry<"CheckEvent">;
  bs.InstallProtocolInterface = &InstallProtocolInterfaceEntry;
  bs.ReinstallProtocolInterface = &UnsupportedEntry<"ReinstallProtocolInterface">;
  bs.UninstallProtocolInterface = &UninstallProtocolInterfaceEntry;
  bs.HandleProtocol = &HandleProtocolEntry;
  bs.Reserved = nullptr;
  bs.RegisterProtocolNotify = &UnsupportedEntry<"RegisterProtocolNotify">;
  bs.LocateHandle = &LocateHandleEntry;
  bs.LocateDevicePath = &UnsupportedEntry<"LocateDevicePath">;
  bs.InstallConfigurationTable = &UnsupportedEntry<"InstallConfigurationTable">;
  bs.LoadImage = &UnsupportedEntry<"LoadImage">;
  bs.StartImage = &UnsupportedEntry<"StartImage">;
  bs.Exit = &UnsupportedEntry<"Exit">;
  bs.UnloadImage = &UnsupportedEntry<"UnloadImage">;
  bs.ExitBootServices = &UnsupportedEntry<"ExitBootServices">;
  bs.GetNextMonotonicCount = &UnsupportedEntry<"GetNextMonotonicCount">;
  bs.Stall = &UnsupportedEntry<"Stall">;
  bs.SetWatchdogTimer = &UnsupportedEntry<"SetWatchdogTimer">;
  bs.ConnectController = &UnsupportedEntry<"ConnectController">;
  bs.DisconnectController = &UnsupportedEntry<"DisconnectController">;
  bs.OpenProtocol = &UnsupportedEntry<"OpenProtocol">;
  bs.CloseProtocol = &UnsupportedEntry<"CloseProtocol">;
  bs.OpenProtocolInformation = &UnsupportedEntry<"OpenProtocolInformation">;
  bs.ProtocolsPerHandle = &ProtocolsPerHandleEntry;
  bs.LocateHandleBuffer = &LocateHandleBufferEntry;
  bs.LocateProtocol = &LocateProtocolEntry;
  bs.InstallMultipleProtocolInterfaces = &InstallMultipleProtocolInterfacesEntry;
  bs.UninstallMultipleProtocolInterfaces = &UninstallMultipleProtocolInterfacesEntry;
  bs.CalculateCrc32 = &CalculateCrc32Entry;
  bs.CopyMem = &CopyMemEntry;
  bs.SetMem = &SetMemEntry;
  bs.CreateEventEx = &UnsupportedEntry<"CreateEventEx">;
  // The checksum covers the whole table including its own field, which counts as zero during the
  // computation. It has to come after the last pointer assignment; a member set below this point
  // would make the stored value wrong.
  bs.Hdr.CRC32 = 0;
  bs.Hdr.CRC32 = Crc32({reinterpret_cast<const std::uint8_t*>(&bs), sizeof bs});
}

bool ValidPoolType(EFI_MEMORY_TYPE type) {
  // OEM (0x70000000..) and OS (0x80000000..) types are allowed as well.
  const auto value = static_cast<std::uint32_t>(type);
  // Values from EfiMaxMemoryType up to 0x6FFFFFFF are reserved and refused, while 0x70000000 and
  // above pass, for example 0x80000001.
  if (value >= EfiMaxMemoryType) {
    return value >= 0x70000000u;
  }
  // These three types describe memory as the memory map reports it, and a pool block cannot be
  // allocated as one of them.
  return type != EfiConventionalMemory && type != EfiPersistentMemory &&
         type != EfiUnacceptedMemoryType;
}

std::vector<Guid> GuidsOf(std::span<const ProtocolPair> pairs) {
  std::vector<Guid> guids;
  for (const ProtocolPair& pair : pairs) {
    // A null GUID becomes a default Guid instead of being skipped, so entry i here still belongs
    // to entry i of InterfacesOf. This happens when InstallProtocolInterface is called with a null
    // protocol, which is traced before it is refused.
    guids.push_back(pair.guid != nullptr ? Guid{*pair.guid} : Guid{});
  }
  return guids;
}

std::vector<const void*> InterfacesOf(std::span<const ProtocolPair> pairs) {
  std::vector<const void*> interfaces;
  for (const ProtocolPair& pair : pairs) {
    interfaces.push_back(pair.interface);
  }
  return interfaces;
}

}  // namespace

// The reflected CRC-32 that UEFI tables use, one bit at a time: start with all ones, invert at the
// end. Empty input gives 0, and the ASCII digits "123456789" give 0xCBF43926.
std::uint32_t Crc32(std::span<const std::uint8_t> bytes) {
  std::uint32_t crc = 0xFFFFFFFF;
  for (const std::uint8_t byte : bytes) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) {
      // 0 - (crc & 1) is all ones when the low bit is set and 0 otherwise, so the polynomial is
      // mixed in without a branch exactly when a 1 bit is shifted out.
      crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
  }
  return ~crc;
}

// The system table keeps pointers to the vendor string and the boot-services table inside this
// same object, so the object must stay at its address for as long as an image uses the table.
Firmware::Firmware(Trace& trace) : trace_(trace) {
  FillBootServices(bootServices_);
  // The view leaves out the literal's terminator, so the zero that ends the string has to come
  // from the initial contents of vendor_.
  std::copy(kVendor.begin(), kVendor.end(), vendor_.begin());
  systemTable_.Hdr.Signature = EFI_SYSTEM_TABLE_SIGNATURE;
  systemTable_.Hdr.Revision = kUefiRevision;
  systemTable_.Hdr.HeaderSize = sizeof(EFI_SYSTEM_TABLE);
  systemTable_.FirmwareVendor = vendor_.data();
  systemTable_.FirmwareRevision = 0x00010000;
  systemTable_.BootServices = &bootServices_;
  // Comes last because it computes the checksum over the fields set above. It also sets the
  // configuration table to its empty state, a count of 0 and a null pointer.
  RefreshSystemTable();
}

Firmware::~Firmware() = default;

// Services call this once their work is done, so an entry carries the final status. They copy the
// status out first because the call is moved into the trace here. Services run one after another
// thus appear in the order they finished.
void Firmware::Record(ServiceCall call) {
  trace_.Record({.kind = AccessKind::BootService, .call = std::move(call)});
}

// ---- TPL

void Firmware::SetTpl(EFI_TPL tpl) {
  // This setter moves the TPL in either direction and leaves no trace entry, unlike RaiseTpl and
  // RestoreTpl. A bad value throws, since the caller here is C++ code and not an image.
  if (tpl > TPL_HIGH_LEVEL) {
    throw std::invalid_argument("TPL " + std::to_string(tpl) + " is above TPL_HIGH_LEVEL");
  }
  tpl_ = tpl;
}

// Raising to a lower TPL, or past TPL_HIGH_LEVEL, is a caller error on real
// firmware; here it leaves the TPL alone and shows as EFI_INVALID_PARAMETER
// in the trace.
EFI_TPL Firmware::RaiseTpl(EFI_TPL newTpl) {
  const EFI_TPL old = tpl_;
  EFI_STATUS status = EFI_SUCCESS;
  // Raising to the current level is allowed and changes nothing. With the TPL at 16 (TPL_NOTIFY),
  // a raise to 8 (TPL_CALLBACK) is refused and the TPL stays 16.
  if (newTpl < old || newTpl > TPL_HIGH_LEVEL) {
    status = EFI_INVALID_PARAMETER;
  } else {
    tpl_ = newTpl;
  }
  Record({.name = "RaiseTPL", .tpl = newTpl, .previousTpl = old, .status = status});
  // The old TPL is returned even when the raise was refused, because the service has no way to
  // report a status. A caller that later restores this value then restores the level already in
  // force, which succeeds.
  return old;
}

// Restoring to a TPL above the current one is a caller error, shown the same
// way.
void Firmware::RestoreTpl(EFI_TPL oldTpl) {
  const EFI_TPL current = tpl_;
  EFI_STATUS status = EFI_SUCCESS;
  // Restoring to the current level is accepted. Lowering has no queued event notifications to run,
  // since the event services of this model are unsupported.
  if (oldTpl > current) {
    status = EFI_INVALID_PARAMETER;
  } else {
    tpl_ = oldTpl;
  }
  Record({.name = "RestoreTPL", .tpl = oldTpl, .previousTpl = current, .status = status});
}

// ---- Faults

void Firmware::FailCall(Service service, unsigned nth, EFI_STATUS status) {
  // A count of 0 would wrap around at the first decrement in TakeFault and put the fault off by
  // billions of calls, so it is refused here.
  if (nth == 0) {
    throw std::invalid_argument("fault injection counts calls from 1");
  }
  // A service holds one pending fault at a time: a second FailCall for the same service replaces
  // the first and starts counting again from the next call.
  faults_[service] = {nth, status};
}

std::optional<EFI_STATUS> Firmware::TakeFault(Service service) {
  const auto found = faults_.find(service);
  // The decrement counts this call, and the fault fires when the count reaches 0. After
  // FailCall(service, 3, status) the count goes 3, 2, 1 over two normal calls, and the third call
  // fails.
  if (found == faults_.end() || --found->second.remaining != 0) {
    return std::nullopt;
  }
  const EFI_STATUS status = found->second.status;
  // The fault is dropped once it fires, so later calls work normally until FailCall is used again.
  // The status was copied out first because erasing destroys the entry.
  faults_.erase(found);
  return status;
}

// ---- Pool

void* Firmware::PoolAllocate(std::size_t size, EFI_MEMORY_TYPE type) {
  // A request for 0 bytes still gets a one-byte block, so that it has an address of its own to
  // serve as the key in pool_. The recorded size remains 0.
  auto memory = std::make_unique<std::byte[]>(std::max<std::size_t>(size, 1));
  // Fills the block with a fixed pattern rather than leaving the zeros from make_unique, so image
  // code that reads memory it never set does not happen to find zeros.
  std::fill_n(memory.get(), size, std::byte{kPoolFill});
  void* pointer = memory.get();
  // The address was read before this line because the move empties the unique_ptr. The block owns
  // the memory, so erasing the entry frees it. The serial number keeps the allocation order, which
  // the map's keys do not show.
  pool_.emplace(pointer, PoolBlock{std::move(memory), size, type, poolSerial_++});
  return pointer;
}

EFI_STATUS Firmware::AllocatePool(EFI_MEMORY_TYPE type, UINTN size, VOID** buffer) {
  ServiceCall call{.name = "AllocatePool", .size = size, .memoryType = static_cast<std::uint32_t>(type)};
  // The fault is taken before the arguments are checked, so calls with bad arguments count towards
  // it too. An injected failure leaves *buffer untouched.
  if (const auto fault = TakeFault(Service::AllocatePool)) {
    call.status = *fault;
    call.injected = true;
  } else if (buffer == nullptr || !ValidPoolType(type)) {
    call.status = EFI_INVALID_PARAMETER;
  } else if (size > kPoolLimit) {
    call.status = EFI_OUT_OF_RESOURCES;
  } else {
    *buffer = PoolAllocate(size, type);
    call.pointer = *buffer;
  }
  const EFI_STATUS status = call.status;
  Record(std::move(call));
  return status;
}

EFI_STATUS Firmware::FreePool(VOID* buffer) {
  ServiceCall call{.name = "FreePool", .pointer = buffer};
  if (const auto fault = TakeFault(Service::FreePool)) {
    call.status = *fault;
    // An injected failure does not free the block: it stays in pool_ and is still counted as
    // outstanding. A null pointer, an address inside a block or a second free of the same block is
    // not a key in pool_ and gives EFI_INVALID_PARAMETER.
    call.injected = true;
  } else if (const auto found = pool_.find(buffer); found == pool_.end()) {
    call.status = EFI_INVALID_PARAMETER;
  } else {
    // The size is read before the erase, which destroys the record and the memory together. This
    // lets the trace show how many bytes were given back, though the caller passed no size.
    call.size = found->second.size;
    pool_.erase(found);
  }
  const EFI_STATUS status = call.status;
  Record(std::move(call));
  return status;
}

// Lists live blocks in the order they were allocated. pool_ is keyed by address, which says
// nothing about age, so the entries are paired with their serial numbers, sorted and then stripped
// of them.
std::vector<PoolAllocation> Firmware::Allocations() const {
  std::vector<std::pair<std::uint64_t, PoolAllocation>> bySerial;
  for (const auto& [pointer, block] : pool_) {
    bySerial.push_back({block.serial, {pointer, block.size, block.type}});
  }
  std::sort(bySerial.begin(), bySerial.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<PoolAllocation> allocations;
  for (const auto& entry : bySerial) {
    allocations.push_back(entry.second);
  }
  return allocations;
}

// Adds up the sizes as requested. A live block of 0 bytes adds nothing, so a result of 0 does not
// prove that Allocations is empty.
std::size_t Firmware::OutstandingBytes() const {
  std::size_t bytes = 0;
  for (const auto& entry : pool_) {
    bytes += entry.second.size;
  }
  return bytes;
}

// Matches the start address of a block; a pointer into the middle of one is not found.
std::optional<PoolAllocation> Firmware::FindAllocation(const void* pointer) const {
  const auto found = pool_.find(pointer);
  if (found == pool_.end()) {
    return std::nullopt;
  }
  return PoolAllocation{found->first, found->second.size, found->second.type};
}

// ---- Handle database

const EFI_GUID* Firmware::Intern(const EFI_GUID& guid) {
  // Compares by value, so equal GUIDs from different image buffers share one stored copy. Handle
  // records point at that copy and therefore do not depend on the image keeping its GUID in
  // memory.
  const auto found =
      std::find_if(guids_.begin(), guids_.end(), [&](const EFI_GUID& g) { return Guid{g} == guid; });
  if (found != guids_.end()) {
    return &*found;
  }
  return &guids_.emplace_back(guid);
}

// The handle is compared as an address and never dereferenced, so a stale or made-up value from an
// image gives nullptr rather than a bad read.
Firmware::HandleRecord* Firmware::FindHandle(EFI_HANDLE handle) const {
  for (const auto& record : handles_) {
    if (record.get() == handle) {
      return record.get();
    }
  }
  return nullptr;
}

// A handle is the address of its record. The records are allocated one by one, so that address
// holds when handles_ grows. Callers pass at least one protocol, which keeps the rule that a live
// handle is never without one.
EFI_HANDLE Firmware::NewHandle(std::vector<ProtocolEntry> protocols) {
  handles_.push_back(std::make_unique<HandleRecord>(HandleRecord{std::move(protocols)}));
  return handles_.back().get();
}

void Firmware::RemoveHandle(HandleRecord* record) {
  const auto found = std::find_if(handles_.begin(), handles_.end(),
                                  [record](const auto& r) { return r.get() == record; });
  // The record is kept instead of freed so that its address cannot be given to a new handle. An
  // image that still holds the old handle then gets an error, not some other handle's protocols.
  retiredHandles_.push_back(std::move(*found));
  // Erasing from the middle keeps the remaining handles in creation order, which the searches
  // depend on.
  handles_.erase(found);
}

// The image handle carries a marker GUID with a null interface, so it has a protocol like other
// live handles. If an image removes that entry and nothing else is installed, the handle leaves
// the database.
EFI_HANDLE Firmware::CreateImageHandle() { return CreateHandle(kImageHandleGuid, nullptr); }

// Sets up a handle directly, without a trace entry and without the fault counting that the install
// services do.
EFI_HANDLE Firmware::CreateHandle(const EFI_GUID& protocol, void* interface) {
  return NewHandle({{Intern(protocol), interface}});
}

std::vector<EFI_HANDLE> Firmware::Handles() const {
  std::vector<EFI_HANDLE> handles;
  for (const auto& record : handles_) {
    handles.push_back(record.get());
  }
  return handles;
}

namespace {

// Accepts const and non-const lists and returns the matching iterator type; RemoveProtocols needs
// the non-const one to erase. Callers compare the result with end() of the same list.
template <typename Protocols>
auto FindProtocol(Protocols& protocols, const EFI_GUID& guid) {
  return std::find_if(protocols.begin(), protocols.end(),
                      [&](const auto& entry) { return Guid{*entry.guid} == guid; });
}

}  // namespace

// Returns handles in creation order, and LocateProtocol relies on that when it lets the first one
// answer.
std::vector<EFI_HANDLE> Firmware::HandlesWith(const EFI_GUID& protocol) const {
  std::vector<EFI_HANDLE> handles;
  for (const auto& record : handles_) {
    if (FindProtocol(record->protocols, protocol) != record->protocols.end()) {
      handles.push_back(record.get());
    }
  }
  return handles;
}

// An unknown handle gives an empty list. A live handle has at least one protocol, so an empty
// result also means that the handle is not in the database.
std::vector<Guid> Firmware::ProtocolsOn(EFI_HANDLE handle) const {
  std::vector<Guid> guids;
  if (const HandleRecord* record = FindHandle(handle); record != nullptr) {
    for (const ProtocolEntry& entry : record->protocols) {
      guids.push_back(*entry.guid);
    }
  }
  return guids;
}

// Two kinds of nothing are kept apart: no value means the handle or the protocol is missing, while
// a null pointer as the value means the protocol is installed with a null interface.
std::optional<void*> Firmware::InterfaceOn(EFI_HANDLE handle, const EFI_GUID& protocol) const {
  const HandleRecord* record = FindHandle(handle);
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
EFI_STATUS Firmware::AddProtocols(EFI_HANDLE* handle, std::span<const ProtocolPair> pairs) {
  if (handle == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  // From here on, a null record means that a new handle is to be made. A non-null *handle that is
  // not in the database is refused and not treated as a request for a new one.
  HandleRecord* record = nullptr;
  if (*handle != nullptr) {
    record = FindHandle(*handle);
    if (record == nullptr) {
      return EFI_INVALID_PARAMETER;
    }
  }
  // Pairs are added to this copy, so an early return leaves the handle as it was.
  std::vector<ProtocolEntry> protocols;
  if (record != nullptr) {
    protocols = record->protocols;
  }
  for (const ProtocolPair& pair : pairs) {
    // The copy already holds the pairs accepted so far, so the list {A, B, A} is refused at its
    // third pair even if the handle had none of them. GUIDs interned before the refusal stay in
    // guids_, which no handle shows.
    if (pair.guid == nullptr || FindProtocol(protocols, *pair.guid) != protocols.end()) {
      return EFI_INVALID_PARAMETER;
    }
    protocols.push_back({Intern(*pair.guid), pair.interface});
  }
  // An empty list succeeds without creating a handle, so *handle stays null if it was null. Going
  // on would put a handle without protocols into the database.
  if (pairs.empty()) {
    return EFI_SUCCESS;
  }
  if (record != nullptr) {
    // The commit point: nothing above has changed a handle, and nothing below can refuse the
    // request.
    record->protocols = std::move(protocols);
  } else {
    *handle = NewHandle(std::move(protocols));
  }
  return EFI_SUCCESS;
}

// Removes all pairs from the handle, or nothing. A handle left without
// protocols leaves the database.
EFI_STATUS Firmware::RemoveProtocols(EFI_HANDLE handle, std::span<const ProtocolPair> pairs) {
  HandleRecord* record = FindHandle(handle);
  if (record == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  // Works on a copy for the same reason as AddProtocols: if the second of two pairs does not
  // match, the first one is still installed.
  std::vector<ProtocolEntry> protocols = record->protocols;
  for (const ProtocolPair& pair : pairs) {
    if (pair.guid == nullptr) {
      return EFI_INVALID_PARAMETER;
    }
    const auto found = FindProtocol(protocols, *pair.guid);
    // Both the GUID and the interface pointer must match what was installed. A GUID listed twice
    // fails the second time, because the first match has already left the copy.
    if (found == protocols.end() || found->interface != pair.interface) {
      return EFI_NOT_FOUND;
    }
    protocols.erase(found);
  }
  // This happens when the list named the handle's last protocols. The handle is invalid from here
  // on, and a later call with it gets EFI_INVALID_PARAMETER.
  if (protocols.empty()) {
    RemoveHandle(record);
  } else {
    record->protocols = std::move(protocols);
  }
  return EFI_SUCCESS;
}

EFI_STATUS Firmware::InstallProtocolInterface(EFI_HANDLE* handle, EFI_GUID* protocol,
                                              EFI_INTERFACE_TYPE interfaceType,
                                              VOID* interface) {
  // The single-pair services wrap their arguments in a one-element span, so they share
  // AddProtocols and RemoveProtocols with the multiple versions.
  const ProtocolPair pair{protocol, interface};
  ServiceCall call{.name = "InstallProtocolInterface",
                   .guids = GuidsOf({&pair, 1}),
                   .interfaces = {interface},
                   .handle = handle != nullptr ? *handle : nullptr};
  // The call was filled in before this check, so an injected failure still shows the GUID,
  // interface and handle the image passed. AddProtocols is skipped, so neither the database nor
  // *handle changes.
  if (const auto fault = TakeFault(Service::InstallProtocolInterface)) {
    call.status = *fault;
    call.injected = true;
  } else if (protocol == nullptr || interfaceType != EFI_NATIVE_INTERFACE) {
    call.status = EFI_INVALID_PARAMETER;
  } else {
    call.status = AddProtocols(handle, {&pair, 1});
    if (call.status == EFI_SUCCESS) {
      // Replaces the handle recorded on entry, which was null when the image asked for a new one,
      // with the handle just created.
      call.handle = *handle;
    }
  }
  const EFI_STATUS status = call.status;
  Record(std::move(call));
  return status;
}

EFI_STATUS Firmware::UninstallProtocolInterface(EFI_HANDLE handle, EFI_GUID* protocol,
                                                VOID* interface) {
  const ProtocolPair pair{protocol, interface};
  ServiceCall call{.name = "UninstallProtocolInterface",
                   .guids = GuidsOf({&pair, 1}),
                   .interfaces = {interface},
                   .handle = handle};
  if (const auto fault = TakeFault(Service::UninstallProtocolInterface)) {
    call.status = *fault;
    call.injected = true;
  } else {
    // The reason passes through unchanged: EFI_INVALID_PARAMETER for an unknown handle or a null
    // GUID, EFI_NOT_FOUND for a protocol or interface that does not match. The multiple version
    // folds these into one status.
    call.status = RemoveProtocols(handle, {&pair, 1});
  }
  const EFI_STATUS status = call.status;
  Record(std::move(call));
  return status;
}

EFI_STATUS Firmware::InstallMultipleProtocolInterfaces(EFI_HANDLE* handle,
                                                       std::span<const ProtocolPair> pairs) {
  ServiceCall call{.name = "InstallMultipleProtocolInterfaces",
                   .guids = GuidsOf(pairs),
                   .interfaces = InterfacesOf(pairs),
                   .handle = handle != nullptr ? *handle : nullptr};
  if (const auto fault = TakeFault(Service::InstallMultipleProtocolInterfaces)) {
    call.status = *fault;
    call.injected = true;
  } else {
    call.status = AddProtocols(handle, pairs);
    if (call.status == EFI_SUCCESS) {
      // AddProtocols succeeds only with a non-null handle pointer, so this read is valid. After a
      // successful call with no pairs, the recorded handle may still be null.
      call.handle = *handle;
    }
  }
  const EFI_STATUS status = call.status;
  Record(std::move(call));
  return status;
}

// Whatever stops it, the multiple uninstall reports EFI_INVALID_PARAMETER.
EFI_STATUS Firmware::UninstallMultipleProtocolInterfaces(EFI_HANDLE handle,
                                                         std::span<const ProtocolPair> pairs) {
  ServiceCall call{.name = "UninstallMultipleProtocolInterfaces",
                   .guids = GuidsOf(pairs),
                   .interfaces = InterfacesOf(pairs),
                   .handle = handle};
  if (const auto fault = TakeFault(Service::UninstallMultipleProtocolInterfaces)) {
    call.status = *fault;
    call.injected = true;
  } else if (RemoveProtocols(handle, pairs) != EFI_SUCCESS) {
    call.status = EFI_INVALID_PARAMETER;
  }
  const EFI_STATUS status = call.status;
  Record(std::move(call));
  return status;
}

// Looks the protocol up on one given handle, without fault injection. A bad argument leaves
// *interface alone, while a known handle that lacks the protocol gets null there together with
// EFI_UNSUPPORTED.
EFI_STATUS Firmware::HandleProtocol(EFI_HANDLE handle, EFI_GUID* protocol, VOID** interface) {
  ServiceCall call{.name = "HandleProtocol", .handle = handle};
  if (protocol != nullptr) {
    call.guids = {*protocol};
  }
  const HandleRecord* record = FindHandle(handle);
  if (protocol == nullptr || interface == nullptr || record == nullptr) {
    call.status = EFI_INVALID_PARAMETER;
  } else if (const auto found = FindProtocol(record->protocols, *protocol);
             found == record->protocols.end()) {
    *interface = nullptr;
    call.status = EFI_UNSUPPORTED;
  } else {
    *interface = found->interface;
    // The trace keeps the interface handed out. It may be null on success if the protocol was
    // installed with a null interface.
    call.pointer = found->interface;
  }
  const EFI_STATUS status = call.status;
  Record(std::move(call));
  return status;
}

// The handles a LocateHandle search finds, in creation order. No protocol
// notifications are ever registered, so a ByRegisterNotify key finds
// nothing.
std::vector<EFI_HANDLE> Firmware::Search(EFI_LOCATE_SEARCH_TYPE searchType,
                                         const EFI_GUID* protocol, const VOID* searchKey,
                                         EFI_STATUS& status) const {
  // The caller's status is set on each path, so LocateHandle and LocateHandleBuffer can pass
  // call.status directly and test it afterwards.
  status = EFI_SUCCESS;
  std::vector<EFI_HANDLE> found;
  switch (searchType) {
    case AllHandles:
      found = Handles();
      break;
    case ByProtocol:
      if (protocol == nullptr) {
        status = EFI_INVALID_PARAMETER;
        return {};
      }
      found = HandlesWith(*protocol);
      break;
    case ByRegisterNotify:
      if (searchKey == nullptr) {
        status = EFI_INVALID_PARAMETER;
        return {};
      }
      break;
    default:
      status = EFI_INVALID_PARAMETER;
      return {};
  }
  // Success therefore means at least one handle. LocateHandle counts on this: its needed size is
  // then never 0, and a query with a buffer size of 0 ends in EFI_BUFFER_TOO_SMALL.
  if (found.empty()) {
    status = EFI_NOT_FOUND;
  }
  return found;
}

EFI_STATUS Firmware::LocateHandle(EFI_LOCATE_SEARCH_TYPE searchType, EFI_GUID* protocol,
                                  VOID* searchKey, UINTN* bufferSize, EFI_HANDLE* buffer) {
  ServiceCall call{.name = "LocateHandle", .pointer = buffer};
  if (protocol != nullptr) {
    call.guids = {*protocol};
  }
  std::vector<EFI_HANDLE> handles;
  if (bufferSize == nullptr) {
    call.status = EFI_INVALID_PARAMETER;
  } else {
    handles = Search(searchType, protocol, searchKey, call.status);
  }
  if (call.status == EFI_SUCCESS) {
    const UINTN needed = handles.size() * sizeof(EFI_HANDLE);
    // The size is tested before the buffer pointer, which allows the usual first call with a size
    // of 0 and a null buffer. With three handles of 8 bytes, an input of 16 fails and *bufferSize
    // becomes 24, the size to allocate for the second call.
    if (*bufferSize < needed) {
      call.status = EFI_BUFFER_TOO_SMALL;
    } else if (buffer == nullptr) {
      call.status = EFI_INVALID_PARAMETER;
    } else {
      std::copy(handles.begin(), handles.end(), buffer);
    }
    // The caller learns the needed size on success and when the buffer was too small. With a null
    // buffer and a size that would have been enough, *bufferSize keeps its input value. It is also
    // unchanged when the search finds nothing.
    if (call.status != EFI_INVALID_PARAMETER) {
      *bufferSize = needed;
    }
    call.size = needed;
  }
  const EFI_STATUS status = call.status;
  Record(std::move(call));
  return status;
}

EFI_STATUS Firmware::LocateHandleBuffer(EFI_LOCATE_SEARCH_TYPE searchType, EFI_GUID* protocol,
                                        VOID* searchKey, UINTN* noHandles,
                                        EFI_HANDLE** buffer) {
  ServiceCall call{.name = "LocateHandleBuffer"};
  if (protocol != nullptr) {
    call.guids = {*protocol};
  }
  if (noHandles == nullptr || buffer == nullptr) {
    call.status = EFI_INVALID_PARAMETER;
  } else {
    *noHandles = 0;
    *buffer = nullptr;
    const std::vector<EFI_HANDLE> handles = Search(searchType, protocol, searchKey, call.status);
    if (call.status == EFI_SUCCESS) {
      // The array comes from the pool, so it counts as outstanding until the image calls FreePool
      // on it. PoolAllocate is called directly: there is no AllocatePool entry in the trace, and a
      // fault set for AllocatePool is not used up.
      auto* copy = static_cast<EFI_HANDLE*>(
          PoolAllocate(handles.size() * sizeof(EFI_HANDLE), EfiBootServicesData));
      std::copy(handles.begin(), handles.end(), copy);
      *buffer = copy;
      *noHandles = handles.size();
      call.pointer = copy;
      // This size is a number of handles, whereas LocateHandle records bytes.
      call.size = handles.size();
    }
  }
  const EFI_STATUS status = call.status;
  Record(std::move(call));
  return status;
}

// The first handle, in creation order, that carries the protocol answers.
// No protocol notifications are ever registered, so a Registration key
// finds nothing.
EFI_STATUS Firmware::LocateProtocol(EFI_GUID* protocol, VOID* registration, VOID** interface) {
  ServiceCall call{.name = "LocateProtocol"};
  if (protocol != nullptr) {
    call.guids = {*protocol};
  }
  // Checked before the outputs are touched, so an injected failure leaves *interface with the
  // caller's old value. An ordinary miss sets it to null.
  if (const auto fault = TakeFault(Service::LocateProtocol)) {
    call.status = *fault;
    call.injected = true;
  } else if (protocol == nullptr || interface == nullptr) {
    call.status = EFI_INVALID_PARAMETER;
  } else {
    *interface = nullptr;
    // Not found is the starting assumption, replaced only when a handle carries the protocol.
    call.status = EFI_NOT_FOUND;
    const std::vector<EFI_HANDLE> handles =
        registration == nullptr ? HandlesWith(*protocol) : std::vector<EFI_HANDLE>{};
    // HandlesWith has just found the protocol on this handle, so InterfaceOn is certain to hold a
    // value and can be dereferenced without a test.
    if (!handles.empty()) {
      *interface = *InterfaceOn(handles.front(), *protocol);
      call.handle = handles.front();
      call.pointer = *interface;
      call.status = EFI_SUCCESS;
    }
  }
  const EFI_STATUS status = call.status;
  Record(std::move(call));
  return status;
}

EFI_STATUS Firmware::ProtocolsPerHandle(EFI_HANDLE handle, EFI_GUID*** protocolBuffer,
                                        UINTN* protocolBufferCount) {
  ServiceCall call{.name = "ProtocolsPerHandle", .handle = handle};
  const HandleRecord* record = FindHandle(handle);
  if (record == nullptr || protocolBuffer == nullptr || protocolBufferCount == nullptr) {
    call.status = EFI_INVALID_PARAMETER;
  } else {
    // A live handle has at least one protocol, so count is at least 1. The array of pointers is
    // the image's to free with FreePool, but the GUIDs it points at belong to the database and
    // must not be freed.
    const std::size_t count = record->protocols.size();
    auto* guids = static_cast<EFI_GUID**>(PoolAllocate(count * sizeof(EFI_GUID*), EfiBootServicesData));
    for (std::size_t i = 0; i < count; ++i) {
      // The database's own copies, as firmware hands them out; interned GUIDs
      // are never freed, so the pointers stay valid.
      guids[i] = const_cast<EFI_GUID*>(record->protocols[i].guid);
      call.guids.push_back(*record->protocols[i].guid);
    }
    *protocolBuffer = guids;
    *protocolBufferCount = count;
    call.pointer = guids;
    call.size = count;
  }
  const EFI_STATUS status = call.status;
  Record(std::move(call));
  return status;
}

// ---- Memory services

EFI_STATUS Firmware::CalculateCrc32(VOID* data, UINTN dataSize, UINT32* crc32) {
  ServiceCall call{.name = "CalculateCrc32", .pointer = data, .size = dataSize};
  // Zero bytes are refused here, although the Crc32 function itself accepts an empty span and
  // gives 0. On refusal *crc32 is not written.
  if (data == nullptr || dataSize == 0 || crc32 == nullptr) {
    call.status = EFI_INVALID_PARAMETER;
  } else {
    *crc32 = Crc32({static_cast<const std::uint8_t*>(data), dataSize});
  }
  const EFI_STATUS status = call.status;
  Record(std::move(call));
  return status;
}

void Firmware::CopyMem(VOID* destination, VOID* source, UINTN length) {
  // Passing null pointers to memmove is undefined even for a length of 0, so an empty copy skips
  // the call and is just traced. memmove also gives the right result when source and destination
  // overlap, as this service must.
  if (length != 0) {
    std::memmove(destination, source, length);
  }
  Record({.name = "CopyMem", .pointer = destination, .size = length});
}

void Firmware::SetMem(VOID* buffer, UINTN size, UINT8 value) {
  // The same guard as in CopyMem: an empty fill may come with a null buffer. The trace keeps the
  // address and size but not the fill value.
  if (size != 0) {
    std::memset(buffer, value, size);
  }
  Record({.name = "SetMem", .pointer = buffer, .size = size});
}

EFI_STATUS Firmware::Unsupported(const char* name) {
  // The name becomes a std::string in the trace entry, so the entry does not depend on the pointer
  // passed in.
  Record({.name = name, .status = EFI_UNSUPPORTED});
  return EFI_UNSUPPORTED;
}

// ---- Configuration table and HOB list

void Firmware::RefreshSystemTable() {
  // Must run after each change to configTable_: adding an entry can move the vector's storage, and
  // ConfigurationTable would then point at freed memory. An image should reread the pointer from
  // the system table after such a change.
  systemTable_.NumberOfTableEntries = configTable_.size();
  systemTable_.ConfigurationTable = configTable_.empty() ? nullptr : configTable_.data();
  // The old checksum is cleared first, or it would be included in the new one and the result would
  // differ with the table's past contents.
  systemTable_.Hdr.CRC32 = 0;
  systemTable_.Hdr.CRC32 =
      Crc32({reinterpret_cast<const std::uint8_t*>(&systemTable_), sizeof systemTable_});
}

void Firmware::AddConfigurationTable(const EFI_GUID& guid, void* table) {
  // No search for an existing entry with this GUID is made, so adding the same GUID twice gives
  // two entries and a count one higher.
  configTable_.push_back({guid, table});
  RefreshSystemTable();
}

void Firmware::ClearConfigurationTable() {
  // Drops the table entries, not the data they point to, which this class does not own through
  // them. The refresh then publishes a null pointer.
  configTable_.clear();
  RefreshSystemTable();
}

// Goes through AddConfigurationTable, so a second call adds a second entry for the HOB list.
void Firmware::PublishHobList() { AddConfigurationTable(kHobListGuid, hobList_.Data()); }

// The argument list is taken by reference, so reading it here advances the caller's own list. The
// caller starts it and ends it.
std::vector<ProtocolPair> CollectProtocolPairs(VA_LIST& args) {
  std::vector<ProtocolPair> pairs;
  // Reading stops at the first null GUID and no interface is read after it. A null interface does
  // not end the list, so (g1, NULL, g2, p2, NULL) gives two pairs. Without the final NULL the loop
  // would read past the arguments.
  for (auto* guid = VA_ARG(args, EFI_GUID*); guid != nullptr; guid = VA_ARG(args, EFI_GUID*)) {
    pairs.push_back({guid, VA_ARG(args, VOID*)});
  }
  return pairs;
}

}  // namespace quarn::model
