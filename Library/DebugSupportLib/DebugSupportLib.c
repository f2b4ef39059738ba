/** @file
  The dead loop that stops the processor after a failed assertion when the
  breakpoint is not enabled. It signals on I/O port 0xE8, where a port
  monitor or a logic analyser sees it, and spins until a debugger writes a
  non-zero value to mCpuDeadLoopIndex. The signals are the 32-bit values
  0x4C6F6F70 ("Loop") on entry and 0x4C456E64 ("LEnd") on release.

  The routine is DebugSupportDeadLoop, which the package's DebugLib calls
  by that name. It shares no symbol with BaseLib, whose CpuDeadLoop stays a
  plain loop.

  Copyright (c) 2026, Quarn Firmware. All rights reserved.
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/

#include <Base.h>
#include <Library/DebugSupportLib.h>
#include <Library/IoLib.h>

#define DEAD_LOOP_SIGNAL_PORT  0xE8

//
// The signals read "Loop" and "LEnd" from the most significant byte down.
//
#define DEAD_LOOP_ENTERED   0x4C6F6F70
#define DEAD_LOOP_RELEASED  0x4C456E64

///
/// The loop's index. Only a debugger writes it; the loop reads it from
/// memory on every pass.
///
volatile UINTN  mCpuDeadLoopIndex;

/**
  Signal entry on port 0xE8, spin until a debugger releases the loop, then
  signal the release and return. The loop executes no pause or halt: it
  only reads the index, so a debugger finds the processor there at once.

  Not CpuDeadLoop: BaseLib defines one, and EDK II's GCC and CLANGDWARF links refuse a second as a duplicate symbol.
**/
VOID
EFIAPI
DebugSupportDeadLoop (
  VOID
  )
{
  IoWrite32 (DEAD_LOOP_SIGNAL_PORT, DEAD_LOOP_ENTERED);

  for (mCpuDeadLoopIndex = 0; mCpuDeadLoopIndex == 0;) {
  }

  IoWrite32 (DEAD_LOOP_SIGNAL_PORT, DEAD_LOOP_RELEASED);
}
