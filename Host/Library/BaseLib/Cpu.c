/** @file
  The processor instructions of BaseLib on the host, in place of EDK II's
  GccInline.c and GccInlinePriv.c: the interrupt flag (sti, cli, pushf), the
  breakpoint (int3) and the spin-loop hint (pause) live in the platform model. Every other BaseLib
  function is EDK II's portable C.

  Copyright (c) 2026, Quarn Firmware. All rights reserved.
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/

#include <Base.h>
#include <Library/BaseLib.h>
#include <HostPlatform.h>

#define EFLAGS_RESERVED  BIT1
#define EFLAGS_IF        BIT9

/**
  Set the modelled processor's interrupt flag.
**/
VOID
EFIAPI
EnableInterrupts (
  VOID
  )
{
  HostPlatformSetInterruptFlag (TRUE);
}

/**
  Clear the modelled processor's interrupt flag.
**/
VOID
EFIAPI
DisableInterrupts (
  VOID
  )
{
  HostPlatformSetInterruptFlag (FALSE);
}

/**
  Read the modelled processor's flags register: its interrupt flag (bit 9)
  and the reserved bit 1, which always reads one. BaseLib's
  GetInterruptState reads the interrupt flag from here.

  @return The flags.
**/
UINTN
EFIAPI
AsmReadEflags (
  VOID
  )
{
  return (HostPlatformGetInterruptState () ? EFLAGS_IF : 0) | EFLAGS_RESERVED;
}

/**
  Record a breakpoint in the model; the modelled debugger resumes at once.
**/
VOID
EFIAPI
CpuBreakpoint (
  VOID
  )
{
  HostPlatformCpuBreakpoint ();
}

/**
  Record a spin-loop hint in the model, which counts them.
**/
VOID
EFIAPI
CpuPause (
  VOID
  )
{
  HostPlatformCpuPause ();
}
