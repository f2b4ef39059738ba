/** @file
  The firmware volume protocol, which the DXE core installs on the handle
  of every firmware volume whose files it can read. The test application
  only checks that a volume it handed over got it, so only the GUID is
  declared.

  Copyright (c) 2026, Quarn Firmware. All rights reserved.
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/

#ifndef __FIRMWARE_VOLUME2_PROTOCOL_H__
#define __FIRMWARE_VOLUME2_PROTOCOL_H__

#include <Uefi.h>

#define EFI_FIRMWARE_VOLUME2_PROTOCOL_GUID \
  { 0x220E73B6, 0x6BDB, 0x4413, { 0x84, 0x05, 0xB9, 0x74, 0xB1, 0x08, 0x61, 0x9A } }

extern EFI_GUID  gEfiFirmwareVolume2ProtocolGuid;

#endif
