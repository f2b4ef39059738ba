/** @file
  The build-time settings as inputs: each takes any value the driver's
  build accepts, from the same list whose static assertions refuse the
  others (QuarnRuxelSettings.h).

  Compiled with the driver's AutoGen.h, which declares each setting's
  global with its type. The analysis starts with these globals writable
  and without the shipped block's value (Arrangements.ml), and every harness
  sets them here before anything else runs.

  Copyright (c) 2026, Quarn Firmware. All rights reserved.
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/

#include <Uefi.h>
#include <Library/PcdLib.h>

#include "Harness.h"
#include "QuarnRuxelSettings.h"

/**
  Store Value, cut to Size bytes, as a setting of that size.
**/
STATIC
VOID
ProofSetting (
  IN CONST VOID  *Setting,
  IN UINTN       Size,
  IN UINT64      Value
  )
{
  switch (Size) {
    case sizeof (UINT8):
      *(UINT8 *)Setting = (UINT8)Value;
      break;
    case sizeof (UINT16):
      *(UINT16 *)Setting = (UINT16)Value;
      break;
    case sizeof (UINT32):
      *(UINT32 *)Setting = (UINT32)Value;
      break;
    default:
      *(UINT64 *)Setting = Value;
      break;
  }
}

#define PROOF_SETTING(Name, Value) \
  ProofSetting (&_gPcd_FixedAtBuild_##Name, sizeof (_gPcd_FixedAtBuild_##Name), (Value))

//
// Any value of the type; a value in Low..High; 0 or a value in Low..High.
// A setting's 0 is counted in Zeros, which the harness returns.
//
#define PROOF_ANY(Name)  PROOF_SETTING (Name, ProofAny64 ());
#define PROOF_RANGE(Name, Low, High, Why) \
  PROOF_SETTING (Name, Frama_C_unsigned_long_long_interval ((Low), (High)));
#define PROOF_ZERO_OR_RANGE(Name, Low, High, Why) \
  if (ProofChoice ()) { \
    PROOF_SETTING (Name, 0); \
    Zeros++; \
  } else { \
    PROOF_SETTING (Name, Frama_C_unsigned_long_long_interval ((Low), (High))); \
  }

/**
  Give every setting any value the driver's build accepts.

  @return How many settings took 0 where their other values start above
          it. The analysis keeps the states of each count apart
          (-eva-split-return-function), so that such a 0 is never merged
          with the range above it: the values between were refused by the
          build.
**/
UINTN
ProofBuildSettings (
  VOID
  )
{
  UINTN  Zeros;

  Zeros = 0;
  QUARN_RUXEL_SETTINGS (PROOF_ANY, PROOF_RANGE, PROOF_ZERO_OR_RANGE)
  return Zeros;
}
