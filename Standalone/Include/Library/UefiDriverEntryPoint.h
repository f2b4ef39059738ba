/** @file
  The entry point of a UEFI or DXE driver and the lists that the module's
  entry glue supplies: library constructors, the module's own entry, and
  library destructors.

  Copyright (c) 2026, Quarn Firmware. All rights reserved.
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/

#ifndef __UEFI_DRIVER_ENTRY_POINT_H__
#define __UEFI_DRIVER_ENTRY_POINT_H__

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
  );

/**
  Run every library constructor of the module in order. Supplied by the
  module's entry glue.
**/
VOID
EFIAPI
ProcessLibraryConstructorList (
  IN EFI_HANDLE        ImageHandle,
  IN EFI_SYSTEM_TABLE  *SystemTable
  );

/**
  Run every library destructor of the module. Supplied by the module's
  entry glue.
**/
VOID
EFIAPI
ProcessLibraryDestructorList (
  IN EFI_HANDLE        ImageHandle,
  IN EFI_SYSTEM_TABLE  *SystemTable
  );

/**
  Call the module's own entry. Supplied by the module's entry glue.

  @return The status of the module's entry.
**/
EFI_STATUS
EFIAPI
ProcessModuleEntryPointList (
  IN EFI_HANDLE        ImageHandle,
  IN EFI_SYSTEM_TABLE  *SystemTable
  );

#endif
