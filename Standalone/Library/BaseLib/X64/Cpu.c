/** @file
  The x86-64 processor primitives: the interrupt flag (RFLAGS.IF, bit 9)
  and the breakpoint instruction.

  Copyright (c) 2026, Quarn Firmware. All rights reserved.
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/

#include <Base.h>
#include <Library/BaseLib.h>

//
// RFLAGS.IF: interrupts are enabled while it is set.
//
#define RFLAGS_IF  0x200

/**
  Set the processor's interrupt flag.
**/
VOID
EFIAPI
EnableInterrupts (
  VOID
  )
{
  __asm__ __volatile__ ("sti" ::: "memory");
}

/**
  Clear the processor's interrupt flag.
**/
VOID
EFIAPI
DisableInterrupts (
  VOID
  )
{
  __asm__ __volatile__ ("cli" ::: "memory");
}

/**
  Tell whether the processor's interrupts are enabled.

  @retval TRUE   Interrupts are enabled.
  @retval FALSE  Interrupts are disabled.
**/
BOOLEAN
EFIAPI
GetInterruptState (
  VOID
  )
{
  UINT64  Rflags;

  __asm__ __volatile__ ("pushfq\n\tpopq %0" : "=r" (Rflags) :: "memory");
  return (BOOLEAN)((Rflags & RFLAGS_IF) != 0);
}

/**
  Execute one breakpoint instruction (int3), then return.
**/
VOID
EFIAPI
CpuBreakpoint (
  VOID
  )
{
  __asm__ __volatile__ ("int3" ::: "memory");
}
