/** @file
  Boot-services hooks for the failure cases: the application replaces four
  services in the firmware's boot-services table while the driver starts,
  so that the driver's record allocation or record install fails on purpose
  and its pool and uninstall calls can be observed.

  Every image reaches the boot services through the one table the system
  table points at, so the hooks see the driver's calls. The firmware checks
  the table's CRC, so it is recomputed after each change.

  Copyright (c) 2026, Quarn Firmware. All rights reserved.
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/

#include "QuarnQemuTestApp.h"
#include <Library/BaseMemoryLib.h>

//
// Size of the driver's private record: signature, handle and the 40-byte
// published record.
//
#define RECORD_ALLOCATION_SIZE  56

//
// Most (GUID, interface) pairs one forwarded multiple-uninstall may carry.
//
#define UNINSTALL_PAIRS_MAX  4

STATIC BOOT_SERVICES_FAULT                         mFault;
STATIC BOOT_SERVICES_OBSERVATION                   *mObservation;
STATIC EFI_ALLOCATE_POOL                           mOriginalAllocatePool;
STATIC EFI_FREE_POOL                               mOriginalFreePool;
STATIC EFI_INSTALL_PROTOCOL_INTERFACE              mOriginalInstallProtocolInterface;
STATIC EFI_UNINSTALL_MULTIPLE_PROTOCOL_INTERFACES  mOriginalUninstallMultipleProtocolInterfaces;

/**
  Recompute the CRC of the boot-services table after a change to it.
**/
STATIC
VOID
UpdateBootServicesCrc (
  VOID
  )
{
  UINT32  Crc;

  mAppBootServices->Hdr.CRC32 = 0;
  mAppBootServices->CalculateCrc32 (mAppBootServices, mAppBootServices->Hdr.HeaderSize, &Crc);
  mAppBootServices->Hdr.CRC32 = Crc;
}

/**
  AllocatePool hook: notes 56-byte boot-services-data requests, the size
  and type of the driver's record, and fails them in the allocation fault.

  @param[in]  PoolType  The memory type.
  @param[in]  Size      The number of bytes.
  @param[out] Buffer    The buffer.

  @retval EFI_OUT_OF_RESOURCES  The record request, failed on purpose.
  @return                       The status of the original service.
**/
STATIC
EFI_STATUS
EFIAPI
HookAllocatePool (
  IN  EFI_MEMORY_TYPE  PoolType,
  IN  UINTN            Size,
  OUT VOID             **Buffer
  )
{
  EFI_STATUS  Status;

  if ((PoolType != EfiBootServicesData) || (Size != RECORD_ALLOCATION_SIZE)) {
    return mOriginalAllocatePool (PoolType, Size, Buffer);
  }

  mObservation->RecordAllocations++;
  if (mFault == BootServicesFailRecordAllocation) {
    mObservation->FailedAllocations++;
    *Buffer = NULL;
    return EFI_OUT_OF_RESOURCES;
  }

  Status = mOriginalAllocatePool (PoolType, Size, Buffer);
  if (!EFI_ERROR (Status)) {
    mObservation->RecordBuffer = *Buffer;
  }

  return Status;
}

/**
  FreePool hook: notes frees of the record buffer.

  @param[in]  Buffer  The buffer.

  @return The status of the original service.
**/
STATIC
EFI_STATUS
EFIAPI
HookFreePool (
  IN VOID  *Buffer
  )
{
  if ((Buffer != NULL) && (Buffer == mObservation->RecordBuffer)) {
    mObservation->RecordBufferFrees++;
  }

  return mOriginalFreePool (Buffer);
}

/**
  InstallProtocolInterface hook: notes installs of the interface record and
  fails them in the install fault. A failed install leaves *Handle as it
  was, as the firmware's own service does.

  @param[in, out] Handle         The handle, or a pointer to NULL.
  @param[in]      Protocol       The protocol GUID.
  @param[in]      InterfaceType  The interface type.
  @param[in]      Interface      The interface.

  @retval EFI_OUT_OF_RESOURCES  The record install, failed on purpose.
  @return                       The status of the original service.
**/
STATIC
EFI_STATUS
EFIAPI
HookInstallProtocolInterface (
  IN OUT EFI_HANDLE          *Handle,
  IN     EFI_GUID            *Protocol,
  IN     EFI_INTERFACE_TYPE  InterfaceType,
  IN     VOID                *Interface
  )
{
  if ((Protocol != NULL) && CompareGuid (Protocol, &gQuarnRuxelInterfaceProtocolGuid)) {
    mObservation->RecordInstalls++;
    mObservation->RecordInterface = Interface;
    if (mFault == BootServicesFailRecordInstall) {
      return EFI_OUT_OF_RESOURCES;
    }
  }

  return mOriginalInstallProtocolInterface (Handle, Protocol, InterfaceType, Interface);
}

/**
  UninstallMultipleProtocolInterfaces hook: notes uninstalls that name the
  debug-mask protocol and their status, and forwards the call unchanged.

  A variable argument list cannot be handed on, so the (GUID, interface)
  pairs are collected and the original service is called with them again.

  @param[in]  Handle  The handle.
  @param[in]  ...     (GUID, interface) pairs, closed by a NULL GUID.

  @retval EFI_INVALID_PARAMETER  More pairs than the hook can forward.
  @return                        The status of the original service.
**/
STATIC
EFI_STATUS
EFIAPI
HookUninstallMultipleProtocolInterfaces (
  IN EFI_HANDLE  Handle,
  ...
  )
{
  VA_LIST     Marker;
  EFI_GUID    *Guids[UNINSTALL_PAIRS_MAX];
  VOID        *Interfaces[UNINSTALL_PAIRS_MAX];
  EFI_GUID    *Guid;
  UINTN       Pairs;
  BOOLEAN     NamesDebugMask;
  EFI_STATUS  Status;

  Pairs          = 0;
  NamesDebugMask = FALSE;
  VA_START (Marker, Handle);
  for (Guid = VA_ARG (Marker, EFI_GUID *); Guid != NULL; Guid = VA_ARG (Marker, EFI_GUID *)) {
    if (Pairs == UNINSTALL_PAIRS_MAX) {
      mObservation->UninstallTooManyPairs = TRUE;
      VA_END (Marker);
      return EFI_INVALID_PARAMETER;
    }

    Guids[Pairs]      = Guid;
    Interfaces[Pairs] = VA_ARG (Marker, VOID *);
    if (CompareGuid (Guid, &gEfiDebugMaskProtocolGuid)) {
      NamesDebugMask = TRUE;
    }

    Pairs++;
  }

  VA_END (Marker);

  switch (Pairs) {
    case 0:
      Status = mOriginalUninstallMultipleProtocolInterfaces (Handle, NULL);
      break;
    case 1:
      Status = mOriginalUninstallMultipleProtocolInterfaces (Handle, Guids[0], Interfaces[0], NULL);
      break;
    case 2:
      Status = mOriginalUninstallMultipleProtocolInterfaces (
                 Handle,
                 Guids[0],
                 Interfaces[0],
                 Guids[1],
                 Interfaces[1],
                 NULL
                 );
      break;
    case 3:
      Status = mOriginalUninstallMultipleProtocolInterfaces (
                 Handle,
                 Guids[0],
                 Interfaces[0],
                 Guids[1],
                 Interfaces[1],
                 Guids[2],
                 Interfaces[2],
                 NULL
                 );
      break;
    default:
      Status = mOriginalUninstallMultipleProtocolInterfaces (
                 Handle,
                 Guids[0],
                 Interfaces[0],
                 Guids[1],
                 Interfaces[1],
                 Guids[2],
                 Interfaces[2],
                 Guids[3],
                 Interfaces[3],
                 NULL
                 );
      break;
  }

  if (NamesDebugMask) {
    mObservation->DebugMaskUninstalls++;
    mObservation->DebugMaskUninstallStatus = Status;
  }

  return Status;
}

/**
  Put the hooks into the boot-services table, with the table CRC redone.

  The table is changed at TPL_HIGH_LEVEL so that no event notification
  runs against a table that is half replaced.

  @param[in]  Fault        The fault to inject.
  @param[out] Observation  Where the hooks record what they see.
**/
VOID
HookBootServices (
  IN  BOOT_SERVICES_FAULT        Fault,
  OUT BOOT_SERVICES_OBSERVATION  *Observation
  )
{
  EFI_TPL  OldTpl;

  ZeroMem (Observation, sizeof (*Observation));
  mFault       = Fault;
  mObservation = Observation;

  OldTpl                                       = mAppBootServices->RaiseTPL (TPL_HIGH_LEVEL);
  mOriginalAllocatePool                        = mAppBootServices->AllocatePool;
  mOriginalFreePool                            = mAppBootServices->FreePool;
  mOriginalInstallProtocolInterface            = mAppBootServices->InstallProtocolInterface;
  mOriginalUninstallMultipleProtocolInterfaces = mAppBootServices->UninstallMultipleProtocolInterfaces;
  mAppBootServices->AllocatePool                        = HookAllocatePool;
  mAppBootServices->FreePool                            = HookFreePool;
  mAppBootServices->InstallProtocolInterface            = HookInstallProtocolInterface;
  mAppBootServices->UninstallMultipleProtocolInterfaces = HookUninstallMultipleProtocolInterfaces;
  UpdateBootServicesCrc ();
  mAppBootServices->RestoreTPL (OldTpl);
}

/**
  Put the original services back, with the table CRC redone.
**/
VOID
UnhookBootServices (
  VOID
  )
{
  EFI_TPL  OldTpl;

  OldTpl                                                = mAppBootServices->RaiseTPL (TPL_HIGH_LEVEL);
  mAppBootServices->AllocatePool                        = mOriginalAllocatePool;
  mAppBootServices->FreePool                            = mOriginalFreePool;
  mAppBootServices->InstallProtocolInterface            = mOriginalInstallProtocolInterface;
  mAppBootServices->UninstallMultipleProtocolInterfaces = mOriginalUninstallMultipleProtocolInterfaces;
  UpdateBootServicesCrc ();
  mAppBootServices->RestoreTPL (OldTpl);
}
