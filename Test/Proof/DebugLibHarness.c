/** @file
  The debug library: its constructor, DebugPrint, DebugVPrint and
  DebugBPrint with the formats this image prints (the error-status lines
  of ASSERT_EFI_ERROR and ASSERT_RETURN_ERROR, and the assertion line) and
  any arguments of their types, DebugAssert, DebugClearMemory, the
  property tests, and the dead loop up to its wait.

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

/*@ requires Buffer == \null || \valid ((UINT8 *)Buffer + (0 .. Length - 1)); */
VOID *
EFIAPI
DebugClearMemory (
  OUT VOID   *Buffer,
  IN  UINTN  Length
  );

//
// The arguments of the assertion line, as a BASE_LIST holds them: each in
// a UINTN-sized slot.
//
typedef struct {
  CONST CHAR8    *BaseName;
  CONST CHAR8    *FileName;
  UINTN          LineNumber;
  CONST CHAR8    *Description;
} PROOF_ASSERT_ARGUMENTS;

STATIC CONST CHAR8  *mProofStatusFormats[] = {
  "\nASSERT_EFI_ERROR (Status = %r)\n",
  "\nASSERT_RETURN_ERROR (Status = %r)\n"
};

STATIC CONST CHAR8  mProofAssertFormat[] = "ASSERT [%a] %a(%d): %a\n";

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

VOID
ProofDebugLib (
  VOID
  )
{
  UINTN                   ErrorLevel;
  CONST CHAR8             *Format;
  RETURN_STATUS           Status;
  PROOF_ASSERT_ARGUMENTS  Arguments;
  UINT8                   *Buffer;

  if (ProofChoice ()) {
    QuarnDebugLibConstructor ();
  }

  //
  // The library keeps no state of its own: one call of any of its
  // functions, after the console was or was not initialized, covers every
  // call.
  //
  {
    ErrorLevel = (UINTN)ProofAny64 ();
    Status     = ProofStatus ();
    Format     = mProofStatusFormats[Frama_C_interval (0, ARRAY_SIZE (mProofStatusFormats) - 1)];
    switch (Frama_C_interval (0, 9)) {
      case 0:
        DebugPrint (ErrorLevel, Format, Status);
        break;
      case 1:
        ProofVPrint (ErrorLevel, Format, Status);
        break;
      case 2:
        DebugBPrint (ErrorLevel, Format, (BASE_LIST)&Status);
        break;
      case 3:
        DebugPrint (ErrorLevel, mProofAssertFormat, ProofAsciiString (), ProofAsciiString (), (UINTN)ProofAny64 (), ProofAsciiString ());
        break;
      case 4:
        ProofVPrint (ErrorLevel, mProofAssertFormat, ProofAsciiString (), ProofAsciiString (), (UINTN)ProofAny64 (), ProofAsciiString ());
        break;
      case 5:
        Arguments.BaseName    = ProofAsciiString ();
        Arguments.FileName    = ProofAsciiString ();
        Arguments.LineNumber  = (UINTN)ProofAny64 ();
        Arguments.Description = ProofAsciiString ();
        DebugBPrint (ErrorLevel, mProofAssertFormat, (BASE_LIST)&Arguments);
        break;
      case 6:
        DebugAssert (ProofAsciiString (), (UINTN)ProofAny64 (), ProofAsciiString ());
        break;
      case 7:
        if (ProofChoice ()) {
          DebugClearMemory (NULL, (UINTN)ProofAny64 ());
        } else {
          Buffer = ProofBuffer ();
          DebugClearMemory (Buffer, (UINTN)Frama_C_interval (0, PROOF_BUFFER_SIZE));
        }

        break;
      case 8:
        DebugAssertEnabled ();
        DebugPrintEnabled ();
        DebugCodeEnabled ();
        DebugClearMemoryEnabled ();
        DebugPrintLevelEnabled (ErrorLevel);
        break;
      default:
        DebugSupportDeadLoop ();
        break;
    }
  }
}
