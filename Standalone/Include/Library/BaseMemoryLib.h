/** @file
  The memory functions of the base memory library that this package uses.

  Copyright (c) 2026, Quarn Firmware. All rights reserved.
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/

#ifndef __BASE_MEMORY_LIB__
#define __BASE_MEMORY_LIB__

/**
  Copy Length bytes from SourceBuffer to DestinationBuffer.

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
  );

/**
  Fill Length bytes of Buffer with Value.

  @return Buffer.
**/
VOID *
EFIAPI
SetMem (
  OUT VOID  *Buffer,
  IN  UINTN Length,
  IN  UINT8 Value
  );

/**
  Fill Length bytes of Buffer with zeros.

  @return Buffer.
**/
VOID *
EFIAPI
ZeroMem (
  OUT VOID  *Buffer,
  IN  UINTN Length
  );

/**
  Compare two buffers byte by byte.

  @return 0 when equal, else the difference of the first differing bytes.
**/
INTN
EFIAPI
CompareMem (
  IN CONST VOID  *DestinationBuffer,
  IN CONST VOID  *SourceBuffer,
  IN UINTN       Length
  );

/**
  Compare two GUIDs in all 16 bytes.

  @retval TRUE   Guid1 and Guid2 are equal.
  @retval FALSE  They differ.
**/
BOOLEAN
EFIAPI
CompareGuid (
  IN CONST GUID  *Guid1,
  IN CONST GUID  *Guid2
  );

#endif
