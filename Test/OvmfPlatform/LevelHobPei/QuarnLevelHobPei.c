/** @file
  Test PEIM that leaves the debug level GUID HOB for the DXE phase.

  A platform's PEI code hands a DXE driver its debug print level mask in a
  GUID-extension HOB named gEfiGenericVariableGuid whose data bytes 0 to 3
  hold the mask, little endian. This PEIM builds that HOB with HobLib as
  its build settings say:

    PcdLevelHobDataSize  4     the HOB carries PcdLevelHobMask
                         0     the HOB carries no data: its header and name
                               alone, 24 bytes, too short for a mask
                         0xFF  no HOB at all

  and logs what it built on the platform's debug console, one line:

    QuarnLevelHobPei: level HOB <GUID>, 32 bytes, mask 0x<mask>
    QuarnLevelHobPei: level HOB <GUID>, 24 bytes, no data
    QuarnLevelHobPei: no level HOB

  so a boot can tell that the PEIM ran and what the DXE phase was given.
  Any other data size fails the build.

  Copyright (c) 2026, Quarn Firmware. All rights reserved.
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/

#include <PiPei.h>
#include <Guid/DebugMask.h>
#include <Library/DebugLib.h>
#include <Library/HobLib.h>
#include <Library/PcdLib.h>

//
// The data sizes PcdLevelHobDataSize takes.
//
#define LEVEL_HOB_DATA_MASK  4
#define LEVEL_HOB_DATA_NONE  0
#define LEVEL_HOB_ABSENT     0xFF

#define LEVEL_HOB_DATA_SIZE_VALID(Size) \
  (((Size) == LEVEL_HOB_DATA_MASK) || ((Size) == LEVEL_HOB_DATA_NONE) || ((Size) == LEVEL_HOB_ABSENT))
#define LEVEL_HOB_DATA_SIZE_RANGE \
  "gQuarnRuxelTestPkgTokenSpaceGuid.PcdLevelHobDataSize must be 4 (the mask), 0 (a HOB without data) or 0xFF (no HOB)"

//
// The name the DXE phase looks the level HOB up by.
//
STATIC CONST EFI_GUID  *mHobName = &gEfiGenericVariableGuid;

STATIC_ASSERT (LEVEL_HOB_DATA_SIZE_VALID (FixedPcdGet8 (PcdLevelHobDataSize)), LEVEL_HOB_DATA_SIZE_RANGE);

/**
  The length of a GUID HOB, from its data.

  @param[in]  Data  The GUID HOB's data, as HobLib returned it.

  @return The HOB's HobLength.
**/
STATIC
INT32
HobLength (
  IN VOID  *Data
  )
{
  return ((EFI_HOB_GENERIC_HEADER *)((UINT8 *)Data - sizeof (EFI_HOB_GUID_TYPE)))->HobLength;
}

/**
  Build the level HOB the build settings describe, and log it.

  @param[in]  FileHandle   The PEIM's firmware file.
  @param[in]  PeiServices  The PEI services table.

  @retval EFI_SUCCESS           The HOB was built, or none was asked for.
  @retval EFI_OUT_OF_RESOURCES  The HOB list had no room for it.
**/
EFI_STATUS
EFIAPI
QuarnLevelHobPeiEntry (
  IN EFI_PEI_FILE_HANDLE     FileHandle,
  IN CONST EFI_PEI_SERVICES  **PeiServices
  )
{
  UINT32  Mask;
  UINT8   DataSize;
  VOID    *Data;
  INT32   Length;

  Mask     = FixedPcdGet32 (PcdLevelHobMask);
  DataSize = FixedPcdGet8 (PcdLevelHobDataSize);
  if (DataSize == LEVEL_HOB_ABSENT) {
    DEBUG ((DEBUG_INFO, "QuarnLevelHobPei: no level HOB\n"));
    return EFI_SUCCESS;
  }

  //
  // HobLib copies the data and rounds the HOB up to a multiple of 8 bytes:
  // 4 data bytes give a 32-byte HOB, none a 24-byte one.
  //
  Data = BuildGuidDataHob (mHobName, &Mask, DataSize);
  if (Data == NULL) {
    DEBUG ((DEBUG_ERROR, "QuarnLevelHobPei: no room for the level HOB\n"));
    return EFI_OUT_OF_RESOURCES;
  }

  Length = HobLength (Data);
  if (DataSize == LEVEL_HOB_DATA_MASK) {
    DEBUG ((DEBUG_INFO, "QuarnLevelHobPei: level HOB %g, %d bytes, mask 0x%08x\n", mHobName, Length, Mask));
  } else {
    DEBUG ((DEBUG_INFO, "QuarnLevelHobPei: level HOB %g, %d bytes, no data\n", mHobName, Length));
  }

  return EFI_SUCCESS;
}
