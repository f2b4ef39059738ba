/** @file
  The smallest boot-service driver: it returns at once. The packaging tests
  wrap it in a firmware file and a firmware volume so an independent parser
  can check them without waiting for the real driver.

  Copyright (c) 2026, Quarn Firmware. All rights reserved.
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/

#include <Uefi.h>

/**
  Image entry point.

  @param[in] ImageHandle  The image handle of this driver.
  @param[in] SystemTable  The system table.

  @retval EFI_SUCCESS     Always.
**/
EFI_STATUS
EFIAPI
_ModuleEntryPoint (
  IN EFI_HANDLE        ImageHandle,
  IN EFI_SYSTEM_TABLE  *SystemTable
  )
{
  (VOID)ImageHandle;
  (VOID)SystemTable;
  return EFI_SUCCESS;
}
