/** @file
  The UEFI system table, the boot-services table and the runtime-services
  table, with the types their members use. Every table member is present
  and in the standard UEFI order, so that each offset matches real
  firmware.

  Copyright (c) 2026, Quarn Firmware. All rights reserved.
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/

#ifndef __UEFI_SPEC_H__
#define __UEFI_SPEC_H__

#include <Uefi/UefiBaseType.h>

// Declares the binary interface between an image and the firmware. The firmware passes the system
// table to the image's entry point, and the image follows its BootServices and RuntimeServices
// pointers to call services through EFIAPI function pointers. Because the firmware fills these
// tables, member order, width and padding are fixed, and the assertions near the end check chosen
// offsets at build time. Boot services may be called only until ExitBootServices succeeds; runtime
// services remain after it.
typedef struct _EFI_SYSTEM_TABLE                 EFI_SYSTEM_TABLE;
// The device path and console protocols are only declared here, which is enough for the pointers
// below. Code that reads their members needs the full definitions.
typedef struct _EFI_DEVICE_PATH_PROTOCOL         EFI_DEVICE_PATH_PROTOCOL;
typedef struct _EFI_SIMPLE_TEXT_INPUT_PROTOCOL   EFI_SIMPLE_TEXT_INPUT_PROTOCOL;
typedef struct _EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL;
typedef struct _EFI_RUNTIME_SERVICES             EFI_RUNTIME_SERVICES;

//
// Task priority levels.
//
#define TPL_APPLICATION  4
// A higher number pre-empts a lower one. RaiseTPL returns the previous level, which must go back
// to RestoreTPL, with nested raises undone in reverse order.
#define TPL_CALLBACK     8
#define TPL_NOTIFY       16
#define TPL_HIGH_LEVEL   31

// Selects how AllocatePages reads *Memory on entry: ignored for AllocateAnyPages, the highest
// acceptable address for AllocateMaxAddress, the exact start for AllocateAddress. MaxAllocateType
// is a bound, not a request.
typedef enum {
  AllocateAnyPages,
  AllocateMaxAddress,
  AllocateAddress,
  MaxAllocateType
} EFI_ALLOCATE_TYPE;

// The values are counted from 0 and exchanged with firmware, so a new member may not be inserted
// in the middle. EfiConventionalMemory, for example, is 7, and EfiMaxMemoryType is 16, one past
// the last type listed.
typedef enum {
  EfiReservedMemoryType,
  EfiLoaderCode,
  EfiLoaderData,
  EfiBootServicesCode,
  EfiBootServicesData,
  EfiRuntimeServicesCode,
  EfiRuntimeServicesData,
  EfiConventionalMemory,
  EfiUnusableMemory,
  EfiACPIReclaimMemory,
  EfiACPIMemoryNVS,
  EfiMemoryMappedIO,
  EfiMemoryMappedIOPortSpace,
  EfiPalCode,
  EfiPersistentMemory,
  EfiUnacceptedMemoryType,
  EfiMaxMemoryType
} EFI_MEMORY_TYPE;

typedef struct {
  // Holds an EFI_MEMORY_TYPE value in a fixed 32 bits. Four bytes of padding follow on x86-64,
  // placing PhysicalStart at offset 8.
  UINT32                  Type;
  EFI_PHYSICAL_ADDRESS    PhysicalStart;
  EFI_VIRTUAL_ADDRESS     VirtualStart;
  // Counted in 4 KiB pages, so 3 pages starting at 0x100000 end just before 0x103000.
  UINT64                  NumberOfPages;
  UINT64                  Attribute;
} EFI_MEMORY_DESCRIPTOR;

typedef enum {
  EFI_NATIVE_INTERFACE
} EFI_INTERFACE_TYPE;

typedef enum {
  AllHandles,
  ByRegisterNotify,
  ByProtocol
} EFI_LOCATE_SEARCH_TYPE;

typedef enum {
  TimerCancel,
  TimerPeriodic,
  TimerRelative
} EFI_TIMER_DELAY;

typedef struct {
  EFI_HANDLE    AgentHandle;
  EFI_HANDLE    ControllerHandle;
  UINT32        Attributes;
  UINT32        OpenCount;
} EFI_OPEN_PROTOCOL_INFORMATION_ENTRY;

// Each attribute is a single bit. BY_DRIVER and EXCLUSIVE may be joined, as 0x10 | 0x20 = 0x30,
// when a driver wants sole use of a protocol.
#define EFI_OPEN_PROTOCOL_BY_HANDLE_PROTOCOL   0x00000001
#define EFI_OPEN_PROTOCOL_GET_PROTOCOL         0x00000002
#define EFI_OPEN_PROTOCOL_TEST_PROTOCOL        0x00000004
#define EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER  0x00000008
#define EFI_OPEN_PROTOCOL_BY_DRIVER            0x00000010
#define EFI_OPEN_PROTOCOL_EXCLUSIVE            0x00000020

#define EVT_TIMER                          0x80000000
#define EVT_RUNTIME                        0x40000000
#define EVT_NOTIFY_WAIT                    0x00000100
#define EVT_NOTIFY_SIGNAL                  0x00000200
// Includes the EVT_NOTIFY_SIGNAL bit: 0x201 is 0x200 | 0x1. Recognising this type takes a
// comparison of the whole value, not a test of that bit.
#define EVT_SIGNAL_EXIT_BOOT_SERVICES      0x00000201
// Includes both EVT_RUNTIME (0x40000000) and EVT_NOTIFY_SIGNAL (0x200), so testing either bit
// alone does not identify it.
#define EVT_SIGNAL_VIRTUAL_ADDRESS_CHANGE  0x60000202

typedef struct {
  UINT64    Signature;
  UINT32    Revision;
  UINT32    HeaderSize;
  // Computed over HeaderSize bytes with this field taken as zero, so whoever changes a table must
  // clear it, recompute and store the result.
  UINT32    CRC32;
  UINT32    Reserved;
} EFI_TABLE_HEADER;

// Called at the NotifyTpl given when the event was created, with that call's NotifyContext as
// Context. The context must therefore stay valid until the event is closed.
typedef
VOID
(EFIAPI *EFI_EVENT_NOTIFY)(
  IN  EFI_EVENT  Event,
  IN  VOID       *Context
  );

typedef EFI_TPL    (EFIAPI *EFI_RAISE_TPL)(IN EFI_TPL NewTpl);
typedef VOID       (EFIAPI *EFI_RESTORE_TPL)(IN EFI_TPL OldTpl);

typedef EFI_STATUS (EFIAPI *EFI_ALLOCATE_PAGES)(
  IN     EFI_ALLOCATE_TYPE     Type,
  IN     EFI_MEMORY_TYPE       MemoryType,
  IN     UINTN                 Pages,
  IN OUT EFI_PHYSICAL_ADDRESS  *Memory
  );
// Takes the page count again, since the address alone does not tell how much to release.
typedef EFI_STATUS (EFIAPI *EFI_FREE_PAGES)(
  IN EFI_PHYSICAL_ADDRESS  Memory,
  IN UINTN                 Pages
  );
// Usually called twice: a buffer that is too small yields EFI_BUFFER_TOO_SMALL and the needed
// size. Allocating the buffer can itself lengthen the map, so leave room for extra entries. Step
// through the result by DescriptorSize, not sizeof (EFI_MEMORY_DESCRIPTOR), because firmware may
// use larger descriptors.
typedef EFI_STATUS (EFIAPI *EFI_GET_MEMORY_MAP)(
  IN OUT UINTN                  *MemoryMapSize,
  OUT    EFI_MEMORY_DESCRIPTOR  *MemoryMap,
  OUT    UINTN                  *MapKey,
  OUT    UINTN                  *DescriptorSize,
  OUT    UINT32                 *DescriptorVersion
  );
// The caller owns the returned buffer and releases it with FreePool, not FreePages.
typedef EFI_STATUS (EFIAPI *EFI_ALLOCATE_POOL)(
  IN  EFI_MEMORY_TYPE  PoolType,
  IN  UINTN            Size,
  OUT VOID             **Buffer
  );
typedef EFI_STATUS (EFIAPI *EFI_FREE_POOL)(IN VOID *Buffer);

typedef EFI_STATUS (EFIAPI *EFI_CREATE_EVENT)(
  IN  UINT32            Type,
  IN  EFI_TPL           NotifyTpl,
  IN  EFI_EVENT_NOTIFY  NotifyFunction OPTIONAL,
  IN  VOID              *NotifyContext OPTIONAL,
  OUT EFI_EVENT         *Event
  );
// TriggerTime is in units of 100 ns, so 10,000,000 means one second.
typedef EFI_STATUS (EFIAPI *EFI_SET_TIMER)(
  IN EFI_EVENT        Event,
  IN EFI_TIMER_DELAY  Type,
  IN UINT64           TriggerTime
  );
// Blocks until one event is signaled and returns its position in the array through Index. It may
// be called only at TPL_APPLICATION.
typedef EFI_STATUS (EFIAPI *EFI_WAIT_FOR_EVENT)(
  IN  UINTN      NumberOfEvents,
  IN  EFI_EVENT  *Event,
  OUT UINTN      *Index
  );
typedef EFI_STATUS (EFIAPI *EFI_SIGNAL_EVENT)(IN EFI_EVENT Event);
typedef EFI_STATUS (EFIAPI *EFI_CLOSE_EVENT)(IN EFI_EVENT Event);
typedef EFI_STATUS (EFIAPI *EFI_CHECK_EVENT)(IN EFI_EVENT Event);

// When *Handle is NULL on entry, a new handle is created and returned there; otherwise the
// protocol is added to the existing handle.
typedef EFI_STATUS (EFIAPI *EFI_INSTALL_PROTOCOL_INTERFACE)(
  IN OUT EFI_HANDLE          *Handle,
  IN     EFI_GUID            *Protocol,
  IN     EFI_INTERFACE_TYPE  InterfaceType,
  IN     VOID                *Interface
  );
typedef EFI_STATUS (EFIAPI *EFI_REINSTALL_PROTOCOL_INTERFACE)(
  IN EFI_HANDLE  Handle,
  IN EFI_GUID    *Protocol,
  IN VOID        *OldInterface,
  IN VOID        *NewInterface
  );
typedef EFI_STATUS (EFIAPI *EFI_UNINSTALL_PROTOCOL_INTERFACE)(
  IN EFI_HANDLE  Handle,
  IN EFI_GUID    *Protocol,
  IN VOID        *Interface
  );
typedef EFI_STATUS (EFIAPI *EFI_HANDLE_PROTOCOL)(
  IN  EFI_HANDLE  Handle,
  IN  EFI_GUID    *Protocol,
  OUT VOID        **Interface
  );
// The Registration value returned is what LocateHandle takes as SearchKey with ByRegisterNotify,
// and what LocateProtocol takes as Registration.
typedef EFI_STATUS (EFIAPI *EFI_REGISTER_PROTOCOL_NOTIFY)(
  IN  EFI_GUID   *Protocol,
  IN  EFI_EVENT  Event,
  OUT VOID       **Registration
  );
// BufferSize is in bytes, not handles: three handles need 24 bytes on x86-64.
typedef EFI_STATUS (EFIAPI *EFI_LOCATE_HANDLE)(
  IN     EFI_LOCATE_SEARCH_TYPE  SearchType,
  IN     EFI_GUID                *Protocol OPTIONAL,
  IN     VOID                    *SearchKey OPTIONAL,
  IN OUT UINTN                   *BufferSize,
  OUT    EFI_HANDLE              *Buffer
  );
// On success *DevicePath is moved forward to the part that the found device did not match, so keep
// a copy of the pointer if the start is needed later.
typedef EFI_STATUS (EFIAPI *EFI_LOCATE_DEVICE_PATH)(
  IN     EFI_GUID                  *Protocol,
  IN OUT EFI_DEVICE_PATH_PROTOCOL  **DevicePath,
  OUT    EFI_HANDLE                *Device
  );
// A NULL Table removes the entry for Guid; otherwise the entry is added or updated.
typedef EFI_STATUS (EFIAPI *EFI_INSTALL_CONFIGURATION_TABLE)(
  IN EFI_GUID  *Guid,
  IN VOID      *Table
  );

// With a SourceBuffer the image is taken from memory and SourceSize gives its length; with NULL it
// is found through DevicePath. Loading does not run the image; StartImage does.
typedef EFI_STATUS (EFIAPI *EFI_IMAGE_LOAD)(
  IN  BOOLEAN                   BootPolicy,
  IN  EFI_HANDLE                ParentImageHandle,
  IN  EFI_DEVICE_PATH_PROTOCOL  *DevicePath OPTIONAL,
  IN  VOID                      *SourceBuffer OPTIONAL,
  IN  UINTN                     SourceSize,
  OUT EFI_HANDLE                *ImageHandle
  );
typedef EFI_STATUS (EFIAPI *EFI_IMAGE_START)(
  IN  EFI_HANDLE  ImageHandle,
  OUT UINTN       *ExitDataSize,
  OUT CHAR16      **ExitData OPTIONAL
  );
typedef EFI_STATUS (EFIAPI *EFI_EXIT)(
  IN EFI_HANDLE  ImageHandle,
  IN EFI_STATUS  ExitStatus,
  IN UINTN       ExitDataSize,
  IN CHAR16      *ExitData OPTIONAL
  );
typedef EFI_STATUS (EFIAPI *EFI_IMAGE_UNLOAD)(IN EFI_HANDLE ImageHandle);
// MapKey must come from the latest GetMemoryMap call. A later allocation or free can change the
// map and make the key stale, in which case the call fails and the map has to be fetched again.
typedef EFI_STATUS (EFIAPI *EFI_EXIT_BOOT_SERVICES)(
  IN EFI_HANDLE  ImageHandle,
  IN UINTN       MapKey
  );

typedef EFI_STATUS (EFIAPI *EFI_GET_NEXT_MONOTONIC_COUNT)(OUT UINT64 *Count);
typedef EFI_STATUS (EFIAPI *EFI_STALL)(IN UINTN Microseconds);
// Timeout is in seconds, unlike Stall's microseconds, and 0 turns the watchdog off.
typedef EFI_STATUS (EFIAPI *EFI_SET_WATCHDOG_TIMER)(
  IN UINTN   Timeout,
  IN UINT64  WatchdogCode,
  IN UINTN   DataSize,
  IN CHAR16  *WatchdogData OPTIONAL
  );

// DriverImageHandle points to a list of handles ended by a NULL handle, whereas
// DisconnectController takes a single handle under the same parameter name.
typedef EFI_STATUS (EFIAPI *EFI_CONNECT_CONTROLLER)(
  IN EFI_HANDLE                ControllerHandle,
  IN EFI_HANDLE                *DriverImageHandle OPTIONAL,
  IN EFI_DEVICE_PATH_PROTOCOL  *RemainingDevicePath OPTIONAL,
  IN BOOLEAN                   Recursive
  );
typedef EFI_STATUS (EFIAPI *EFI_DISCONNECT_CONTROLLER)(
  IN EFI_HANDLE  ControllerHandle,
  IN EFI_HANDLE  DriverImageHandle OPTIONAL,
  IN EFI_HANDLE  ChildHandle OPTIONAL
  );

typedef EFI_STATUS (EFIAPI *EFI_OPEN_PROTOCOL)(
  IN  EFI_HANDLE  Handle,
  IN  EFI_GUID    *Protocol,
  OUT VOID        **Interface OPTIONAL,
  IN  EFI_HANDLE  AgentHandle,
  IN  EFI_HANDLE  ControllerHandle,
  IN  UINT32      Attributes
  );
// Protocol, agent and controller must match those given to OpenProtocol, since together they
// identify which use is being closed.
typedef EFI_STATUS (EFIAPI *EFI_CLOSE_PROTOCOL)(
  IN EFI_HANDLE  Handle,
  IN EFI_GUID    *Protocol,
  IN EFI_HANDLE  AgentHandle,
  IN EFI_HANDLE  ControllerHandle
  );
typedef EFI_STATUS (EFIAPI *EFI_OPEN_PROTOCOL_INFORMATION)(
  IN  EFI_HANDLE                           Handle,
  IN  EFI_GUID                             *Protocol,
  OUT EFI_OPEN_PROTOCOL_INFORMATION_ENTRY  **EntryBuffer,
  OUT UINTN                                *EntryCount
  );

// The caller frees the returned array with FreePool, but not the GUIDs its entries point to.
typedef EFI_STATUS (EFIAPI *EFI_PROTOCOLS_PER_HANDLE)(
  IN  EFI_HANDLE  Handle,
  OUT EFI_GUID    ***ProtocolBuffer,
  OUT UINTN       *ProtocolBufferCount
  );
// Allocates the array itself, so the caller frees *Buffer. NoHandles counts handles, while
// LocateHandle's BufferSize counts bytes.
typedef EFI_STATUS (EFIAPI *EFI_LOCATE_HANDLE_BUFFER)(
  IN     EFI_LOCATE_SEARCH_TYPE  SearchType,
  IN     EFI_GUID                *Protocol OPTIONAL,
  IN     VOID                    *SearchKey OPTIONAL,
  OUT    UINTN                   *NoHandles,
  OUT    EFI_HANDLE              **Buffer
  );
typedef EFI_STATUS (EFIAPI *EFI_LOCATE_PROTOCOL)(
  IN  EFI_GUID  *Protocol,
  IN  VOID      *Registration OPTIONAL,
  OUT VOID      **Interface
  );
// The variable arguments are pairs of GUID pointer and interface pointer, ended by a NULL in the
// GUID position. Without that terminator the firmware reads past the list. If one installation
// fails, those already made by the call are undone.
typedef EFI_STATUS (EFIAPI *EFI_INSTALL_MULTIPLE_PROTOCOL_INTERFACES)(
  IN OUT EFI_HANDLE  *Handle,
  ...
  );
// Takes Handle by value, not by address as the install call does. The pairs and the final NULL
// follow the same pattern.
typedef EFI_STATUS (EFIAPI *EFI_UNINSTALL_MULTIPLE_PROTOCOL_INTERFACES)(
  IN EFI_HANDLE  Handle,
  ...
  );

typedef EFI_STATUS (EFIAPI *EFI_CALCULATE_CRC32)(
  IN  VOID    *Data,
  IN  UINTN   DataSize,
  OUT UINT32  *Crc32
  );
typedef VOID       (EFIAPI *EFI_COPY_MEM)(
  IN VOID   *Destination,
  IN VOID   *Source,
  IN UINTN  Length
  );
// Size comes before Value, the reverse of C's memset. Swapped arguments would still compile, as
// both are integers.
typedef VOID       (EFIAPI *EFI_SET_MEM)(
  IN VOID   *Buffer,
  IN UINTN  Size,
  IN UINT8  Value
  );
// A non-NULL EventGroup joins the event to the group named by that GUID, and signaling one member
// signals the whole group.
typedef EFI_STATUS (EFIAPI *EFI_CREATE_EVENT_EX)(
  IN  UINT32            Type,
  IN  EFI_TPL           NotifyTpl,
  IN  EFI_EVENT_NOTIFY  NotifyFunction OPTIONAL,
  IN  CONST VOID        *NotifyContext OPTIONAL,
  IN  CONST EFI_GUID    *EventGroup OPTIONAL,
  OUT EFI_EVENT         *Event
  );

// The first character goes in the lowest byte, so on a little-endian machine the signature reads
// BOOTSERV in memory order.
#define EFI_BOOT_SERVICES_SIGNATURE   SIGNATURE_64 ('B','O','O','T','S','E','R','V')
#define EFI_SYSTEM_TABLE_SIGNATURE    SIGNATURE_64 ('I','B','I',' ','S','Y','S','T')

///
/// The boot services, in the member order of the UEFI specification.
///
typedef struct {
  // The header takes 0x18 bytes and each member after it is one 8-byte pointer on x86-64.
  // AllocatePool, with five pointers before it, is thus at 0x18 + 5 * 8 = 0x40.
  EFI_TABLE_HEADER                              Hdr;

  EFI_RAISE_TPL                                 RaiseTPL;
  EFI_RESTORE_TPL                               RestoreTPL;

  EFI_ALLOCATE_PAGES                            AllocatePages;
  EFI_FREE_PAGES                                FreePages;
  EFI_GET_MEMORY_MAP                            GetMemoryMap;
  EFI_ALLOCATE_POOL                             AllocatePool;
  EFI_FREE_POOL                                 FreePool;

  EFI_CREATE_EVENT                              CreateEvent;
  EFI_SET_TIMER                                 SetTimer;
  EFI_WAIT_FOR_EVENT                            WaitForEvent;
  EFI_SIGNAL_EVENT                              SignalEvent;
  EFI_CLOSE_EVENT                               CloseEvent;
  EFI_CHECK_EVENT                               CheckEvent;

  EFI_INSTALL_PROTOCOL_INTERFACE                InstallProtocolInterface;
  EFI_REINSTALL_PROTOCOL_INTERFACE              ReinstallProtocolInterface;
  EFI_UNINSTALL_PROTOCOL_INTERFACE              UninstallProtocolInterface;
  EFI_HANDLE_PROTOCOL                           HandleProtocol;
  // Has to stay although it offers no service: without it RegisterProtocolNotify and all later
  // members would move down 8 bytes, and calls would reach the wrong service.
  VOID                                          *Reserved;
  EFI_REGISTER_PROTOCOL_NOTIFY                  RegisterProtocolNotify;
  EFI_LOCATE_HANDLE                             LocateHandle;
  EFI_LOCATE_DEVICE_PATH                        LocateDevicePath;
  EFI_INSTALL_CONFIGURATION_TABLE               InstallConfigurationTable;

  EFI_IMAGE_LOAD                                LoadImage;
  EFI_IMAGE_START                               StartImage;
  EFI_EXIT                                      Exit;
  EFI_IMAGE_UNLOAD                              UnloadImage;
  EFI_EXIT_BOOT_SERVICES                        ExitBootServices;

  EFI_GET_NEXT_MONOTONIC_COUNT                  GetNextMonotonicCount;
  EFI_STALL                                     Stall;
  EFI_SET_WATCHDOG_TIMER                        SetWatchdogTimer;

  EFI_CONNECT_CONTROLLER                        ConnectController;
  EFI_DISCONNECT_CONTROLLER                     DisconnectController;

  EFI_OPEN_PROTOCOL                             OpenProtocol;
  EFI_CLOSE_PROTOCOL                            CloseProtocol;
  EFI_OPEN_PROTOCOL_INFORMATION                 OpenProtocolInformation;

  EFI_PROTOCOLS_PER_HANDLE                      ProtocolsPerHandle;
  EFI_LOCATE_HANDLE_BUFFER                      LocateHandleBuffer;
  EFI_LOCATE_PROTOCOL                           LocateProtocol;
  EFI_INSTALL_MULTIPLE_PROTOCOL_INTERFACES      InstallMultipleProtocolInterfaces;
  EFI_UNINSTALL_MULTIPLE_PROTOCOL_INTERFACES    UninstallMultipleProtocolInterfaces;

  EFI_CALCULATE_CRC32                           CalculateCrc32;

  EFI_COPY_MEM                                  CopyMem;
  EFI_SET_MEM                                   SetMem;
  // The last member, at 0x170, so the table ends at 0x178.
  EFI_CREATE_EVENT_EX                           CreateEventEx;
} EFI_BOOT_SERVICES;

typedef enum {
  EfiResetCold,
  EfiResetWarm,
  EfiResetShutdown,
  EfiResetPlatformSpecific
} EFI_RESET_TYPE;

// Does not return to the caller. ResetData is optional, and DataSize gives its length in bytes.
typedef
VOID
(EFIAPI *EFI_RESET_SYSTEM)(
  IN EFI_RESET_TYPE  ResetType,
  IN EFI_STATUS      ResetStatus,
  IN UINTN           DataSize,
  IN VOID            *ResetData OPTIONAL
  );

///
/// The runtime-services table. Only ResetSystem is called (by the test
/// application, to power the machine off); the services before it are
/// plain pointers that keep ResetSystem at its offset.
///
struct _EFI_RUNTIME_SERVICES {
  EFI_TABLE_HEADER    Hdr;
  VOID                *GetTime;
  VOID                *SetTime;
  VOID                *GetWakeupTime;
  VOID                *SetWakeupTime;
  VOID                *SetVirtualAddressMap;
  VOID                *ConvertPointer;
  VOID                *GetVariable;
  VOID                *GetNextVariableName;
  VOID                *SetVariable;
  VOID                *GetNextHighMonotonicCount;
  // Ten pointers follow the 0x18-byte header, which puts this at 0x18 + 10 * 8 = 0x68.
  EFI_RESET_SYSTEM    ResetSystem;
};

///
/// One entry of the system table's configuration table.
///
typedef struct {
  // The 16-byte GUID identifies what VendorTable points to, so compare it before casting the
  // pointer. On x86-64 an entry takes 24 bytes.
  EFI_GUID    VendorGuid;
  VOID        *VendorTable;
} EFI_CONFIGURATION_TABLE;

struct _EFI_SYSTEM_TABLE {
  EFI_TABLE_HEADER                   Hdr;
  CHAR16                             *FirmwareVendor;
  // Only 4 bytes wide, so 4 bytes of padding follow on x86-64 and ConsoleInHandle starts at 0x28.
  UINT32                             FirmwareRevision;
  EFI_HANDLE                         ConsoleInHandle;
  EFI_SIMPLE_TEXT_INPUT_PROTOCOL     *ConIn;
  EFI_HANDLE                         ConsoleOutHandle;
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL    *ConOut;
  EFI_HANDLE                         StandardErrorHandle;
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL    *StdErr;
  EFI_RUNTIME_SERVICES               *RuntimeServices;
  // Must not be used once ExitBootServices has succeeded.
  EFI_BOOT_SERVICES                  *BootServices;
  // Bounds a search of ConfigurationTable, which is an array with no terminating entry. The count
  // and the pointer can change when a configuration table is installed.
  UINTN                              NumberOfTableEntries;
  EFI_CONFIGURATION_TABLE            *ConfigurationTable;
};

//
// Offsets that firmware relies on. A wrong member order shows up here.
//
STATIC_ASSERT (OFFSET_OF (EFI_BOOT_SERVICES, RaiseTPL) == 0x18, "RaiseTPL");
// These offsets assume 8-byte pointers, so a build with 4-byte pointers stops here. Only the named
// members are checked; the order of those between them has to be kept by hand.
STATIC_ASSERT (OFFSET_OF (EFI_BOOT_SERVICES, AllocatePool) == 0x40, "AllocatePool");
STATIC_ASSERT (OFFSET_OF (EFI_BOOT_SERVICES, FreePool) == 0x48, "FreePool");
STATIC_ASSERT (OFFSET_OF (EFI_BOOT_SERVICES, InstallProtocolInterface) == 0x80, "InstallProtocolInterface");
STATIC_ASSERT (OFFSET_OF (EFI_BOOT_SERVICES, HandleProtocol) == 0x98, "HandleProtocol");
STATIC_ASSERT (OFFSET_OF (EFI_BOOT_SERVICES, LoadImage) == 0xC8, "LoadImage");
STATIC_ASSERT (OFFSET_OF (EFI_BOOT_SERVICES, OpenProtocol) == 0x118, "OpenProtocol");
STATIC_ASSERT (OFFSET_OF (EFI_BOOT_SERVICES, LocateProtocol) == 0x140, "LocateProtocol");
STATIC_ASSERT (OFFSET_OF (EFI_BOOT_SERVICES, InstallMultipleProtocolInterfaces) == 0x148, "InstallMultiple");
STATIC_ASSERT (OFFSET_OF (EFI_BOOT_SERVICES, UninstallMultipleProtocolInterfaces) == 0x150, "UninstallMultiple");
STATIC_ASSERT (OFFSET_OF (EFI_BOOT_SERVICES, CreateEventEx) == 0x170, "CreateEventEx");
// Catches a member added or dropped after the last checked offset: 0x18 + 44 pointers * 8 = 0x178.
STATIC_ASSERT (sizeof (EFI_BOOT_SERVICES) == 0x178, "EFI_BOOT_SERVICES size");
// Also covers the padding after FirmwareRevision, without which BootServices would fall at 0x5C.
STATIC_ASSERT (OFFSET_OF (EFI_SYSTEM_TABLE, BootServices) == 0x60, "BootServices");
STATIC_ASSERT (OFFSET_OF (EFI_SYSTEM_TABLE, NumberOfTableEntries) == 0x68, "NumberOfTableEntries");
STATIC_ASSERT (OFFSET_OF (EFI_SYSTEM_TABLE, ConfigurationTable) == 0x70, "ConfigurationTable");
STATIC_ASSERT (OFFSET_OF (EFI_RUNTIME_SERVICES, ResetSystem) == 0x68, "ResetSystem");

//
// The image entry point of every UEFI driver and application.
//
typedef
EFI_STATUS
(EFIAPI *EFI_IMAGE_ENTRY_POINT)(
  IN  EFI_HANDLE        ImageHandle,
  IN  EFI_SYSTEM_TABLE  *SystemTable
  );

#endif
