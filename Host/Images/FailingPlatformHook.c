/** @file
  A platform hook that reports the board's serial ports as unreachable, for
  testing what the serial port library does with the error. It touches no
  hardware.

  Copyright (c) 2026, Quarn Firmware. All rights reserved.
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/

#include <Base.h>
#include <Library/PlatformHookLib.h>

/**
  Fail the serial platform initialization.

  @retval RETURN_NOT_READY  Always.
**/
RETURN_STATUS
EFIAPI
PlatformHookSerialPortInitialize (
  VOID
  )
{
  return RETURN_NOT_READY;
}
