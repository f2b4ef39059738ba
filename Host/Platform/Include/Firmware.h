// The UEFI firmware an image runs under: a system table and a complete
// boot-services table in the firmware calling convention. The services a
// DXE driver of this kind needs are real, with UEFI semantics: TPL raise and
// restore, the pool, the handle database with its protocol services,
// CopyMem, SetMem and CalculateCrc32. Every other member answers
// EFI_UNSUPPORTED. Every call is traced.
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
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "HobList.h"
#include "Trace.h"

namespace quarn::model {

// The services fault injection can make fail.
enum class Service {
  AllocatePool,
  FreePool,
  InstallProtocolInterface,
  UninstallProtocolInterface,
  InstallMultipleProtocolInterfaces,
  UninstallMultipleProtocolInterfaces,
  LocateProtocol,
};

struct PoolAllocation {
  const void* pointer = nullptr;
  std::size_t size = 0;
  EFI_MEMORY_TYPE type = EfiBootServicesData;
  friend bool operator==(const PoolAllocation&, const PoolAllocation&) = default;
};

// One GUID / interface pair of the multiple-protocol services.
struct ProtocolPair {
  const EFI_GUID* guid;
  void* interface;
};

// The NULL-terminated GUID / interface pairs that follow the first argument
// of the multiple-protocol services, read in the firmware's variadic
// convention.
std::vector<ProtocolPair> CollectProtocolPairs(VA_LIST& args);

// CRC-32 as UEFI uses it (IEEE 802.3, reflected, initial and final XOR all
// ones).
std::uint32_t Crc32(std::span<const std::uint8_t> bytes);

class Firmware {
 public:
  // Every byte of a new pool allocation, so a missing zero-fill shows.
  static constexpr std::uint8_t kPoolFill = 0xAF;
  // The protocol a model image handle carries (a model-private GUID).
  static constexpr EFI_GUID kImageHandleGuid = {
      0x6A1E3C70, 0x55B2, 0x4D0E, {0x9F, 0x21, 0x3B, 0x7C, 0x84, 0x0D, 0xE6, 0x19}};

  explicit Firmware(Trace& trace);
  ~Firmware();
  Firmware(const Firmware&) = delete;
  Firmware& operator=(const Firmware&) = delete;

  EFI_SYSTEM_TABLE* SystemTable() { return &systemTable_; }
  EFI_BOOT_SERVICES* BootServices() { return &bootServices_; }

  // ---- TPL
  EFI_TPL Tpl() const { return tpl_; }
  // Sets the TPL in force, as if the image were called at it; not traced.
  void SetTpl(EFI_TPL tpl);

  // ---- Pool
  std::vector<PoolAllocation> Allocations() const;  // outstanding, oldest first
  std::size_t OutstandingAllocations() const { return pool_.size(); }
  std::size_t OutstandingBytes() const;
  std::optional<PoolAllocation> FindAllocation(const void* pointer) const;

  // ---- Handle database
  // A new handle carrying kImageHandleGuid (interface NULL), to pass as an
  // image's ImageHandle; not traced.
  EFI_HANDLE CreateImageHandle();
  // A new handle carrying one protocol, as other firmware would have
  // installed it; not traced.
  EFI_HANDLE CreateHandle(const EFI_GUID& protocol, void* interface);
  bool HandleExists(EFI_HANDLE handle) const { return FindHandle(handle) != nullptr; }
  std::vector<EFI_HANDLE> Handles() const;  // in creation order
  std::vector<EFI_HANDLE> HandlesWith(const EFI_GUID& protocol) const;
  // The protocols on a handle in installation order; empty for an unknown
  // handle.
  std::vector<Guid> ProtocolsOn(EFI_HANDLE handle) const;
  // The interface of a protocol on a handle; nullopt when the handle does not
  // carry it (an interface may itself be NULL).
  std::optional<void*> InterfaceOn(EFI_HANDLE handle, const EFI_GUID& protocol) const;

  // ---- Fault injection
  // The nth call (1-based) of `service` from now returns `status`. Throws
  // std::invalid_argument for nth 0. Replaces a fault armed before.
  void FailCall(Service service, unsigned nth, EFI_STATUS status);
  bool FaultArmed(Service service) const { return faults_.contains(service); }

  // ---- Configuration table
  // Appends an entry (a GUID may appear more than once).
  void AddConfigurationTable(const EFI_GUID& guid, void* table);
  // No configuration table at all: NumberOfTableEntries 0, pointer NULL.
  void ClearConfigurationTable();
  std::span<const EFI_CONFIGURATION_TABLE> ConfigurationTable() const { return configTable_; }

  // ---- HOB list
  model::HobList& HobList() { return hobList_; }
  // Adds the configuration-table entry that points at HobList().
  void PublishHobList();

  // ---- The boot services (what the table entries call)
  EFI_TPL RaiseTpl(EFI_TPL newTpl);
  void RestoreTpl(EFI_TPL oldTpl);
  EFI_STATUS AllocatePool(EFI_MEMORY_TYPE type, UINTN size, VOID** buffer);
  EFI_STATUS FreePool(VOID* buffer);
  EFI_STATUS InstallProtocolInterface(EFI_HANDLE* handle, EFI_GUID* protocol,
                                      EFI_INTERFACE_TYPE interfaceType, VOID* interface);
  EFI_STATUS UninstallProtocolInterface(EFI_HANDLE handle, EFI_GUID* protocol, VOID* interface);
  EFI_STATUS HandleProtocol(EFI_HANDLE handle, EFI_GUID* protocol, VOID** interface);
  EFI_STATUS LocateHandle(EFI_LOCATE_SEARCH_TYPE searchType, EFI_GUID* protocol,
                          VOID* searchKey, UINTN* bufferSize, EFI_HANDLE* buffer);
  EFI_STATUS LocateHandleBuffer(EFI_LOCATE_SEARCH_TYPE searchType, EFI_GUID* protocol,
                                VOID* searchKey, UINTN* noHandles, EFI_HANDLE** buffer);
  EFI_STATUS LocateProtocol(EFI_GUID* protocol, VOID* registration, VOID** interface);
  EFI_STATUS ProtocolsPerHandle(EFI_HANDLE handle, EFI_GUID*** protocolBuffer,
                                UINTN* protocolBufferCount);
  EFI_STATUS InstallMultipleProtocolInterfaces(EFI_HANDLE* handle,
                                               std::span<const ProtocolPair> pairs);
  EFI_STATUS UninstallMultipleProtocolInterfaces(EFI_HANDLE handle,
                                                 std::span<const ProtocolPair> pairs);
  EFI_STATUS CalculateCrc32(VOID* data, UINTN dataSize, UINT32* crc32);
  void CopyMem(VOID* destination, VOID* source, UINTN length);
  void SetMem(VOID* buffer, UINTN size, UINT8 value);
  // A member the model does not implement: traced, EFI_UNSUPPORTED.
  EFI_STATUS Unsupported(const char* name);

 private:
  struct ProtocolEntry {
    const EFI_GUID* guid;  // interned, stable for the firmware's lifetime
    void* interface;
  };
  struct HandleRecord {
    std::vector<ProtocolEntry> protocols;
  };
  struct PoolBlock {
    std::unique_ptr<std::byte[]> memory;
    std::size_t size;
    EFI_MEMORY_TYPE type;
    std::uint64_t serial;
  };
  struct Fault {
    unsigned remaining;
    EFI_STATUS status;
  };

  void Record(ServiceCall call);
  std::optional<EFI_STATUS> TakeFault(Service service);
  void* PoolAllocate(std::size_t size, EFI_MEMORY_TYPE type);
  const EFI_GUID* Intern(const EFI_GUID& guid);
  HandleRecord* FindHandle(EFI_HANDLE handle) const;
  EFI_STATUS AddProtocols(EFI_HANDLE* handle, std::span<const ProtocolPair> pairs);
  EFI_STATUS RemoveProtocols(EFI_HANDLE handle, std::span<const ProtocolPair> pairs);
  EFI_HANDLE NewHandle(std::vector<ProtocolEntry> protocols);
  void RemoveHandle(HandleRecord* record);
  std::vector<EFI_HANDLE> Search(EFI_LOCATE_SEARCH_TYPE searchType, const EFI_GUID* protocol,
                                 const VOID* searchKey, EFI_STATUS& status) const;
  void RefreshSystemTable();

  Trace& trace_;
  EFI_BOOT_SERVICES bootServices_{};
  EFI_SYSTEM_TABLE systemTable_{};
  std::array<CHAR16, 24> vendor_{};
  EFI_TPL tpl_ = TPL_APPLICATION;
  std::map<const void*, PoolBlock> pool_;
  std::uint64_t poolSerial_ = 0;
  std::deque<EFI_GUID> guids_;
  std::vector<std::unique_ptr<HandleRecord>> handles_;
  // Removed handles stay allocated so their addresses are never handed out
  // again: a stale handle keeps reading as invalid.
  std::vector<std::unique_ptr<HandleRecord>> retiredHandles_;
  std::map<Service, Fault> faults_;
  std::vector<EFI_CONFIGURATION_TABLE> configTable_;
  model::HobList hobList_;
};

}  // namespace quarn::model
