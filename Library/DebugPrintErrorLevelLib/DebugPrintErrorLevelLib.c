/** @file
  The error-level mask that filters this image's DEBUG messages, and the
  debug-mask protocol through which other software reads or replaces it.

  The mask is settled once: from the build-time default
  (PcdDebugPrintErrorLevel) when that is not zero; else, for a system table
  without a configuration table, from the build-time override
  (PcdDebugLevelOverride) when its bit 63 is set, and for a system table
  with one, from the level GUID HOB (gEfiGenericVariableGuid) of the HOB
  list; and, if it is still zero then, from CMOS bytes 0x7A to 0x7D. CMOS is
  read only at TPL_CALLBACK or below; a lookup asked for at a higher TPL is
  retried on a later call.

  The constructor runs before UefiBootServicesTableLib's and reaches the
  firmware only through the system table it is given, so this instance
  lists no library class that has a constructor.

  Copyright (c) 2026, Quarn Firmware. All rights reserved.
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/

#include <PiDxe.h>
#include <Guid/DebugMask.h>
#include <Guid/HobList.h>
#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/DebugPrintErrorLevelLib.h>
#include <Library/IoLib.h>
#include <Library/PcdLib.h>

#include "DebugPrintErrorLevelLibInternal.h"

//
// PC/AT CMOS: an offset written to the index port selects the byte that
// the data port then reads. Bit 7 of the index port masks NMI; it is left
// clear.
//
#define CMOS_INDEX_PORT  0x70
#define CMOS_DATA_PORT   0x71

//
// The mask in CMOS: four bytes, least significant first.
//
#define DEBUG_LEVEL_CMOS_OFFSET  0x7A

//
// Bit 63 of the override marks its low 32 bits as a mask to use.
//
#define DEBUG_LEVEL_OVERRIDE_VALID  BIT63

//
// The level HOB's mask is the little-endian UINT32 in data bytes 0 to 3:
// a level HOB holds one only when it is at least as long as the
// GUID-extension header and those four bytes.
//
#define LEVEL_HOB_MINIMUM_LENGTH  (sizeof (EFI_HOB_GUID_TYPE) + sizeof (UINT32))

///
/// The error-level mask of this image's DEBUG messages.
///
UINT32  mDebugPrintErrorLevel = 0;

///
/// TRUE once the lookup is finished: the mask came from the build, the
/// override or the level HOB, or CMOS was consulted.
///
BOOLEAN  mLevelSettled = FALSE;

///
/// The system table the constructor was given; NULL until it runs. Its boot
/// services tell the TPL for the CMOS step of the lookup.
///
EFI_SYSTEM_TABLE  *mLevelSystemTable = NULL;

///
/// The debug-mask protocol installed on the image handle.
///
EFI_DEBUG_MASK_PROTOCOL  mDebugMaskProtocol = {
  EFI_DEBUG_MASK_REVISION,
  GetDebugMask,
  SetDebugMask
};

/**
  Walk the HOB list for the level HOB and take the mask from it.

  A HOB whose length is shorter than the generic header cannot lead to the
  next HOB; the walk stops there as it does at the end of the list. A level
  HOB too short to hold the mask carries none and is passed over like any
  other HOB, so nothing is read past the HobLength of the HOB at hand. A
  HobLength that is not a multiple of 8 leaves the next HOB unaligned, so
  the fields are read wherever they sit.

  HobList must be a list whose chain of HobLength reaches an end HOB, or a
  HOB shorter than the generic header, inside the memory the list occupies:
  the walk has no other bound. The HOB producer of the earlier boot phase
  builds the list that way.

  @param[in]  HobList  The first HOB of the list.
**/
STATIC
VOID
LevelFromHobList (
  IN CONST VOID  *HobList
  )
{
  CONST UINT8  *Hob;
  UINT16       HobType;
  UINT16       HobLength;

  for (Hob = HobList; ; Hob += HobLength) {
    HobType = ReadUnaligned16 ((CONST UINT16 *)(Hob + OFFSET_OF (EFI_HOB_GENERIC_HEADER, HobType)));
    if (HobType == EFI_HOB_TYPE_END_OF_HOB_LIST) {
      return;
    }

    HobLength = ReadUnaligned16 ((CONST UINT16 *)(Hob + OFFSET_OF (EFI_HOB_GENERIC_HEADER, HobLength)));
    if (HobLength < sizeof (EFI_HOB_GENERIC_HEADER)) {
      return;
    }

    if ((HobType == EFI_HOB_TYPE_GUID_EXTENSION) &&
        (HobLength >= LEVEL_HOB_MINIMUM_LENGTH) &&
        CompareGuid ((CONST EFI_GUID *)(Hob + OFFSET_OF (EFI_HOB_GUID_TYPE, Name)), &gEfiGenericVariableGuid))
    {
      mDebugPrintErrorLevel = ReadUnaligned32 ((CONST UINT32 *)(Hob + sizeof (EFI_HOB_GUID_TYPE)));
      mLevelSettled         = TRUE;
      return;
    }
  }
}

/**
  Find the HOB list in the configuration table and take the mask from its
  level HOB. The first entry for the HOB list is the one used.

  @param[in]  SystemTable  A system table with a configuration table.
**/
STATIC
VOID
LevelFromConfigurationTable (
  IN CONST EFI_SYSTEM_TABLE  *SystemTable
  )
{
  UINTN  Index;

  for (Index = 0; Index < SystemTable->NumberOfTableEntries; Index++) {
    if (CompareGuid (&SystemTable->ConfigurationTable[Index].VendorGuid, &gEfiHobListGuid)) {
      if (SystemTable->ConfigurationTable[Index].VendorTable != NULL) {
        LevelFromHobList (SystemTable->ConfigurationTable[Index].VendorTable);
      }

      return;
    }
  }
}

/**
  Read the mask from CMOS bytes 0x7A to 0x7D.

  @return The mask, least significant byte from 0x7A.
**/
STATIC
UINT32
LevelFromCmos (
  VOID
  )
{
  UINT32  Level;
  UINTN   Index;

  Level = 0;
  for (Index = 0; Index < sizeof (UINT32); Index++) {
    IoWrite8 (CMOS_INDEX_PORT, (UINT8)(DEBUG_LEVEL_CMOS_OFFSET + Index));
    Level |= ((UINT32)IoRead8 (CMOS_DATA_PORT)) << (8 * Index);
  }

  return Level;
}

/**
  Set the mask from the build-time default, the override or the level HOB,
  install the debug-mask protocol on the image handle, and settle the mask.

  Runs before gBS is set: the boot services come from SystemTable.

  SystemTable must be the system table the firmware passes to an image
  entry: not NULL, with boot services, and with NumberOfTableEntries
  entries in its configuration table, where every HOB list it names is a
  list whose chain of HobLength reaches an end HOB.

  @param[in]  ImageHandle  This image's handle.
  @param[in]  SystemTable  The system table.

  @return The status of installing the debug-mask protocol.
**/
EFI_STATUS
EFIAPI
DebugLevelConstructor (
  IN EFI_HANDLE        ImageHandle,
  IN EFI_SYSTEM_TABLE  *SystemTable
  )
{
  EFI_BOOT_SERVICES        *BootServices;
  EFI_DEBUG_MASK_PROTOCOL  *Interface;
  EFI_STATUS               Status;

  mDebugPrintErrorLevel = PcdGet32 (PcdDebugPrintErrorLevel);
  if (mDebugPrintErrorLevel != 0) {
    mLevelSettled = TRUE;
  } else if ((SystemTable == NULL) || (SystemTable->NumberOfTableEntries == 0)) {
    //
    // A library reads the module's build-time value through PcdGet: the
    // FixedPcdGet form would give the package's default in every module.
    // No global mDebugLevelOverride: its initializer could only be that package default, and a fixed PCD is const.
    //
    if ((PcdGet64 (PcdDebugLevelOverride) & DEBUG_LEVEL_OVERRIDE_VALID) != 0) {
      mDebugPrintErrorLevel = (UINT32)PcdGet64 (PcdDebugLevelOverride);
      mLevelSettled         = TRUE;
    }
  } else {
    LevelFromConfigurationTable (SystemTable);
  }

  mLevelSystemTable = SystemTable;

  BootServices = SystemTable->BootServices;
  Interface    = &mDebugMaskProtocol;

  Status = BootServices->InstallMultipleProtocolInterfaces (&ImageHandle, &gEfiDebugMaskProtocolGuid, Interface, NULL);

  //
  // Finish the lookup now when the TPL allows it, whether or not the
  // install worked: this image's own messages need the mask either way.
  //
  GetDebugPrintErrorLevel ();

  return Status;
}

/**
  Remove the debug-mask protocol from the image handle.

  @param[in]  ImageHandle  This image's handle.
  @param[in]  SystemTable  The system table.

  @return The status of the uninstall.
**/
EFI_STATUS
EFIAPI
DebugLevelDestructor (
  IN EFI_HANDLE        ImageHandle,
  IN EFI_SYSTEM_TABLE  *SystemTable
  )
{
  EFI_BOOT_SERVICES        *BootServices;
  EFI_DEBUG_MASK_PROTOCOL  *Interface;

  BootServices = SystemTable->BootServices;
  Interface    = &mDebugMaskProtocol;
  return BootServices->UninstallMultipleProtocolInterfaces (ImageHandle, &gEfiDebugMaskProtocolGuid, Interface, NULL);
}

/**
  Return the error-level mask for this image's DEBUG messages, finishing
  the lookup first when it is still open and the TPL is TPL_CALLBACK or
  below.

  @return The mask.
**/
UINT32
EFIAPI
GetDebugPrintErrorLevel (
  VOID
  )
{
  EFI_TPL  CurrentTpl;

  if (mLevelSystemTable == NULL) {
    return PcdGet32 (PcdDebugPrintErrorLevel);
  }

  if (!mLevelSettled) {
    //
    // Raising to TPL_HIGH_LEVEL and restoring at once is the one way boot
    // services tell the current TPL.
    //
    CurrentTpl = mLevelSystemTable->BootServices->RaiseTPL (TPL_HIGH_LEVEL);
    mLevelSystemTable->BootServices->RestoreTPL (CurrentTpl);
    if (CurrentTpl <= TPL_CALLBACK) {
      mLevelSettled = TRUE;
      if (mDebugPrintErrorLevel == 0) {
        mDebugPrintErrorLevel = LevelFromCmos ();
      }
    }
  }

  return mDebugPrintErrorLevel;
}

/**
  Replace the mask. Whether the lookup is finished does not change: a mask
  of 0 set before it finishes is replaced by the CMOS value then, and any
  other stays.

  @param[in]  ErrorLevel  The new mask.

  @retval TRUE  Always.
**/
BOOLEAN
EFIAPI
SetDebugPrintErrorLevel (
  IN UINT32  ErrorLevel
  )
{
  mDebugPrintErrorLevel = ErrorLevel;
  return TRUE;
}

/**
  Return the current mask. Does not start the lookup.

  @param[in]      This              Not examined.
  @param[in, out] CurrentDebugMask  Receives the mask, zero-extended.

  @retval EFI_SUCCESS            The mask is stored.
  @retval EFI_INVALID_PARAMETER  CurrentDebugMask is NULL.
**/
EFI_STATUS
EFIAPI
GetDebugMask (
  IN     EFI_DEBUG_MASK_PROTOCOL  *This,
  IN OUT UINTN                    *CurrentDebugMask
  )
{
  if (CurrentDebugMask == NULL) {
    return EFI_INVALID_PARAMETER;
  }

  *CurrentDebugMask = mDebugPrintErrorLevel;
  return EFI_SUCCESS;
}

/**
  Replace the mask with the low 32 bits of NewDebugMask. Whether the lookup
  is finished does not change.

  @param[in]  This          Not examined.
  @param[in]  NewDebugMask  The new mask.

  @retval EFI_SUCCESS  Always.
**/
EFI_STATUS
EFIAPI
SetDebugMask (
  IN EFI_DEBUG_MASK_PROTOCOL  *This,
  IN UINTN                    NewDebugMask
  )
{
  SetDebugPrintErrorLevel ((UINT32)NewDebugMask);
  return EFI_SUCCESS;
}
