/** @file
  The base library functions that this package's modules use: string length,
  unaligned reads, 64-bit division, the processor's interrupt state, and the
  breakpoint and dead-loop routines.

  Copyright (c) 2026, Quarn Firmware. All rights reserved.
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/

#ifndef __BASE_LIB__
#define __BASE_LIB__

/**
  Return the number of ASCII characters before the terminating zero.

  @param[in]  String  A zero-terminated ASCII string.

  @return The length of String.
**/
UINTN
EFIAPI
AsciiStrLen (
  IN CONST CHAR8  *String
  );

/**
  Read a 16-bit value from a possibly unaligned address.

  @param[in]  Buffer  The address to read.

  @return The 16-bit value at Buffer.
**/
UINT16
EFIAPI
ReadUnaligned16 (
  IN CONST UINT16  *Buffer
  );

/**
  Read a 32-bit value from a possibly unaligned address.

  @param[in]  Buffer  The address to read.

  @return The 32-bit value at Buffer.
**/
UINT32
EFIAPI
ReadUnaligned32 (
  IN CONST UINT32  *Buffer
  );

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
  );

/**
  Set the processor's interrupt flag.
**/
VOID
EFIAPI
EnableInterrupts (
  VOID
  );

/**
  Clear the processor's interrupt flag.
**/
VOID
EFIAPI
DisableInterrupts (
  VOID
  );

/**
  Tell whether the processor's interrupts are enabled.

  @retval TRUE   Interrupts are enabled.
  @retval FALSE  Interrupts are disabled.
**/
BOOLEAN
EFIAPI
GetInterruptState (
  VOID
  );

/**
  Disable interrupts and return whether they were enabled before.

  @return The interrupt state before the call.
**/
BOOLEAN
EFIAPI
SaveAndDisableInterrupts (
  VOID
  );

/**
  Enable interrupts when InterruptState is TRUE, else disable them.

  @param[in]  InterruptState  The state to set.

  @return InterruptState.
**/
BOOLEAN
EFIAPI
SetInterruptState (
  IN BOOLEAN  InterruptState
  );

/**
  Execute one breakpoint instruction, then return.
**/
VOID
EFIAPI
CpuBreakpoint (
  VOID
  );

/**
  Stop in a loop that only a debugger can end.
**/
VOID
EFIAPI
CpuDeadLoop (
  VOID
  );

#endif
