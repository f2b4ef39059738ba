/** @file
  The error-level mask that filters this image's DEBUG messages.

  Copyright (c) 2026, Quarn Firmware. All rights reserved.
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/

#ifndef __DEBUG_PRINT_ERROR_LEVEL_LIB_H__
#define __DEBUG_PRINT_ERROR_LEVEL_LIB_H__

/**
  Return the error-level mask for DEBUG messages of this image.

  @return The error-level mask for DEBUG messages of this image.
**/
UINT32
EFIAPI
GetDebugPrintErrorLevel (
  VOID
  );

/**
  Set the error-level mask for DEBUG messages of this image.

  @param[in]  ErrorLevel  The new mask.

  @retval TRUE   The mask is set.
  @retval FALSE  It could not be set.
**/
BOOLEAN
EFIAPI
SetDebugPrintErrorLevel (
  IN UINT32  ErrorLevel
  );

#endif
