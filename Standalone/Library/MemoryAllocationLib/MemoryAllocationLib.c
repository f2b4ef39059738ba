/** @file
  Pool allocation from the firmware's boot-services data pool.

  Copyright (c) 2026, Quarn Firmware. All rights reserved.
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/

#include <Uefi.h>
#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/UefiBootServicesTableLib.h>

/**
  Allocate AllocationSize bytes of boot-services data and zero them.

  @param[in]  AllocationSize  The number of bytes.

  @return The buffer, or NULL when the pool cannot supply it.
**/
VOID *
EFIAPI
AllocateZeroPool (
  IN UINTN  AllocationSize
  )
{
  EFI_STATUS  Status;
  VOID        *Buffer;

  Status = gBS->AllocatePool (EfiBootServicesData, AllocationSize, &Buffer);
  if (EFI_ERROR (Status)) {
    return NULL;
  }

  return ZeroMem (Buffer, AllocationSize);
}

/**
  Return a buffer to the pool. A failure of the firmware's FreePool raises
  an error-status assertion.

  @param[in]  Buffer  A buffer returned by AllocateZeroPool.
**/
VOID
EFIAPI
FreePool (
  IN VOID  *Buffer
  )
{
  EFI_STATUS  Status;

  Status = gBS->FreePool (Buffer);
  ASSERT_EFI_ERROR (Status);
}
