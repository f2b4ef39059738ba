/** @file
  Reads from addresses of any alignment.

  Copyright (c) 2026, Quarn Firmware. All rights reserved.
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/

#include <Base.h>
#include <Library/BaseLib.h>

/**
  Assemble a little-endian value from bytes at any address.

  @param[in]  Bytes   The first byte.
  @param[in]  Length  How many bytes; at most 4.

  @return The value.
**/
STATIC
UINT32
ReadLittleEndian (
  IN CONST UINT8  *Bytes,
  IN UINTN        Length
  )
{
  UINT32  Value;
  UINTN   Index;

  Value = 0;
  for (Index = 0; Index < Length; Index++) {
    Value |= ((UINT32)Bytes[Index]) << (8 * Index);
  }

  return Value;
}

/**
  Read a 16-bit little-endian value from a possibly unaligned address.

  @param[in]  Buffer  The address to read.

  @return The 16-bit value at Buffer.
**/
UINT16
EFIAPI
ReadUnaligned16 (
  IN CONST UINT16  *Buffer
  )
{
  return (UINT16)ReadLittleEndian ((CONST UINT8 *)Buffer, sizeof (UINT16));
}

/**
  Read a 32-bit little-endian value from a possibly unaligned address.

  @param[in]  Buffer  The address to read.

  @return The 32-bit value at Buffer.
**/
UINT32
EFIAPI
ReadUnaligned32 (
  IN CONST UINT32  *Buffer
  )
{
  return ReadLittleEndian ((CONST UINT8 *)Buffer, sizeof (UINT32));
}
