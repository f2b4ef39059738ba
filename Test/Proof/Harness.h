/** @file
  What every harness shares: unknown values, the system table and HOB list
  the firmware could hand over, and the strings and buffers a caller could
  pass.

  Copyright (c) 2026, Quarn Firmware. All rights reserved.
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/

#ifndef PROOF_HARNESS_H_
#define PROOF_HARNESS_H_

#include <Uefi.h>
#include <__fc_builtin.h>

//
// The largest buffer any harness passes: SerialPortWrite's callers format
// at most 255 characters, and 300 covers every other caller too.
//
#define PROOF_BUFFER_SIZE  300

//
// The longest buffer DebugClearMemory is given: its fill takes 8-byte,
// 4-byte and single-byte steps, and every length up to 64 takes each of
// them at each alignment, with every remainder. A longer buffer only
// repeats the 8-byte step.
//
#define PROOF_CLEAR_SIZE  64


//
// The HOB list's size, and the most configuration-table entries, in the
// system table the harnesses build. Every well-formed HOB list that fits
// is analysed (ProofHobList).
//
#define PROOF_HOB_LIST_SIZE     48
#define PROOF_MAX_TABLE_ENTRIES  4

//
// The HOB lengths the list is built from: multiples of this, as a HOB
// producer rounds every HOB up to a multiple of 8 bytes.
//
#define PROOF_HOB_LENGTH_STEP  8

STATIC_ASSERT (sizeof (UINTN) == 8, "the analysis runs on the X64 machine");
STATIC_ASSERT (sizeof (VOID *) == 8, "the analysis runs on the X64 machine");

/**
  Give every build-time setting any value the driver's build accepts
  (Settings.c). Each harness calls it first, and splits on its result.

  @return How many settings took a 0 that stands apart from their other
          values.
**/
UINTN
ProofBuildSettings (
  VOID
  );

/**
  Any value of 64 bits.
**/
UINT64
ProofAny64 (
  VOID
  );

/**
  Any BOOLEAN: TRUE or FALSE.
**/
BOOLEAN
ProofChoice (
  VOID
  );

/**
  Any status the formatter names, each a case of its own.
**/
RETURN_STATUS
ProofStatus (
  VOID
  );

/**
  A line number for each length of its decimal text and each sign, each a
  case of its own, with any upper 32 bits.
**/
UINTN
ProofLineNumber (
  VOID
  );

/**
  A system table as the firmware may pass it: boot services with the
  contracts of BootServices.c, and up to PROOF_MAX_TABLE_ENTRIES
  configuration-table entries of any GUID, each pointing nowhere or at one
  HOB list of any well-formed content.
**/
EFI_SYSTEM_TABLE *
ProofSystemTable (
  VOID
  );

/**
  A system table with boot services and no configuration table.
**/
EFI_SYSTEM_TABLE *
ProofPlainSystemTable (
  VOID
  );

/**
  NULL, the empty string, or a file name. Strings of unknown content are
  not taken: the formatter's loops over them split the analysis into more
  cases than it follows in time.
**/
CHAR8 *
ProofAsciiString (
  VOID
  );

/**
  A buffer of PROOF_BUFFER_SIZE bytes of any content.
**/
UINT8 *
ProofBuffer (
  VOID
  );

#endif
