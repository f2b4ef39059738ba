/** @file
  64-bit arithmetic helpers.

  Copyright (c) 2026, Quarn Firmware. All rights reserved.
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/

#include <Base.h>
#include <Library/BaseLib.h>

/**
  Divide a 64-bit unsigned value by a 32-bit unsigned value.

  @param[in]  Dividend  The value to divide.
  @param[in]  Divisor   The value to divide by; not zero.

  @return Dividend / Divisor.
**/
UINT64
EFIAPI
DivU64x32 (
  IN UINT64  Dividend,
  IN UINT32  Divisor
  )
{
  return Dividend / Divisor;
}
