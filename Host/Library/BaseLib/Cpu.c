/** @file
  The processor primitives of the host flavour: the interrupt flag and the
  breakpoint live in the platform model.

  Copyright (c) 2026, Quarn Firmware. All rights reserved.
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/

#include <Base.h>
#include <Library/BaseLib.h>
#include <HostPlatform.h>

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
  Tell whether the modelled processor's interrupts are enabled.

  @retval TRUE   The modelled interrupt flag is set.
  @retval FALSE  It is clear.
**/
BOOLEAN
EFIAPI
GetInterruptState (
  VOID
  )
{
  return HostPlatformGetInterruptState ();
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
