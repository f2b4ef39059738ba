/** @file
  The function of the platform hook library that is not part of its class
  but has external linkage: the host tests call it directly.

  Copyright (c) 2026, Quarn Firmware. All rights reserved.
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/

#ifndef PLATFORM_HOOK_LIB_INTERNAL_H_
#define PLATFORM_HOOK_LIB_INTERNAL_H_

/**
  Open the LPC bridge's decode of the legacy COM ranges, then program the
  Super I/O.

  The decode is opened in the window's mirrors (when the window exists) and
  in the bridge itself.
**/
VOID
ProgramLpcDecode (
  VOID
  );

#endif
