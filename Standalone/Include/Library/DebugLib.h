/** @file
  Debug messages and assertions. The macros make the property and level
  tests before any routine below is called, so a disabled message or
  assertion costs no call at all.

  Copyright (c) 2026, Quarn Firmware. All rights reserved.
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/

#ifndef __DEBUG_LIB_H__
#define __DEBUG_LIB_H__

//
// Error levels of DEBUG messages.
//
#define DEBUG_INIT     0x00000001
#define DEBUG_WARN     0x00000002
#define DEBUG_LOAD     0x00000004
#define DEBUG_FS       0x00000008
#define DEBUG_POOL     0x00000010
#define DEBUG_PAGE     0x00000020
#define DEBUG_INFO     0x00000040
#define DEBUG_DISPATCH 0x00000080
#define DEBUG_VARIABLE 0x00000100
#define DEBUG_BM       0x00000400
#define DEBUG_BLKIO    0x00001000
#define DEBUG_NET      0x00004000
#define DEBUG_UNDI     0x00010000
#define DEBUG_LOADFILE 0x00020000
#define DEBUG_EVENT    0x00080000
#define DEBUG_GCD      0x00100000
#define DEBUG_CACHE    0x00200000
#define DEBUG_VERBOSE  0x00400000
#define DEBUG_MANAGEABILITY 0x00800000
#define DEBUG_ERROR    0x80000000

//
// Bits of PcdDebugPropertyMask.
//
#define DEBUG_PROPERTY_DEBUG_ASSERT_ENABLED       0x01
#define DEBUG_PROPERTY_DEBUG_PRINT_ENABLED        0x02
#define DEBUG_PROPERTY_DEBUG_CODE_ENABLED         0x04
#define DEBUG_PROPERTY_CLEAR_MEMORY_ENABLED       0x08
#define DEBUG_PROPERTY_ASSERT_BREAKPOINT_ENABLED  0x10
#define DEBUG_PROPERTY_ASSERT_DEADLOOP_ENABLED    0x20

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
  );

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
  );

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
  );

/**
  Report a failed assertion, then apply the halting policy.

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
  );

/**
  Fill Length bytes of Buffer with the clear-memory pattern.

  @param[out] Buffer  The memory to fill.
  @param[in]  Length  How many bytes.

  @return Buffer.
**/
VOID *
EFIAPI
DebugClearMemory (
  OUT VOID  *Buffer,
  IN  UINTN Length
  );

/**
  Tell whether assertions are enabled for this image.

  @retval TRUE  Assertions are enabled for this image.
**/
BOOLEAN
EFIAPI
DebugAssertEnabled (
  VOID
  );

/**
  Tell whether DEBUG messages are enabled for this image.

  @retval TRUE  DEBUG messages are enabled for this image.
**/
BOOLEAN
EFIAPI
DebugPrintEnabled (
  VOID
  );

/**
  Tell whether debug code is enabled for this image.

  @retval TRUE  Debug code is enabled for this image.
**/
BOOLEAN
EFIAPI
DebugCodeEnabled (
  VOID
  );

/**
  Tell whether clearing freed memory is enabled for this image.

  @retval TRUE  Clearing freed memory is enabled for this image.
**/
BOOLEAN
EFIAPI
DebugClearMemoryEnabled (
  VOID
  );

/**
  Tell whether any level bit of ErrorLevel is kept at build time.

  @retval TRUE  ErrorLevel is not removed at build time.
**/
BOOLEAN
EFIAPI
DebugPrintLevelEnabled (
  IN CONST UINTN  ErrorLevel
  );

#define _ASSERT(Expression)  DebugAssert (__FILE__, __LINE__, #Expression)

#define _DEBUG_PRINT(PrintLevel, ...)              \
  do {                                             \
    if (DebugPrintLevelEnabled (PrintLevel)) {     \
      DebugPrint (PrintLevel, ##__VA_ARGS__);      \
    }                                              \
  } while (FALSE)

#define _DEBUG(Expression)  _DEBUG_PRINT Expression

#define ASSERT(Expression)        \
  do {                            \
    if (DebugAssertEnabled ()) {  \
      if (!(Expression)) {        \
        _ASSERT (Expression);     \
      }                           \
    }                             \
  } while (FALSE)

#define DEBUG(Expression)        \
  do {                           \
    if (DebugPrintEnabled ()) {  \
      _DEBUG (Expression);       \
    }                            \
  } while (FALSE)

#define ASSERT_EFI_ERROR(StatusParameter)                                            \
  do {                                                                               \
    if (DebugAssertEnabled ()) {                                                     \
      if (EFI_ERROR (StatusParameter)) {                                             \
        DEBUG ((DEBUG_ERROR, "\nASSERT_EFI_ERROR (Status = %r)\n", StatusParameter)); \
        _ASSERT (!EFI_ERROR (StatusParameter));                                      \
      }                                                                              \
    }                                                                                \
  } while (FALSE)

/**
  With assertions enabled, assert that no handle (Handle NULL) or the given
  handle does not yet carry the protocol Guid. Uses gBS.
**/
#define ASSERT_PROTOCOL_ALREADY_INSTALLED(Handle, Guid)                               \
  do {                                                                                \
    if (DebugAssertEnabled ()) {                                                      \
      VOID  *Instance;                                                                \
      ASSERT (Guid != NULL);                                                          \
      if (Handle == NULL) {                                                           \
        if (!EFI_ERROR (gBS->LocateProtocol ((EFI_GUID *) Guid, NULL, &Instance))) {  \
          _ASSERT (Guid already installed in database);                               \
        }                                                                             \
      } else {                                                                        \
        if (!EFI_ERROR (gBS->HandleProtocol (Handle, (EFI_GUID *) Guid, &Instance))) { \
          _ASSERT (Guid already installed on Handle);                                 \
        }                                                                             \
      }                                                                               \
    }                                                                                 \
  } while (FALSE)

#endif
