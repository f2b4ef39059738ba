/** @file
  The debug support library: CpuDeadLoop (declared by BaseLib.h) replaced
  by a dead loop that signals on I/O port 0xE8, and the index a debugger
  writes to release it.

  Copyright (c) 2026, Quarn Firmware. All rights reserved.
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/

#ifndef __DEBUG_SUPPORT_LIB_H__
#define __DEBUG_SUPPORT_LIB_H__

#include <Library/BaseLib.h>

///
/// Non-zero releases the dead loop. Written only by a debugger.
///
extern volatile UINTN  mCpuDeadLoopIndex;

#endif
