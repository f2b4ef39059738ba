/** @file
  The simple text output protocol, as far as the test application writes
  text through the firmware console with it.

  Copyright (c) 2026, Quarn Firmware. All rights reserved.
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/

#ifndef __SIMPLE_TEXT_OUT_PROTOCOL_H__
#define __SIMPLE_TEXT_OUT_PROTOCOL_H__

#include <Uefi.h>

typedef
EFI_STATUS
(EFIAPI *EFI_TEXT_RESET)(
  IN EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL  *This,
  IN BOOLEAN                          ExtendedVerification
  );

typedef
EFI_STATUS
(EFIAPI *EFI_TEXT_STRING)(
  IN EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL  *This,
  IN CHAR16                           *String
  );

///
/// Only the first two members are called here; the record is never
/// allocated by the application, so the members after them are not needed.
///
struct _EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL {
  EFI_TEXT_RESET     Reset;
  EFI_TEXT_STRING    OutputString;
};

#endif
