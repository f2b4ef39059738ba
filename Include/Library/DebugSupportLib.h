/** @file
  The debug support library: the dead loop of the assertion policy, which
  signals on I/O port 0xE8, and the index a debugger writes to release it.

  The routine has a name of its own so that it never meets BaseLib's
  CpuDeadLoop, a plain loop that signals nothing, in a link.

  Copyright (c) 2026, Quarn Firmware. All rights reserved.
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/

#ifndef DEBUG_SUPPORT_LIB_H_
#define DEBUG_SUPPORT_LIB_H_

///
/// Non-zero releases the dead loop. Written only by a debugger.
///
extern volatile UINTN  mCpuDeadLoopIndex;

/**
  Signal 0x4C6F6F70 ("Loop") on port 0xE8, spin until a debugger writes a
  non-zero value to mCpuDeadLoopIndex, then signal 0x4C456E64 ("LEnd") and
  return.
**/
VOID
EFIAPI
DebugSupportDeadLoop (
  VOID
  );

#endif
