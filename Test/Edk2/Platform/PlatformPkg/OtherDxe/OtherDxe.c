/** @file
  The platform's other DXE driver: it reports the platform's build-time
  values and the host bridge's vendor ID through the platform's console.

  Copyright (c) 2026, Quarn Firmware. All rights reserved.
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/

#include <Uefi.h>
#include <Library/DebugLib.h>
#include <Library/PcdLib.h>
#include <Library/PciLib.h>

/**
  Report the platform's values and the host bridge's vendor ID.

  @param[in]  ImageHandle  This image's handle.
  @param[in]  SystemTable  The system table.

  @retval EFI_SUCCESS  Always.
**/
EFI_STATUS
EFIAPI
OtherDxeEntry (
  IN EFI_HANDLE        ImageHandle,
  IN EFI_SYSTEM_TABLE  *SystemTable
  )
{
  DEBUG ((
    DEBUG_INFO,
    "OtherDxe: mask %x level %x serial %lx host bridge %x\n",
    PcdGet8 (PcdDebugPropertyMask),
    PcdGet32 (PcdDebugPrintErrorLevel),
    PcdGet64 (PcdSerialRegisterBase),
    PciRead16 (PCI_LIB_ADDRESS (0, 0, 0, 0))
    ));
  return EFI_SUCCESS;
}
