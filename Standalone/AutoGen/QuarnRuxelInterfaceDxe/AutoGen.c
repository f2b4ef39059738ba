/** @file
  Entry glue of the QuarnRuxelInterface driver for the standalone build:
  the library constructor and destructor lists and the module's entry, in
  the order an EDK II build generates them from the module's .inf and the
  library instances' dependencies.

  Constructors run in this order, each to completion, and an error from any
  of them is reported but does not stop start-up:
    1. DebugLevelConstructor (DebugPrintErrorLevelLib),
    2. QuarnDebugLibConstructor (DebugLib),
    3. UefiBootServicesTableLibConstructor (UefiBootServicesTableLib).
  The one destructor, DebugLevelDestructor, runs only when the entry fails.

  Copyright (c) 2026, Quarn Firmware. All rights reserved.
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/

#include <Uefi.h>
#include <Library/DebugLib.h>
#include <Library/UefiDriverEntryPoint.h>

EFI_STATUS
EFIAPI
DebugLevelConstructor (
  IN EFI_HANDLE        ImageHandle,
  IN EFI_SYSTEM_TABLE  *SystemTable
  );

RETURN_STATUS
EFIAPI
QuarnDebugLibConstructor (
  VOID
  );

EFI_STATUS
EFIAPI
UefiBootServicesTableLibConstructor (
  IN EFI_HANDLE        ImageHandle,
  IN EFI_SYSTEM_TABLE  *SystemTable
  );

EFI_STATUS
EFIAPI
DebugLevelDestructor (
  IN EFI_HANDLE        ImageHandle,
  IN EFI_SYSTEM_TABLE  *SystemTable
  );

EFI_STATUS
EFIAPI
QuarnRuxelInterfaceEntry (
  IN EFI_HANDLE        ImageHandle,
  IN EFI_SYSTEM_TABLE  *SystemTable
  );

/**
  Run the library constructors in order.

  @param[in]  ImageHandle  This image's handle.
  @param[in]  SystemTable  The system table.
**/
VOID
EFIAPI
ProcessLibraryConstructorList (
  IN EFI_HANDLE        ImageHandle,
  IN EFI_SYSTEM_TABLE  *SystemTable
  )
{
  EFI_STATUS  Status;

  Status = DebugLevelConstructor (ImageHandle, SystemTable);
  ASSERT_EFI_ERROR (Status);

  Status = QuarnDebugLibConstructor ();
  ASSERT_EFI_ERROR (Status);

  Status = UefiBootServicesTableLibConstructor (ImageHandle, SystemTable);
  ASSERT_EFI_ERROR (Status);
}

/**
  Run the library destructors.

  @param[in]  ImageHandle  This image's handle.
  @param[in]  SystemTable  The system table.
**/
VOID
EFIAPI
ProcessLibraryDestructorList (
  IN EFI_HANDLE        ImageHandle,
  IN EFI_SYSTEM_TABLE  *SystemTable
  )
{
  EFI_STATUS  Status;

  Status = DebugLevelDestructor (ImageHandle, SystemTable);
  ASSERT_EFI_ERROR (Status);
}

/**
  Call the module's entry.

  @param[in]  ImageHandle  This image's handle.
  @param[in]  SystemTable  The system table.

  @return The status of the module's entry, unchanged.
**/
EFI_STATUS
EFIAPI
ProcessModuleEntryPointList (
  IN EFI_HANDLE        ImageHandle,
  IN EFI_SYSTEM_TABLE  *SystemTable
  )
{
  return QuarnRuxelInterfaceEntry (ImageHandle, SystemTable);
}
