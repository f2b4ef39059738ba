/** @file
  Pool allocation from boot-services data.

  Copyright (c) 2026, Quarn Firmware. All rights reserved.
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/

#ifndef __MEMORY_ALLOCATION_LIB_H__
#define __MEMORY_ALLOCATION_LIB_H__

/**
  Allocate AllocationSize bytes of boot-services data and zero them.

  @param[in]  AllocationSize  The number of bytes.

  @return The buffer, or NULL when the pool cannot supply it.
**/
VOID *
EFIAPI
AllocateZeroPool (
  IN UINTN  AllocationSize
  );

/**
  Return a buffer to the pool. A failure of the firmware's FreePool raises
  an error-status assertion.

  @param[in]  Buffer  A buffer returned by AllocateZeroPool.
**/
VOID
EFIAPI
FreePool (
  IN VOID  *Buffer
  );

#endif
