/** @file
  Copy, fill, compare and GUID compare over plain memory.

  Copyright (c) 2026, Quarn Firmware. All rights reserved.
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/

#include <Base.h>
#include <Library/BaseMemoryLib.h>

/**
  Copy Length bytes from SourceBuffer to DestinationBuffer; the buffers may
  overlap.

  @param[out] DestinationBuffer  The target.
  @param[in]  SourceBuffer       The source.
  @param[in]  Length             The number of bytes.

  @return DestinationBuffer.
**/
VOID *
EFIAPI
CopyMem (
  OUT VOID       *DestinationBuffer,
  IN  CONST VOID *SourceBuffer,
  IN  UINTN      Length
  )
{
  UINT8        *Destination;
  CONST UINT8     *Source;

  Destination = (UINT8 *)DestinationBuffer;
  Source      = (CONST UINT8 *)SourceBuffer;
  if (Destination < Source) {
    for ( ; Length > 0; Length--) {
      *Destination++ = *Source++;
    }
  } else {
    while (Length > 0) {
      Length--;
      Destination[Length] = Source[Length];
    }
  }

  return DestinationBuffer;
}

/**
  Fill Length bytes of Buffer with Value.

  @param[out] Buffer  The target.
  @param[in]  Length  The number of bytes.
  @param[in]  Value   The fill byte.

  @return Buffer.
**/
VOID *
EFIAPI
SetMem (
  OUT VOID  *Buffer,
  IN  UINTN Length,
  IN  UINT8 Value
  )
{
  UINT8        *Destination;

  for (Destination = (UINT8 *)Buffer; Length > 0; Length--) {
    *Destination++ = Value;
  }

  return Buffer;
}

/**
  Fill Length bytes of Buffer with zeros.

  @param[out] Buffer  The target.
  @param[in]  Length  The number of bytes.

  @return Buffer.
**/
VOID *
EFIAPI
ZeroMem (
  OUT VOID  *Buffer,
  IN  UINTN Length
  )
{
  return SetMem (Buffer, Length, 0);
}

/**
  Compare two buffers byte by byte.

  @param[in]  DestinationBuffer  The first buffer.
  @param[in]  SourceBuffer       The second buffer.
  @param[in]  Length             The number of bytes.

  @return 0 when equal, else the difference of the first differing bytes.
**/
INTN
EFIAPI
CompareMem (
  IN CONST VOID  *DestinationBuffer,
  IN CONST VOID  *SourceBuffer,
  IN UINTN       Length
  )
{
  CONST UINT8  *Left;
  CONST UINT8  *Right;
  UINTN        Index;

  Left  = (CONST UINT8 *)DestinationBuffer;
  Right = (CONST UINT8 *)SourceBuffer;
  for (Index = 0; Index < Length; Index++) {
    if (Left[Index] != Right[Index]) {
      return (INTN)Left[Index] - (INTN)Right[Index];
    }
  }

  return 0;
}

/**
  Compare two GUIDs in all 16 bytes.

  @param[in]  Guid1  The first GUID.
  @param[in]  Guid2  The second GUID.

  @retval TRUE   Guid1 and Guid2 are equal.
  @retval FALSE  They differ.
**/
BOOLEAN
EFIAPI
CompareGuid (
  IN CONST GUID  *Guid1,
  IN CONST GUID  *Guid2
  )
{
  return (BOOLEAN)(CompareMem (Guid1, Guid2, sizeof (GUID)) == 0);
}
