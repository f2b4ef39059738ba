/** @file
  The debug-mask protocol's two services. They are not part of the library
  class but have external linkage: the host tests call them directly.

  Copyright (c) 2026, Quarn Firmware. All rights reserved.
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/

#ifndef DEBUG_PRINT_ERROR_LEVEL_LIB_INTERNAL_H_
#define DEBUG_PRINT_ERROR_LEVEL_LIB_INTERNAL_H_

#include <Guid/DebugMask.h>

/**
  Return the current mask. Does not start the lookup.

  @param[in]      This              Not examined.
  @param[in, out] CurrentDebugMask  Receives the mask, zero-extended.

  @retval EFI_SUCCESS            The mask is stored.
  @retval EFI_INVALID_PARAMETER  CurrentDebugMask is NULL.
**/
EFI_STATUS
EFIAPI
GetDebugMask (
  IN     EFI_DEBUG_MASK_PROTOCOL  *This,
  IN OUT UINTN                    *CurrentDebugMask
  );

/**
  Replace the mask with the low 32 bits of NewDebugMask. Whether the lookup
  is finished does not change.

  @param[in]  This          Not examined.
  @param[in]  NewDebugMask  The new mask.

  @retval EFI_SUCCESS  Always.
**/
EFI_STATUS
EFIAPI
SetDebugMask (
  IN EFI_DEBUG_MASK_PROTOCOL  *This,
  IN UINTN                    NewDebugMask
  );

#endif
