/** @file
  The debug print level: its constructor and destructor and the four
  functions other code calls, in any order and any number of times, before
  and after the constructor, with any arguments.

  Copyright (c) 2026, Quarn Firmware. All rights reserved.
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/

#include <Uefi.h>
#include <Guid/DebugMask.h>
#include <Library/DebugPrintErrorLevelLib.h>

#include "Harness.h"

EFI_STATUS
EFIAPI
DebugLevelConstructor (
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
GetDebugMask (
  IN     EFI_DEBUG_MASK_PROTOCOL  *This,
  IN OUT UINTN                    *CurrentDebugMask
  );

EFI_STATUS
EFIAPI
SetDebugMask (
  IN EFI_DEBUG_MASK_PROTOCOL  *This,
  IN UINTN                    NewDebugMask
  );

extern EFI_DEBUG_MASK_PROTOCOL  mDebugMaskProtocol;

STATIC UINT8  mProofImage;

/**
  Any sequence of calls after the constructor.
**/
STATIC
VOID
ProofDebugLevelCalls (
  IN EFI_HANDLE        ImageHandle,
  IN EFI_SYSTEM_TABLE  *SystemTable
  )
{
  UINTN  Mask;

  while (ProofChoice ()) {
    switch (Frama_C_interval (0, 4)) {
      case 0:
        GetDebugPrintErrorLevel ();
        break;
      case 1:
        SetDebugPrintErrorLevel ((UINT32)ProofAny64 ());
        break;
      case 2:
        GetDebugMask (ProofChoice () ? NULL : &mDebugMaskProtocol, ProofChoice () ? NULL : &Mask);
        break;
      case 3:
        SetDebugMask (ProofChoice () ? NULL : &mDebugMaskProtocol, (UINTN)ProofAny64 ());
        break;
      default:
        DebugLevelDestructor (ImageHandle, SystemTable);
        break;
    }
  }
}

VOID
ProofDebugLevel (
  VOID
  )
{
  EFI_SYSTEM_TABLE  *SystemTable;
  EFI_HANDLE        ImageHandle;

  ImageHandle = ProofChoice () ? NULL : (EFI_HANDLE)&mProofImage;

  //
  // Before the constructor: a library that prints from its own
  // constructor may run first.
  //
  if (ProofChoice ()) {
    GetDebugPrintErrorLevel ();
  }

  if (ProofChoice ()) {
    SetDebugPrintErrorLevel ((UINT32)ProofAny64 ());
  }

  //
  // One state per HOB list, through the constructor's walk, and one
  // state again afterwards.
  //
  //@ slevel merge;
  SystemTable = ProofSystemTable ();
  DebugLevelConstructor (ImageHandle, SystemTable);
  //@ slevel merge;
  ProofDebugLevelCalls (ImageHandle, SystemTable);
}
