/** @file
  Debug messages and assertion reports on the serial console, and the
  halting policy after a failed assertion.

  A DEBUG message passes three tests before any text is formatted: DEBUG
  messages are enabled for the image, its level is not removed at build
  time (both tested by the DEBUG macro), and its level is in the image's
  error-level mask (tested here). Assertion reports depend on none of
  them. Every report is formatted into a buffer on the stack and written to
  the serial port in one call.

  After a failed assertion the processor takes a breakpoint when the
  property mask enables it, else stops in DebugSupportLib's dead loop when
  that is enabled, else goes on. The dead loop is called by its own name:
  BaseLib's CpuDeadLoop is a plain loop that signals nothing, and this
  library never calls it, so the behaviour does not depend on how the
  toolchain links the two libraries. PcdDebugPropertyMask 0x10 enables the
  breakpoint, 0x20 the dead loop, which signals on I/O port 0xE8.

  The constructor initializes the serial console. It takes no arguments
  and calls no firmware service. This instance lists DebugPrintErrorLevelLib,
  whose constructor EDK II therefore runs first; UefiBootServicesTableLib
  lists DebugLib, so its constructor runs after this one.

  Copyright (c) 2026, Quarn Firmware. All rights reserved.
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/

#include <Base.h>
#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>
#include <Library/DebugPrintErrorLevelLib.h>
#include <Library/DebugSupportLib.h>
#include <Library/PcdLib.h>
#include <Library/PrintLib.h>
#include <Library/SerialPortLib.h>

//
// Size of the buffer each message is formatted into: at most 255
// characters and the terminating zero.
//
#define MAX_DEBUG_MESSAGE_LENGTH  0x100

//
// The form of an assertion report: the caller's base name, the source
// file, the line and the text of the failed expression.
//
#define REPORT_FORMAT  "ASSERT [%a] %a(%d): %a\n"

//
// The VA_LIST that DebugBPrint hands on beside its BASE_LIST, which alone
// carries the arguments. NULL is not a VA_LIST for every compiler: on
// AARCH64 and ARM, GCC's and clang's VA_LIST is a structure, passed by
// value. A zeroed VA_LIST is valid wherever VA_LIST is defined.
//
STATIC VA_LIST  mVaListNull;

/**
  Initialize the serial console that carries this image's reports.

  Takes no arguments and calls no firmware service, so it may run before
  the boot-services table library's constructor.

  @return The status of SerialPortInitialize, unchanged.
**/
RETURN_STATUS
EFIAPI
QuarnDebugLibConstructor (
  VOID
  )
{
  return SerialPortInitialize ();
}

/**
  Tell whether a message at ErrorLevel is in this image's mask.

  Asks the mask, which may finish its lookup first.

  @param[in]  ErrorLevel  The level bits of the message.

  @retval TRUE   The message is to be printed.
  @retval FALSE  It is filtered out.
**/
STATIC
BOOLEAN
DebugMessageInMask (
  IN UINTN  ErrorLevel
  )
{
  return (BOOLEAN)((ErrorLevel & GetDebugPrintErrorLevel ()) != 0);
}

/**
  Print a formatted message when ErrorLevel is in this image's mask, with
  the arguments in either kind of marker.

  The mask is asked before any text is formatted. A NULL Format in the
  mask raises an assertion, and nothing is printed.

  @param[in]  ErrorLevel      The level bits of the message.
  @param[in]  Format          An ASCII format string.
  @param[in]  VaListMarker    The arguments, when BaseListMarker is NULL.
  @param[in]  BaseListMarker  The arguments, or NULL when they are in
                              VaListMarker.
**/
STATIC
VOID
DebugPrintMarker (
  IN UINTN        ErrorLevel,
  IN CONST CHAR8  *Format,
  IN VA_LIST      VaListMarker,
  IN BASE_LIST    BaseListMarker
  )
{
  CHAR8  Buffer[MAX_DEBUG_MESSAGE_LENGTH];
  UINTN  Length;

  if (!DebugMessageInMask (ErrorLevel)) {
    return;
  }

  //
  // A NULL Format is the caller's fault, and EDK II's DebugLib instances
  // assert on it. Asserting from here is safe: DebugAssert formats its own
  // constant text and writes it to the serial port directly, so it never
  // comes back into DebugPrint. The test follows the mask's, so a message
  // that is filtered out stays silent whatever its Format, as every such
  // message is. When the assertion returns (assertions off, neither
  // breakpoint nor dead loop enabled, or a debugger going on), nothing is
  // formatted or written: PrintLib would only assert again on the NULL.
  //
  ASSERT (Format != NULL);
  if (Format == NULL) {
    return;
  }

  if (BaseListMarker == NULL) {
    Length = AsciiVSPrint (Buffer, sizeof (Buffer), Format, VaListMarker);
  } else {
    Length = AsciiBSPrint (Buffer, sizeof (Buffer), Format, BaseListMarker);
  }

  SerialPortWrite ((UINT8 *)Buffer, Length);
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
  VA_LIST  Marker;

  VA_START (Marker, Format);
  DebugVPrint (ErrorLevel, Format, Marker);
  VA_END (Marker);
}

/**
  Print a formatted message when ErrorLevel is in this image's mask, with
  the arguments in a VA_LIST.

  @param[in]  ErrorLevel    The level bits of the message.
  @param[in]  Format        An ASCII format string.
  @param[in]  VaListMarker  Its arguments.
**/
VOID
EFIAPI
DebugVPrint (
  IN UINTN        ErrorLevel,
  IN CONST CHAR8  *Format,
  IN VA_LIST      VaListMarker
  )
{
  DebugPrintMarker (ErrorLevel, Format, VaListMarker, NULL);
}

/**
  Print a formatted message when ErrorLevel is in this image's mask, with
  the arguments in a BASE_LIST.

  @param[in]  ErrorLevel      The level bits of the message.
  @param[in]  Format          An ASCII format string.
  @param[in]  BaseListMarker  Its arguments.
**/
VOID
EFIAPI
DebugBPrint (
  IN UINTN        ErrorLevel,
  IN CONST CHAR8  *Format,
  IN BASE_LIST    BaseListMarker
  )
{
  DebugPrintMarker (ErrorLevel, Format, mVaListNull, BaseListMarker);
}

/**
  Report a failed assertion, then apply the halting policy: a breakpoint
  when it is enabled, else the dead loop when that is enabled, else return.

  FileName and Description are NULL or NUL-terminated ASCII strings.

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

  Length = AsciiSPrint (Buffer, sizeof (Buffer), REPORT_FORMAT, gEfiCallerBaseName, FileName, LineNumber, Description);
  SerialPortWrite ((UINT8 *)Buffer, Length);

  if ((PcdGet8 (PcdDebugPropertyMask) & DEBUG_PROPERTY_ASSERT_BREAKPOINT_ENABLED) != 0) {
    CpuBreakpoint ();
  } else if ((PcdGet8 (PcdDebugPropertyMask) & DEBUG_PROPERTY_ASSERT_DEADLOOP_ENABLED) != 0) {
    DebugSupportDeadLoop ();
  }
}

/**
  Fill Length bytes of Buffer with the clear-memory pattern,
  PcdDebugClearMemoryValue.

  A NULL Buffer raises an assertion and is not written. This is the one
  place that reads PcdDebugClearMemoryValue. A Buffer that is not NULL must
  hold Length bytes.

  @param[out] Buffer  The memory to fill.
  @param[in]  Length  How many bytes.

  @return Buffer, which is NULL when there was nothing to fill.
**/
VOID *
EFIAPI
DebugClearMemory (
  OUT VOID   *Buffer,
  IN  UINTN  Length
  )
{
  ASSERT (Buffer != NULL);
  if (Buffer == NULL) {
    return NULL;
  }

  return SetMem (Buffer, Length, PcdGet8 (PcdDebugClearMemoryValue));
}

/**
  Tell whether assertions are enabled for this image.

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
  Tell whether DEBUG messages are enabled for this image.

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
  Tell whether debug code is enabled for this image.

  @retval TRUE   Debug code is enabled for this image.
  @retval FALSE  It is not.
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
  Tell whether clearing freed memory is enabled for this image.

  @retval TRUE   Clearing freed memory is enabled for this image.
  @retval FALSE  It is not.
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
  Tell whether any level bit of ErrorLevel is kept at build time, by
  PcdFixedDebugPrintErrorLevel.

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
  //
  // PcdGet, not FixedPcdGet: a library compiled once for every module sees
  // the module's value only through the module's PCD global.
  //
  return (BOOLEAN)((ErrorLevel & PcdGet32 (PcdFixedDebugPrintErrorLevel)) != 0);
}
