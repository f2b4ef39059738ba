/** @file
  ASCII string length.

  Copyright (c) 2026, Quarn Firmware. All rights reserved.
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/

#include <Base.h>
#include <Library/BaseLib.h>

/**
  Return the number of ASCII characters before the terminating zero.

  @param[in]  String  A zero-terminated ASCII string.

  @return The length of String.
**/
UINTN
EFIAPI
AsciiStrLen (
  IN CONST CHAR8  *String
  )
{
  UINTN  Length;

  for (Length = 0; String[Length] != '\0'; Length++) {
  }

  return Length;
}
