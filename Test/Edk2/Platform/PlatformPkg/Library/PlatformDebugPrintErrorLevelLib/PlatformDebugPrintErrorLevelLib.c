/** @file
  The platform's debug print level: the build-time value, fixed.

  Copyright (c) 2026, Quarn Firmware. All rights reserved.
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/

#include <Base.h>
#include <Library/DebugPrintErrorLevelLib.h>
#include <Library/PcdLib.h>

/**
  Return the platform's print level.

  @return PcdDebugPrintErrorLevel.
**/
UINT32
EFIAPI
GetDebugPrintErrorLevel (
  VOID
  )
{
  return PcdGet32 (PcdDebugPrintErrorLevel);
}

/**
  Refuse to change the print level: it is fixed at build.

  @param[in]  ErrorLevel  The level asked for.

  @retval FALSE  Always.
**/
BOOLEAN
EFIAPI
SetDebugPrintErrorLevel (
  UINT32  ErrorLevel
  )
{
  return FALSE;
}
