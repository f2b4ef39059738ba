/** @file
  A sample in the modules' style for the own tests of the format check and
  the line-length check: it passes both as it stands, and each case of a
  test misformats or lengthens one line.

  Copyright (c) 2026, Quarn Firmware. All rights reserved.
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/

#include <Base.h>
#include <Library/IoLib.h>

#define SAMPLE_INDEX_PORT  0x70
#define SAMPLE_DATA_PORT   0x71

/**
  Read one byte through an index and data port pair.

  @param[in]  Offset  The byte's offset.

  @return The byte.
**/
STATIC
UINT8
SampleRead (
  IN UINT8  Offset
  )
{
  UINT8  Value;

  IoWrite8 (SAMPLE_INDEX_PORT, Offset);
  Value = IoRead8 (SAMPLE_DATA_PORT);
  return Value;
}
