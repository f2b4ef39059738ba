/** @file
  Bounded ASCII formatting.

  Supported conversions: %a (ASCII string), %c (character), %d and %i
  (signed), %u (unsigned), %x and %X (hexadecimal), %p (pointer), %r
  (status text) and %%. A field width, the '-' (left-justify) and '0' (zero
  pad) flags and the 'l'/'L' 64-bit prefix are supported; ',' and ' ' are
  not.

  Line feeds written in the format string go out as CR LF; a CR LF or LF CR
  pair in the format string gives one CR LF. Text inserted by %a is copied
  unchanged.

  Copyright (c) 2026, Quarn Firmware. All rights reserved.
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/

#ifndef __PRINT_LIB_H__
#define __PRINT_LIB_H__

/**
  Format into StartOfBuffer, storing at most BufferSize - 1 characters and a
  terminating zero.

  @param[out] StartOfBuffer  The output buffer.
  @param[in]  BufferSize     Its size in bytes.
  @param[in]  FormatString   The format.
  @param[in]  Marker         The arguments.

  @return The number of characters stored, without the terminating zero.
**/
UINTN
EFIAPI
AsciiVSPrint (
  OUT CHAR8        *StartOfBuffer,
  IN  UINTN        BufferSize,
  IN  CONST CHAR8  *FormatString,
  IN  VA_LIST      Marker
  );

/**
  As AsciiVSPrint, with the arguments given directly.
**/
UINTN
EFIAPI
AsciiSPrint (
  OUT CHAR8        *StartOfBuffer,
  IN  UINTN        BufferSize,
  IN  CONST CHAR8  *FormatString,
  ...
  );

/**
  As AsciiVSPrint, with the arguments in a BASE_LIST.
**/
UINTN
EFIAPI
AsciiBSPrint (
  OUT CHAR8        *StartOfBuffer,
  IN  UINTN        BufferSize,
  IN  CONST CHAR8  *FormatString,
  IN  BASE_LIST    Marker
  );

#endif
