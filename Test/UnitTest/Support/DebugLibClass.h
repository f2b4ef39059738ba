// The DebugLib class functions of a host image, and what code compiled with
// EDK II's ASSERT_EFI_ERROR does with them: what the debug-reporting suites
// call, whichever DebugLib instance the image links.
//
// Copyright (c) 2026, Quarn Firmware. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#pragma once

#include "DriverHarness.h"

extern "C" {
#include <Uefi.h>
}

namespace quarn::test {

// The image's DebugLib class functions, looked up once.
struct DebugLibClass {
  explicit DebugLibClass(const DriverHarness& harness);

  VOID(EFIAPI* Print)(UINTN ErrorLevel, CONST CHAR8* Format, ...);
  VOID(EFIAPI* VPrint)(UINTN ErrorLevel, CONST CHAR8* Format, VA_LIST VaListMarker);
  VOID(EFIAPI* BPrint)(UINTN ErrorLevel, CONST CHAR8* Format, BASE_LIST BaseListMarker);
  VOID(EFIAPI* Assert)(CONST CHAR8* FileName, UINTN LineNumber, CONST CHAR8* Description);
  VOID*(EFIAPI* ClearMemory)(VOID* Buffer, UINTN Length);
  BOOLEAN(EFIAPI* AssertEnabled)(VOID);
  BOOLEAN(EFIAPI* PrintEnabled)(VOID);
  BOOLEAN(EFIAPI* CodeEnabled)(VOID);
  BOOLEAN(EFIAPI* ClearMemoryEnabled)(VOID);
  BOOLEAN(EFIAPI* PrintLevelEnabled)(CONST UINTN ErrorLevel);
};

// The error level of error-status reports.
inline constexpr UINTN kErrorLevel = 0x80000000;

// What image code compiled with ASSERT_EFI_ERROR (Status) at File(Line)
// does, with the image's routines, test by test in the macro's order.
void AssertEfiError(const DebugLibClass& api, EFI_STATUS status, const char* file, UINTN line);

// DebugVPrint with the arguments that follow `format`, in a VA_LIST.
VOID EFIAPI PrintThroughVaList(const DebugLibClass* api, UINTN level, const CHAR8* format, ...);

}  // namespace quarn::test
