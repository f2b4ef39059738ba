/** @file
  Saving and restoring the interrupt state, built on the processor's
  enable, disable and query primitives.

  Copyright (c) 2026, Quarn Firmware. All rights reserved.
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/

#include <Base.h>
#include <Library/BaseLib.h>

/**
  Disable interrupts and return whether they were enabled before.

  @return The interrupt state before the call.
**/
BOOLEAN
EFIAPI
SaveAndDisableInterrupts (
  VOID
  )
{
  BOOLEAN  InterruptState;

  InterruptState = GetInterruptState ();
  DisableInterrupts ();
  return InterruptState;
}

/**
  Enable interrupts when InterruptState is TRUE, else disable them.

  @param[in]  InterruptState  The state to set.

  @return InterruptState.
**/
BOOLEAN
EFIAPI
SetInterruptState (
  IN BOOLEAN  InterruptState
  )
{
  if (InterruptState) {
    EnableInterrupts ();
  } else {
    DisableInterrupts ();
  }

  return InterruptState;
}
