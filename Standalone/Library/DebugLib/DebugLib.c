/** @file
  Debug messages and assertion reports on the serial console.

  A DEBUG message passes three tests before any text is formatted: DEBUG
  messages are enabled for the image, its level is not removed at build
  time (both tested by the DEBUG macro), and its level is in the image's
  error-level mask (tested here). Assertion reports depend on none of
  them. Every report is formatted into a buffer on the stack and written to
  the serial port in one call.

  Copyright (c) 2026, Quarn Firmware. All rights reserved.
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/

#include <Base.h>
#include <Library/BaseLib.h>
#include <Library/DebugLib.h>
#include <Library/DebugPrintErrorLevelLib.h>
#include <Library/PcdLib.h>
#include <Library/PrintLib.h>
#include <Library/SerialPortLib.h>

//
// Size of the buffer each message is formatted into: at most 255
// characters and the terminating zero.
//
#define MAX_DEBUG_MESSAGE_LENGTH  0x100

/**
  Initialize the serial console that carries this image's reports.

  @return The status of SerialPortInitialize, unchanged.
**/
RETURN_STATUS
EFIAPI
BaseDebugLibSerialPortConstructor (
  VOID
  )
{
  return SerialPortInitialize ();
}

/**
  Print a formatted message when ErrorLevel is in this image's mask.

  @param[in]  ErrorLevel  The level bits of the message.
  @param[in]  Format      An ASCII format string.
  @param[in]  ...         Its arguments.
**/
VOID
EFIAPI
DebugPrint (
  IN UINTN        ErrorLevel,
  IN CONST CHAR8  *Format,
  ...
  )
{
  CHAR8    Buffer[MAX_DEBUG_MESSAGE_LENGTH];
  VA_LIST  Marker;
  UINTN    Length;

  if ((ErrorLevel & GetDebugPrintErrorLevel ()) == 0) {
    return;
  }

  VA_START (Marker, Format);
  Length = AsciiVSPrint (Buffer, sizeof (Buffer), Format, Marker);
  VA_END (Marker);

  SerialPortWrite ((UINT8 *)Buffer, Length);
}

/**
  Report a failed assertion, then apply the halting policy: a breakpoint
  when it is enabled, else a dead loop when that is enabled, else return.

  @param[in]  FileName     The source file as the build records it.
  @param[in]  LineNumber   The line of the assertion.
  @param[in]  Description  The text of the failed expression.
**/
VOID
EFIAPI
DebugAssert (
  IN CONST CHAR8  *FileName,
  IN UINTN        LineNumber,
  IN CONST CHAR8  *Description
  )
{
  CHAR8  Buffer[MAX_DEBUG_MESSAGE_LENGTH];
  UINTN  Length;

  Length = AsciiSPrint (
             Buffer,
             sizeof (Buffer),
             "ASSERT [%a] %a(%d): %a\n",
             gEfiCallerBaseName,
             FileName,
             LineNumber,
             Description
             );
  SerialPortWrite ((UINT8 *)Buffer, Length);

  if ((PcdGet8 (PcdDebugPropertyMask) & DEBUG_PROPERTY_ASSERT_BREAKPOINT_ENABLED) != 0) {
    CpuBreakpoint ();
  } else if ((PcdGet8 (PcdDebugPropertyMask) & DEBUG_PROPERTY_ASSERT_DEADLOOP_ENABLED) != 0) {
    CpuDeadLoop ();
  }
}

/**
  @retval TRUE   Assertions are enabled for this image.
  @retval FALSE  They are not.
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
  @retval TRUE   DEBUG messages are enabled for this image.
  @retval FALSE  They are not.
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
  @param[in]  ErrorLevel  The level bits of a message.

  @retval TRUE   ErrorLevel is not removed at build time.
  @retval FALSE  Every bit of ErrorLevel is removed at build time.
**/
BOOLEAN
EFIAPI
DebugPrintLevelEnabled (
  IN CONST UINTN  ErrorLevel
  )
{
  return (BOOLEAN)((ErrorLevel & FixedPcdGet32 (PcdFixedDebugPrintErrorLevel)) != 0);
}
