/** @file
  The memory attribute protocol, which a firmware that manages the
  protection of memory pages installs (UEFI 2.10). The test application
  reads the attributes of the driver image's pages with it (EFI_MEMORY_RP,
  EFI_MEMORY_XP and EFI_MEMORY_RO of Uefi/UefiSpec.h). MdePkg of the
  release the application is built on does not declare it yet.

  Copyright (c) 2026, Quarn Firmware. All rights reserved.
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/

#ifndef __MEMORY_ATTRIBUTE_PROTOCOL_H__
#define __MEMORY_ATTRIBUTE_PROTOCOL_H__

#include <Uefi.h>

#define EFI_MEMORY_ATTRIBUTE_PROTOCOL_GUID \
  { 0xF4560CF6, 0x40EC, 0x4B4A, { 0xA1, 0x92, 0xBF, 0x1D, 0x57, 0xD0, 0xB1, 0x89 } }

typedef struct _EFI_MEMORY_ATTRIBUTE_PROTOCOL EFI_MEMORY_ATTRIBUTE_PROTOCOL;

/**
  Read the protection attributes of a page-aligned range; they must be the
  same over the whole range.

  @retval EFI_SUCCESS            Attributes holds them.
  @retval EFI_NO_MAPPING         They differ within the range, or it is not
                                 mapped.
  @retval EFI_INVALID_PARAMETER  The range is not page-aligned or empty.
**/
typedef
EFI_STATUS
(EFIAPI *EFI_GET_MEMORY_ATTRIBUTES)(
  IN  EFI_MEMORY_ATTRIBUTE_PROTOCOL  *This,
  IN  EFI_PHYSICAL_ADDRESS           BaseAddress,
  IN  UINT64                         Length,
  OUT UINT64                         *Attributes
  );

typedef
EFI_STATUS
(EFIAPI *EFI_CHANGE_MEMORY_ATTRIBUTES)(
  IN  EFI_MEMORY_ATTRIBUTE_PROTOCOL  *This,
  IN  EFI_PHYSICAL_ADDRESS           BaseAddress,
  IN  UINT64                         Length,
  IN  UINT64                         Attributes
  );

///
/// The protocol record, in the member order the UEFI specification gives.
/// The application only reads attributes.
///
struct _EFI_MEMORY_ATTRIBUTE_PROTOCOL {
  EFI_GET_MEMORY_ATTRIBUTES       GetMemoryAttributes;
  EFI_CHANGE_MEMORY_ATTRIBUTES    SetMemoryAttributes;
  EFI_CHANGE_MEMORY_ATTRIBUTES    ClearMemoryAttributes;
};

extern EFI_GUID  gEfiMemoryAttributeProtocolGuid;

#endif
