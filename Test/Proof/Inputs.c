/** @file
  The unknown inputs: system table, configuration table, HOB list, strings
  and buffers.

  Copyright (c) 2026, Quarn Firmware. All rights reserved.
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/

#include <PiDxe.h>

#include "Harness.h"

extern EFI_BOOT_SERVICES  mProofBootServices;

//
// Any value at every read. The arrangements for EDK II's two known alarms
// (Arrangements.ml) split on it: one state as the C abstract machine has
// it, where the alarm is raised, and one as the processor behaves, which
// carries the analysis past the alarm.
//
volatile UINT8  mProofMachine;

STATIC EFI_SYSTEM_TABLE         mProofSystemTable;
STATIC EFI_CONFIGURATION_TABLE  mProofConfigurationTable[PROOF_MAX_TABLE_ENTRIES];
STATIC UINT8                    mProofHobList[PROOF_HOB_LIST_SIZE];
STATIC UINT8                    mProofBuffer[PROOF_BUFFER_SIZE];

UINT64
ProofAny64 (
  VOID
  )
{
  UINT64  Value;

  Frama_C_make_unknown ((char *)&Value, sizeof (Value));
  return Value;
}

BOOLEAN
ProofChoice (
  VOID
  )
{
  return (BOOLEAN)Frama_C_nondet (FALSE, TRUE);
}

//
// The status codes the formatter names, errors and warnings: each is taken
// on its own, so the text printed for it is known exactly.
//
#define PROOF_NAMED_ERRORS    33
#define PROOF_NAMED_WARNINGS  5

RETURN_STATUS
ProofStatus (
  VOID
  )
{
  UINT64  Code;

  if (ProofChoice ()) {
    Code = (UINT64)Frama_C_interval (1, PROOF_NAMED_ERRORS);
    //@ split Code;
    return ENCODE_ERROR (Code);
  }

  Code = (UINT64)Frama_C_interval (0, PROOF_NAMED_WARNINGS);
  //@ split Code;
  return Code;
}

//
// A line number of each length of decimal text, both signs: the formatter
// prints the low 32 bits of the argument as a signed decimal.
//
STATIC CONST INT32  mProofLineNumbers[] = {
  0,          7,           74,          240,          4096,          65535,          123456,
  1234567,    12345678,    123456789,   MAX_INT32,   -7,            -74,            -240,
  -4096,      -65535,      -123456,     -1234567,    -12345678,     -123456789,     MIN_INT32
};

UINTN
ProofLineNumber (
  VOID
  )
{
  INT32  Index;

  Index = Frama_C_interval (0, ARRAY_SIZE (mProofLineNumbers) - 1);
  //@ split Index;
  return (UINTN)(ProofAny64 () & ~(UINT64)MAX_UINT32) | (UINT32)mProofLineNumbers[Index];
}

/**
  Fill the HOB list with any well-formed list that fits: HOBs of any type
  and content, one after another, each at least as long as the generic
  header, up to a HOB whose type is the end type or whose length is below
  the header's (where a HOB list walk must stop); the last 8 bytes are the
  room for an end HOB. Each length is taken value by value, so every chain
  is followed exactly.

  This is what the firmware guarantees of a HOB list: its chain of
  HobLength reaches an end HOB inside the list.
**/
STATIC
VOID
ProofHobList (
  VOID
  )
{
  UINTN   Offset;
  UINT16  Length;

  Frama_C_make_unknown ((char *)mProofHobList, sizeof (mProofHobList));
  for (Offset = 0; Offset + 2 * sizeof (EFI_HOB_GENERIC_HEADER) <= sizeof (mProofHobList);) {
    if (ProofChoice ()) {
      break;
    }

    //
    // Every length shorter than the header ends the walk alike; every
    // other one leads to a HOB of its own.
    //
    if (ProofChoice ()) {
      ((EFI_HOB_GENERIC_HEADER *)(mProofHobList + Offset))->HobLength = (UINT16)Frama_C_interval (0, sizeof (EFI_HOB_GENERIC_HEADER) - 1);
      return;
    }

    Length = (UINT16)(PROOF_HOB_LENGTH_STEP * Frama_C_interval (
                                                 (sizeof (EFI_HOB_GENERIC_HEADER) + PROOF_HOB_LENGTH_STEP - 1) / PROOF_HOB_LENGTH_STEP,
                                                 (int)((sizeof (mProofHobList) - sizeof (EFI_HOB_GENERIC_HEADER) - Offset) / PROOF_HOB_LENGTH_STEP)
                                                 ));
    //@ split Length;
    ((EFI_HOB_GENERIC_HEADER *)(mProofHobList + Offset))->HobLength = Length;

    Offset += Length;
  }

  ((EFI_HOB_GENERIC_HEADER *)(mProofHobList + Offset))->HobType = EFI_HOB_TYPE_END_OF_HOB_LIST;
}

EFI_SYSTEM_TABLE *
ProofSystemTable (
  VOID
  )
{
  UINTN  Index;

  Frama_C_make_unknown ((char *)&mProofSystemTable, sizeof (mProofSystemTable));
  Frama_C_make_unknown ((char *)mProofConfigurationTable, sizeof (mProofConfigurationTable));
  for (Index = 0; Index < PROOF_MAX_TABLE_ENTRIES; Index++) {
    mProofConfigurationTable[Index].VendorTable = Frama_C_nondet_ptr (NULL, mProofHobList);
  }

  mProofSystemTable.BootServices         = &mProofBootServices;
  mProofSystemTable.RuntimeServices      = NULL;
  mProofSystemTable.ConIn                = NULL;
  mProofSystemTable.ConOut               = NULL;
  mProofSystemTable.StdErr               = NULL;
  mProofSystemTable.NumberOfTableEntries = (UINTN)Frama_C_interval (0, PROOF_MAX_TABLE_ENTRIES);
  mProofSystemTable.ConfigurationTable   = Frama_C_nondet_ptr (NULL, mProofConfigurationTable);
  if (mProofSystemTable.NumberOfTableEntries != 0) {
    mProofSystemTable.ConfigurationTable = mProofConfigurationTable;
  }

  //
  // Last: every HOB list is a state of its own from here on.
  //
  ProofHobList ();
  return &mProofSystemTable;
}

EFI_SYSTEM_TABLE *
ProofPlainSystemTable (
  VOID
  )
{
  Frama_C_make_unknown ((char *)&mProofSystemTable, sizeof (mProofSystemTable));
  mProofSystemTable.BootServices         = &mProofBootServices;
  mProofSystemTable.NumberOfTableEntries = 0;
  mProofSystemTable.ConfigurationTable   = NULL;
  return &mProofSystemTable;
}

CHAR8 *
ProofAsciiString (
  VOID
  )
{
  switch (Frama_C_interval (0, 2)) {
    case 0:
      return NULL;
    case 1:
      return "";
    default:
      return "QuarnRuxelInterfaceDxe.c";
  }
}

UINT8 *
ProofBuffer (
  VOID
  )
{
  Frama_C_make_unknown ((char *)mProofBuffer, sizeof (mProofBuffer));
  return mProofBuffer;
}
