/** @file
  The UEFI runtime-services table, as far as the test application uses it:
  ResetSystem, to power the machine off once every case has reported.

  Copyright (c) 2026, Quarn Firmware. All rights reserved.
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/

#ifndef __UEFI_RUNTIME_SERVICES_H__
#define __UEFI_RUNTIME_SERVICES_H__

#include <Uefi.h>

typedef enum {
  EfiResetCold,
  EfiResetWarm,
  EfiResetShutdown,
  EfiResetPlatformSpecific
} EFI_RESET_TYPE;

typedef
VOID
(EFIAPI *EFI_RESET_SYSTEM)(
  IN EFI_RESET_TYPE  ResetType,
  IN EFI_STATUS      ResetStatus,
  IN UINTN           DataSize,
  IN VOID            *ResetData OPTIONAL
  );

///
/// The table in the member order of the UEFI specification. The services
/// before ResetSystem are never called by the application; they are kept
/// as plain pointers so that ResetSystem sits at its offset.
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
  EFI_RESET_SYSTEM    ResetSystem;
};

STATIC_ASSERT (OFFSET_OF (struct _EFI_RUNTIME_SERVICES, ResetSystem) == 0x68, "ResetSystem");

#endif
