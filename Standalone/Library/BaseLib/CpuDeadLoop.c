/** @file
  The base library's plain dead loop. It signals nothing; the package's
  assertion policy uses DebugSupportLib's routine instead, which has a name
  of its own. Having this one here, as EDK II's BaseLib has, makes a second
  global CpuDeadLoop in the image fail to link in this build too.

  Copyright (c) 2026, Quarn Firmware. All rights reserved.
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/

#include <Base.h>
#include <Library/BaseLib.h>

/**
  Spin until a debugger writes a non-zero value to the loop's local index.
**/
VOID
EFIAPI
CpuDeadLoop (
  VOID
  )
{
  volatile UINTN  Index;

  for (Index = 0; Index == 0;) {
  }
}
