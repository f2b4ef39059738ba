/** @file
  The board's preparation of the legacy serial ports before a serial port
  library programs them.

  Copyright (c) 2026, Quarn Firmware. All rights reserved.
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/

#ifndef __PLATFORM_HOOK_LIB__
#define __PLATFORM_HOOK_LIB__

/**
  Make the board's serial ports reachable.

  @retval RETURN_SUCCESS  The ports can be programmed.
  @return An error when they cannot.
**/
RETURN_STATUS
EFIAPI
PlatformHookSerialPortInitialize (
  VOID
  );

#endif
