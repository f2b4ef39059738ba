/** @file
  Device path nodes, as far as the test application reads them: the
  generic node header, and the firmware file node with which the DXE
  dispatcher names a file of a firmware volume in the file path of an
  image it loads.

  Copyright (c) 2026, Quarn Firmware. All rights reserved.
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/

#ifndef __DEVICE_PATH_PROTOCOL_H__
#define __DEVICE_PATH_PROTOCOL_H__

#include <Uefi.h>

///
/// Every node starts with its type, subtype and length in bytes (the
/// length is little-endian and unaligned).
///
struct _EFI_DEVICE_PATH_PROTOCOL {
  UINT8    Type;
  UINT8    SubType;
  UINT8    Length[2];
};

#define MEDIA_DEVICE_PATH          0x04
#define MEDIA_PIWG_FW_FILE_DP      0x06

///
/// A file of a firmware volume, named by its file GUID.
///
typedef struct {
  EFI_DEVICE_PATH_PROTOCOL    Header;
  EFI_GUID                    FvFileName;
} MEDIA_FW_VOL_FILEPATH_DEVICE_PATH;

STATIC_ASSERT (sizeof (MEDIA_FW_VOL_FILEPATH_DEVICE_PATH) == 20, "firmware file node");

#endif
