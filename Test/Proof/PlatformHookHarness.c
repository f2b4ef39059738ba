/** @file
  The serial platform initialization under any chipset and Super I/O.

  Copyright (c) 2026, Quarn Firmware. All rights reserved.
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/

#include <Uefi.h>
#include <Library/PlatformHookLib.h>

#include "Harness.h"

VOID
ProofPlatformHook (
  VOID
  )
{
  UINTN  SettingZeros;

  //
  // Every build-time setting any value the build accepts, each 0 that the
  // build keeps apart from the values above it a state of its own.
  //
  SettingZeros = ProofBuildSettings ();
  //@ split SettingZeros;

  PlatformHookSerialPortInitialize ();
}
