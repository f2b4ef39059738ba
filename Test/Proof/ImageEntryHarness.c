/** @file
  The image entry as the DXE dispatcher calls it: the three constructors,
  the driver's entry, and the destructor when the entry fails, under any
  system table, HOB list, hardware and boot-service results.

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
  _ModuleEntryPoint (ProofChoice () ? NULL : (EFI_HANDLE)&mProofImage, ProofSystemTable ());
}
