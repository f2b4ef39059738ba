/** @file
  Reads from addresses of any alignment.

  Copyright (c) 2026, Quarn Firmware. All rights reserved.
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/

#include <Base.h>
#include <Library/BaseLib.h>

/**
  Read a 64-bit little-endian value from a possibly unaligned address.

  @param[in]  Buffer  The address to read.

  @return The 64-bit value at Buffer.
**/
UINT64
EFIAPI
ReadUnaligned64 (
  IN CONST UINT64  *Buffer
  )
{
  CONST UINT8  *Bytes;
  UINT64       Value;
  UINTN        Index;

  Bytes = (CONST UINT8 *)Buffer;
  Value = 0;
  for (Index = 0; Index < sizeof (UINT64); Index++) {
    Value |= ((UINT64)Bytes[Index]) << (8 * Index);
  }

  return Value;
}
