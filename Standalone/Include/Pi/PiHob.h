/** @file
  The hand-off block (HOB) headers of the Platform Initialization standard
  that DXE code reads: the generic header, the GUID-extension HOB and the
  end-of-list marker.

  Copyright (c) 2026, Quarn Firmware. All rights reserved.
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/

#ifndef __PI_HOB_H__
#define __PI_HOB_H__

#include <Uefi/UefiBaseType.h>

#define EFI_HOB_TYPE_GUID_EXTENSION    0x0004
#define EFI_HOB_TYPE_END_OF_HOB_LIST   0xFFFF

///
/// Every HOB starts with this header. HobLength counts the bytes from the
/// start of this HOB to the start of the next one.
///
typedef struct {
  UINT16    HobType;
  UINT16    HobLength;
  UINT32    Reserved;
} EFI_HOB_GENERIC_HEADER;

///
/// A GUID-extension HOB: the header, the Name that identifies the data, and
/// then the data itself.
///
typedef struct {
  EFI_HOB_GENERIC_HEADER    Header;
  EFI_GUID                  Name;
} EFI_HOB_GUID_TYPE;

STATIC_ASSERT (sizeof (EFI_HOB_GENERIC_HEADER) == 8, "generic HOB header");
STATIC_ASSERT (sizeof (EFI_HOB_GUID_TYPE) == 24, "GUID HOB header");

#endif
