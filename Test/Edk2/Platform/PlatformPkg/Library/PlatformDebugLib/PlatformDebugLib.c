/** @file
  The platform's debug library: format strings and assertion texts go to
  the platform's console unformatted, filtered by the platform's property
  mask and print level.

  Copyright (c) 2026, Quarn Firmware. All rights reserved.
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/

#include <Base.h>
#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>
#include <Library/DebugPrintErrorLevelLib.h>
#include <Library/PcdLib.h>
#include <Library/SerialPortLib.h>

/**
  Write an ASCII string to the console.

  @param[in]  Text  The string.
**/
STATIC
VOID
PlatformDebugWrite (
  IN CONST CHAR8  *Text
  )
{
  SerialPortWrite ((UINT8 *)Text, AsciiStrLen (Text));
}

/**
  Write a message's format string when its level is on in the print level.

  @param[in]  ErrorLevel  The message's level.
  @param[in]  Format      Its format string, written as it stands.
**/
STATIC
VOID
PlatformDebugMessage (
  IN  UINTN        ErrorLevel,
  IN  CONST CHAR8  *Format
  )
{
  if ((ErrorLevel & GetDebugPrintErrorLevel ()) != 0) {
    PlatformDebugWrite (Format);
  }
}

/**
  Write a message's format string when its level is on.

  @param[in]  ErrorLevel  The message's level.
  @param[in]  Format      Its format string, written as it stands.
  @param[in]  ...         Not formatted.
**/
VOID
EFIAPI
DebugPrint (
  IN  UINTN        ErrorLevel,
  IN  CONST CHAR8  *Format,
  ...
  )
{
  PlatformDebugMessage (ErrorLevel, Format);
}

/**
  Write a message's format string when its level is on.

  @param[in]  ErrorLevel    The message's level.
  @param[in]  Format        Its format string, written as it stands.
  @param[in]  VaListMarker  Not formatted.
**/
VOID
EFIAPI
DebugVPrint (
  IN  UINTN        ErrorLevel,
  IN  CONST CHAR8  *Format,
  IN  VA_LIST      VaListMarker
  )
{
  PlatformDebugMessage (ErrorLevel, Format);
}

/**
  Write a message's format string when its level is on.

  @param[in]  ErrorLevel      The message's level.
  @param[in]  Format          Its format string, written as it stands.
  @param[in]  BaseListMarker  Not formatted.
**/
VOID
EFIAPI
DebugBPrint (
  IN  UINTN        ErrorLevel,
  IN  CONST CHAR8  *Format,
  IN  BASE_LIST    BaseListMarker
  )
{
  PlatformDebugMessage (ErrorLevel, Format);
}

/**
  Write the file name and the failed expression, then spin when the
  property mask asks for a dead loop.

  @param[in]  FileName     The source file.
  @param[in]  LineNumber   Not written.
  @param[in]  Description  The failed expression.
**/
VOID
EFIAPI
DebugAssert (
  IN CONST CHAR8  *FileName,
  IN UINTN        LineNumber,
  IN CONST CHAR8  *Description
  )
{
  PlatformDebugWrite (FileName);
  PlatformDebugWrite (": ");
  PlatformDebugWrite (Description);
  PlatformDebugWrite ("\r\n");
  if ((PcdGet8 (PcdDebugPropertyMask) & DEBUG_PROPERTY_ASSERT_DEADLOOP_ENABLED) != 0) {
    CpuDeadLoop ();
  }
}

/**
  Fill a buffer with the clear-memory pattern.

  @param[out]  Buffer  The buffer.
  @param[in]   Length  Its size in bytes.

  @return Buffer.
**/
VOID *
EFIAPI
DebugClearMemory (
  OUT VOID  *Buffer,
  IN UINTN  Length
  )
{
  return SetMem (Buffer, Length, PcdGet8 (PcdDebugClearMemoryValue));
}

/**
  @retval TRUE   The property mask turns assertions on.
  @retval FALSE  It does not.
**/
BOOLEAN
EFIAPI
DebugAssertEnabled (
  VOID
  )
{
  return (BOOLEAN)((PcdGet8 (PcdDebugPropertyMask) & DEBUG_PROPERTY_DEBUG_ASSERT_ENABLED) != 0);
}

/**
  @retval TRUE   The property mask turns messages on.
  @retval FALSE  It does not.
**/
BOOLEAN
EFIAPI
DebugPrintEnabled (
  VOID
  )
{
  return (BOOLEAN)((PcdGet8 (PcdDebugPropertyMask) & DEBUG_PROPERTY_DEBUG_PRINT_ENABLED) != 0);
}

/**
  @retval TRUE   The property mask turns debug code on.
  @retval FALSE  It does not.
**/
BOOLEAN
EFIAPI
DebugCodeEnabled (
  VOID
  )
{
  return (BOOLEAN)((PcdGet8 (PcdDebugPropertyMask) & DEBUG_PROPERTY_DEBUG_CODE_ENABLED) != 0);
}

/**
  @retval TRUE   The property mask turns memory clearing on.
  @retval FALSE  It does not.
**/
BOOLEAN
EFIAPI
DebugClearMemoryEnabled (
  VOID
  )
{
  return (BOOLEAN)((PcdGet8 (PcdDebugPropertyMask) & DEBUG_PROPERTY_CLEAR_MEMORY_ENABLED) != 0);
}

/**
  @param[in]  ErrorLevel  A message level.

  @retval TRUE   The level is built in.
  @retval FALSE  It is not.
**/
BOOLEAN
EFIAPI
DebugPrintLevelEnabled (
  IN  CONST UINTN  ErrorLevel
  )
{
  return (BOOLEAN)((ErrorLevel & PcdGet32 (PcdFixedDebugPrintErrorLevel)) != 0);
}
