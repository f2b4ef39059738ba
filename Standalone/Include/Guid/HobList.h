/** @file
  The configuration-table GUID under which DXE firmware publishes the start
  of the HOB list.

  Copyright (c) 2026, Quarn Firmware. All rights reserved.
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/

#ifndef __HOB_LIST_GUID_H__
#define __HOB_LIST_GUID_H__

#define HOB_LIST_GUID \
  { 0x7739F24C, 0x93D7, 0x11D4, { 0x9A, 0x3A, 0x00, 0x90, 0x27, 0x3F, 0xC1, 0x4D } }

extern EFI_GUID  gEfiHobListGuid;

#endif
