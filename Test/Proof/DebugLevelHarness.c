/** @file
  The debug print level: its constructor and destructor and the four
  functions other code calls, in any order and any number of times, before
  and after the constructor, with any arguments.

  Copyright (c) 2026, Quarn Firmware. All rights reserved.
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/

#include <Uefi.h>
#include <PiDxe.h>
#include <Guid/DebugMask.h>
#include <Library/DebugPrintErrorLevelLib.h>

#include "Harness.h"

/*@ // A HOB list whose chain of HobLength reaches an end HOB, or a HOB
    // shorter than the generic header (where the walk stops), through
    // memory it may read.
    inductive ProofHobChain{L} (UINT8 *Hob) {
      case end:
        \forall UINT8 *Hob; \valid_read (Hob + (0 .. 3)) && *(UINT16 *)Hob == EFI_HOB_TYPE_END_OF_HOB_LIST ==>
          ProofHobChain (Hob);
      case stop:
        \forall UINT8 *Hob; \valid_read (Hob + (0 .. 3)) && *(UINT16 *)(Hob + 2) < 8 ==> ProofHobChain (Hob);
      case next:
        \forall UINT8 *Hob; \valid_read (Hob + (0 .. 3)) && *(UINT16 *)(Hob + 2) >= 8 &&
          \valid_read (Hob + (0 .. *(UINT16 *)(Hob + 2) - 1)) && ProofHobChain (Hob + *(UINT16 *)(Hob + 2)) ==>
          ProofHobChain (Hob);
    }
*/

//
// What the firmware guarantees of the system table it passes, and of the
// earlier boot phase's HOB list. Eva cannot evaluate the inductive chain;
// ProofHobList builds exactly the lists that satisfy it, up to its size.
//
/*@ admit requires \valid_read (SystemTable) && \valid_read (SystemTable->BootServices);
    admit requires SystemTable->NumberOfTableEntries == 0 ||
      \valid_read (SystemTable->ConfigurationTable + (0 .. SystemTable->NumberOfTableEntries - 1));
    admit requires \forall integer i; 0 <= i < SystemTable->NumberOfTableEntries ==>
      SystemTable->ConfigurationTable[i].VendorTable == \null ||
      ProofHobChain ((UINT8 *)SystemTable->ConfigurationTable[i].VendorTable);
*/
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
  UINTN             SettingZeros;

  //
  // Every build-time setting any value the build accepts, each 0 that the
  // build keeps apart from the values above it a state of its own.
  //
  SettingZeros = ProofBuildSettings ();
  //@ split SettingZeros;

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
