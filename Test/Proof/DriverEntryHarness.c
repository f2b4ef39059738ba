/** @file
  The driver's own entry, as the image entry calls it once the
  boot-services table library's constructor has set gBS, under any mask
  the debug print level library answers before its own constructor.
  The image entry's harness covers the same code after every constructor;
  this one reaches the driver's work with far less before it.

  Copyright (c) 2026, Quarn Firmware. All rights reserved.
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/

#include "Harness.h"

EFI_STATUS
EFIAPI
UefiBootServicesTableLibConstructor (
  IN EFI_HANDLE        ImageHandle,
  IN EFI_SYSTEM_TABLE  *SystemTable
  );

EFI_STATUS
EFIAPI
QuarnRuxelInterfaceEntry (
  IN EFI_HANDLE        ImageHandle,
  IN EFI_SYSTEM_TABLE  *SystemTable
  );

STATIC UINT8  mProofDriverImage;

VOID
ProofDriverEntry (
  VOID
  )
{
  UINTN             SettingZeros;
  EFI_HANDLE        ImageHandle;
  EFI_SYSTEM_TABLE  *SystemTable;

  //
  // Every build-time setting any value the build accepts, each 0 that the
  // build keeps apart from the values above it a state of its own.
  //
  SettingZeros = ProofBuildSettings ();
  //@ split SettingZeros;

  ImageHandle = (EFI_HANDLE)&mProofDriverImage;
  SystemTable = ProofPlainSystemTable ();
  UefiBootServicesTableLibConstructor (ImageHandle, SystemTable);
  QuarnRuxelInterfaceEntry (ImageHandle, SystemTable);
}
