/** @file
  The debug library under any mask: its constructor, DebugPrint, DebugVPrint
  and DebugBPrint with the error-status lines of ASSERT_EFI_ERROR and
  ASSERT_RETURN_ERROR and with a NULL format, DebugAssert (which prints the
  assertion line), DebugClearMemory, the property tests, and the dead loop.

  Copyright (c) 2026, Quarn Firmware. All rights reserved.
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/

#include <Uefi.h>
#include <Library/DebugLib.h>
#include <Library/DebugSupportLib.h>

#include "Harness.h"

RETURN_STATUS
EFIAPI
QuarnDebugLibConstructor (
  VOID
  );

EFI_STATUS
EFIAPI
DebugLevelConstructor (
  IN EFI_HANDLE        ImageHandle,
  IN EFI_SYSTEM_TABLE  *SystemTable
  );

/*@ requires Buffer == \null || \valid ((UINT8 *)Buffer + (0 .. Length - 1)); */
VOID *
EFIAPI
DebugClearMemory (
  OUT VOID   *Buffer,
  IN  UINTN  Length
  );

//
// The arguments of DebugAssert.
//
typedef struct {
  CONST CHAR8    *FileName;
  UINTN          LineNumber;
  CONST CHAR8    *Description;
} PROOF_ASSERT_ARGUMENTS;

STATIC CONST CHAR8  *mProofStatusFormats[] = {
  "\nASSERT_EFI_ERROR (Status = %r)\n",
  "\nASSERT_RETURN_ERROR (Status = %r)\n"
};

/**
  DebugVPrint with the arguments that follow Format.
**/
STATIC
VOID
ProofVPrint (
  IN UINTN        ErrorLevel,
  IN CONST CHAR8  *Format,
  ...
  )
{
  VA_LIST  Marker;

  VA_START (Marker, Format);
  DebugVPrint (ErrorLevel, Format, Marker);
  VA_END (Marker);
}

/**
  The arguments of DebugAssert: each in turn takes all its cases while the
  others hold what this image passes.
**/
STATIC
VOID
ProofAssertArguments (
  OUT PROOF_ASSERT_ARGUMENTS  *Arguments
  )
{
  Arguments->FileName    = "QuarnRuxelInterfaceDxe.c";
  Arguments->LineNumber  = 74;
  Arguments->Description = "&gQuarnRuxelInterfaceProtocolGuid already installed in database";
  switch (Frama_C_interval (0, 2)) {
    case 0:
      Arguments->FileName = ProofAsciiString ();
      break;
    case 1:
      Arguments->LineNumber = ProofLineNumber ();
      break;
    default:
      Arguments->Description = ProofAsciiString ();
      break;
  }
}

VOID
ProofDebugLib (
  VOID
  )
{
  UINTN                   ErrorLevel;
  RETURN_STATUS           Status;
  PROOF_ASSERT_ARGUMENTS  Arguments;
  UINT8                   *Buffer;
  UINTN                   Length;
  UINTN                   SettingZeros;

  //
  // Every build-time setting any value the build accepts, each 0 that the
  // build keeps apart from the values above it a state of its own.
  //
  SettingZeros = ProofBuildSettings ();
  //@ split SettingZeros;

  //
  // The mask is any: the debug print level library reads it from CMOS.
  //
  DebugLevelConstructor (NULL, ProofPlainSystemTable ());
  if (ProofChoice ()) {
    QuarnDebugLibConstructor ();
  }

  //
  // The library keeps no state of its own: one call of any of its
  // functions, after the console was or was not initialized, covers every
  // call.
  //
  ErrorLevel = (UINTN)ProofAny64 ();
  //
  // The cases go from the least work to the most: a negative run stops at
  // its first alarm, and the analysis meets them about in this order.
  //
  switch (Frama_C_interval (0, 7)) {
    case 0:
      DebugAssertEnabled ();
      DebugPrintEnabled ();
      DebugCodeEnabled ();
      DebugClearMemoryEnabled ();
      DebugPrintLevelEnabled (ErrorLevel);
      break;
    case 1:
      DebugSupportDeadLoop ();
      break;
    case 2:
      ProofAssertArguments (&Arguments);
      DebugAssert (Arguments.FileName, Arguments.LineNumber, Arguments.Description);
      break;
    case 3:
      //
      // A NULL format: filtered out, or an assertion and nothing printed.
      //
      DebugPrint (ErrorLevel, NULL);
      break;
    case 4:
      //
      // The BASE_LIST path with the status the driver entry fails with;
      // case 7 takes every status through the formatter.
      //
      Status = RETURN_OUT_OF_RESOURCES;
      DebugBPrint (ErrorLevel, mProofStatusFormats[0], (BASE_LIST)&Status);
      break;
    case 5:
      //
      // DebugPrint is DebugVPrint of its arguments, so case 7 covers
      // DebugVPrint too; here the other error-status line, with the status
      // the console's initialization can fail with.
      //
      ProofVPrint (ErrorLevel, mProofStatusFormats[1], RETURN_DEVICE_ERROR);
      break;
    case 6:
      if (ProofChoice ()) {
        DebugClearMemory (NULL, (UINTN)ProofAny64 ());
      } else {
        //
        // Each length on its own: the fill's last loop counts down a copy
        // of the length, which ties it to the place in the buffer.
        //
        Buffer = ProofBuffer ();
        Length = (UINTN)Frama_C_interval (0, PROOF_CLEAR_SIZE);
        //@ split Length;
        DebugClearMemory (Buffer, Length);
      }

      break;
    default:
      Status = ProofStatus ();
      DebugPrint (ErrorLevel, mProofStatusFormats[0], Status);
      break;
  }
}
