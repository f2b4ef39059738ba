/** @file
  The entry point of a DXE driver: library constructors, the module's own
  entry, and the library destructors when that entry fails.

  The driver offers no unload handler and makes no revision test against
  the system table.

  Copyright (c) 2026, Quarn Firmware. All rights reserved.
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/

#include <Uefi.h>
#include <Library/UefiDriverEntryPoint.h>

/**
  The image entry point: run the constructors, the module's entry, and on
  failure the destructors.

  @param[in]  ImageHandle  This image's handle.
  @param[in]  SystemTable  The system table.

  @return The status of the module's entry, unchanged.
**/
EFI_STATUS
EFIAPI
_ModuleEntryPoint (
  IN EFI_HANDLE        ImageHandle,
  IN EFI_SYSTEM_TABLE  *SystemTable
  )
{
  EFI_STATUS  Status;

  ProcessLibraryConstructorList (ImageHandle, SystemTable);

  Status = ProcessModuleEntryPointList (ImageHandle, SystemTable);
  if (EFI_ERROR (Status)) {
    ProcessLibraryDestructorList (ImageHandle, SystemTable);
  }

  return Status;
}
