/** @file
  The image entry as the DXE dispatcher calls it: the three constructors,
  the driver's entry, and the destructor when the entry fails, under any
  hardware and boot-service results.

  The system table has no configuration table. The level's sources are
  analysed for every HOB list by the debug print level's harness, whose
  constructor is the one this entry runs first; what follows it here
  depends only on the mask it leaves, and CMOS gives any mask. Following
  every HOB list through the driver's entry too would multiply its work by
  the number of lists and analyse nothing more.

  Copyright (c) 2026, Quarn Firmware. All rights reserved.
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/

#include "Harness.h"

EFI_STATUS
EFIAPI
_ModuleEntryPoint (
  IN EFI_HANDLE        ImageHandle,
  IN EFI_SYSTEM_TABLE  *SystemTable
  );

STATIC UINT8  mProofImage;

VOID
ProofImageEntry (
  VOID
  )
{
  UINTN  SettingZeros;

  //
  // Every build-time setting any value the build accepts, each 0 that the
  // build keeps apart from the values above it a state of its own.
  //
  SettingZeros = ProofBuildSettings ();
  //@ split SettingZeros;

  _ModuleEntryPoint (ProofChoice () ? NULL : (EFI_HANDLE)&mProofImage, ProofPlainSystemTable ());
}
