/** @file
  Platform check application for the Ruxel interface driver.

  OVMF built with the driver in its DXE firmware volume boots it as the
  removable-media boot file, after its own DXE dispatcher has run the
  driver. The application looks at what the dispatched driver left behind
  and reports it, one line per fact, on a debug console port of its own
  (OVMF's own debug log takes port 0x402):

    QOP boot <n> cmos-6f 0x<selector> cmos-7a 0x<CMOS 0x7A-0x7D, 0x7A lowest>
    QOP record-handles <count>
    QOP record <40 bytes in hex>
    QOP image-handles <count of images loaded from the driver's file>
    QOP image-fv <FV2 on the image's device: yes|no> <FV name GUID|none>
    QOP debug-mask <HandleProtocol status> <GetDebugMask status> 0x<mask>
    QOP done <n>

  The first boot then selects 9600 baud in CMOS 0x6F, sets the debug level
  bytes CMOS 0x7A to 0x7D to 0x80000040 and resets the machine; QEMU keeps
  CMOS across the reset, so the platform runs the driver again with those
  bytes. The second boot puts them all back to 0 and powers the machine
  off.

  Copyright (c) 2026, Quarn Firmware. All rights reserved.
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/

#include <PiDxe.h>
#include <Guid/DebugMask.h>
#include <Library/BaseMemoryLib.h>
#include <Library/IoLib.h>
#include <Library/PrintLib.h>
#include <Protocol/DevicePath.h>
#include <Protocol/FirmwareVolume2.h>
#include <Protocol/LoadedImage.h>
#include <Protocol/QuarnRuxelInterface.h>

//
// The report's port: a debug console device of its own.
//
#define QOP_REPORT_PORT  0x404

//
// CMOS index and data ports, and the baud selector byte.
//
#define CMOS_INDEX_PORT       0x70
#define CMOS_DATA_PORT        0x71
#define CMOS_BAUD_SELECTOR    0x6F
#define BAUD_SELECTOR_9600    0x06
#define BAUD_SELECTOR_115200  0x00
#define CMOS_LEVEL_FIRST      0x7A
#define CMOS_LEVEL_BYTES      4
#define SECOND_BOOT_LEVEL     0x80000040

//
// The driver's file in the firmware volume (FILE_GUID of its .inf).
//
#define QUARN_RUXEL_INTERFACE_FILE_GUID \
  { 0xC47A2A9C, 0xD5DF, 0x4CBC, { 0xBD, 0x07, 0xA8, 0x25, 0x57, 0xA4, 0xE0, 0x3E } }

#define REPORT_TEXT_SIZE  256

//
// A GUID in its registry form, 8-4-4-4-12 hex digits, and its terminator.
//
#define GUID_TEXT_SIZE  37

EFI_GUID  mDriverFileGuid = QUARN_RUXEL_INTERFACE_FILE_GUID;

STATIC EFI_BOOT_SERVICES  *mBootServices;

/**
  Format one report line and write it to the report port.

  @param[in]  Format  ASCII format.
  @param[in]  ...     Its arguments.
**/
STATIC
VOID
Report (
  IN CONST CHAR8  *Format,
  ...
  )
{
  CHAR8    Text[REPORT_TEXT_SIZE];
  CHAR8    *Char;
  VA_LIST  Marker;

  VA_START (Marker, Format);
  AsciiVSPrint (Text, sizeof (Text), Format, Marker);
  VA_END (Marker);
  for (Char = Text; *Char != '\0'; Char++) {
    IoWrite8 (QOP_REPORT_PORT, (UINT8)*Char);
  }
}

/**
  Read a CMOS byte.

  @param[in]  Index  The CMOS index.

  @return The byte.
**/
STATIC
UINT8
CmosRead (
  IN UINT8  Index
  )
{
  IoWrite8 (CMOS_INDEX_PORT, Index);
  return IoRead8 (CMOS_DATA_PORT);
}

/**
  Write a CMOS byte.

  @param[in]  Index  The CMOS index.
  @param[in]  Value  The byte.
**/
STATIC
VOID
CmosWrite (
  IN UINT8  Index,
  IN UINT8  Value
  )
{
  IoWrite8 (CMOS_INDEX_PORT, Index);
  IoWrite8 (CMOS_DATA_PORT, Value);
}

/**
  Read the debug level bytes CMOS 0x7A to 0x7D, 0x7A the least significant.

  @return The four bytes as one mask.
**/
STATIC
UINT32
CmosReadLevel (
  VOID
  )
{
  UINT32  Level;
  UINTN   Index;

  Level = 0;
  for (Index = 0; Index < CMOS_LEVEL_BYTES; Index++) {
    Level |= (UINT32)CmosRead ((UINT8)(CMOS_LEVEL_FIRST + Index)) << (8 * Index);
  }

  return Level;
}

/**
  Write the debug level bytes CMOS 0x7A to 0x7D, 0x7A the least significant.

  @param[in]  Level  The mask.
**/
STATIC
VOID
CmosWriteLevel (
  IN UINT32  Level
  )
{
  UINTN  Index;

  for (Index = 0; Index < CMOS_LEVEL_BYTES; Index++) {
    CmosWrite ((UINT8)(CMOS_LEVEL_FIRST + Index), (UINT8)(Level >> (8 * Index)));
  }
}

/**
  Report the handles that carry the interface record, and the record's 40
  bytes on each.
**/
STATIC
VOID
ReportRecords (
  VOID
  )
{
  EFI_STATUS  Status;
  UINTN       Count;
  EFI_HANDLE  *Handles;
  UINTN       Index;
  UINTN       Byte;
  UINT8       *Record;
  CHAR8       Hex[2 * sizeof (QUARN_RUXEL_INTERFACE_PROTOCOL) + 1];

  Count   = 0;
  Handles = NULL;
  Status  = mBootServices->LocateHandleBuffer (ByProtocol, &gQuarnRuxelInterfaceProtocolGuid, NULL, &Count, &Handles);
  if (EFI_ERROR (Status)) {
    Count = 0;
  }

  Report ("QOP record-handles %d\n", (INT32)Count);
  for (Index = 0; Index < Count; Index++) {
    Status = mBootServices->HandleProtocol (Handles[Index], &gQuarnRuxelInterfaceProtocolGuid, (VOID **)&Record);
    if (EFI_ERROR (Status)) {
      Report ("QOP record none %r\n", Status);
      continue;
    }

    for (Byte = 0; Byte < sizeof (QUARN_RUXEL_INTERFACE_PROTOCOL); Byte++) {
      AsciiSPrint (&Hex[2 * Byte], 3, "%02x", Record[Byte]);
    }

    Report ("QOP record %a\n", Hex);
  }

  if (Handles != NULL) {
    mBootServices->FreePool (Handles);
  }
}

/**
  Write a GUID in its registry form, upper-case hex digits.

  @param[in]   Guid  The GUID.
  @param[out]  Text  GUID_TEXT_SIZE characters for the text.
**/
STATIC
VOID
GuidToText (
  IN  CONST EFI_GUID  *Guid,
  OUT CHAR8           *Text
  )
{
  UINTN  Index;
  UINTN  At;

  At = AsciiSPrint (Text, GUID_TEXT_SIZE, "%08X-%04X-%04X-", Guid->Data1, Guid->Data2, Guid->Data3);
  for (Index = 0; Index < sizeof (Guid->Data4); Index++) {
    if (Index == 2) {
      Text[At++] = '-';
    }

    At += AsciiSPrint (&Text[At], GUID_TEXT_SIZE - At, "%02X", Guid->Data4[Index]);
  }
}

/**
  Find the name of the firmware volume that a device handle stands for:
  the FV node of its device path.

  @param[in]   Device  The handle.
  @param[out]  FvName  The volume's name GUID.

  @retval TRUE   The device path has a firmware volume node.
  @retval FALSE  It has none, or the handle has no device path.
**/
STATIC
BOOLEAN
FindFvName (
  IN  EFI_HANDLE  Device,
  OUT EFI_GUID    *FvName
  )
{
  EFI_DEVICE_PATH_PROTOCOL  *Node;
  UINT16                    Length;

  if (EFI_ERROR (mBootServices->HandleProtocol (Device, &gEfiDevicePathProtocolGuid, (VOID **)&Node))) {
    return FALSE;
  }

  for ( ; Node->Type != END_DEVICE_PATH_TYPE; Node = (EFI_DEVICE_PATH_PROTOCOL *)((UINT8 *)Node + Length)) {
    Length = (UINT16)(Node->Length[0] | (Node->Length[1] << 8));
    if (Length < sizeof (EFI_DEVICE_PATH_PROTOCOL)) {
      return FALSE;
    }

    if ((Node->Type == MEDIA_DEVICE_PATH) && (Node->SubType == MEDIA_PIWG_FW_VOL_DP) &&
        (Length >= sizeof (MEDIA_FW_VOL_DEVICE_PATH)))
    {
      CopyMem (FvName, &((MEDIA_FW_VOL_DEVICE_PATH *)Node)->FvName, sizeof (*FvName));
      return TRUE;
    }
  }

  return FALSE;
}

/**
  Tell whether a loaded image came from the driver's firmware file: its file
  path is one firmware-file node naming the driver's file GUID.

  @param[in]  Image  The loaded-image protocol.

  @retval TRUE   It did.
  @retval FALSE  It did not.
**/
STATIC
BOOLEAN
IsDriverImage (
  IN EFI_LOADED_IMAGE_PROTOCOL  *Image
  )
{
  MEDIA_FW_VOL_FILEPATH_DEVICE_PATH  *Node;

  Node = (MEDIA_FW_VOL_FILEPATH_DEVICE_PATH *)Image->FilePath;
  return (BOOLEAN)((Node != NULL) &&
                   (Node->Header.Type == MEDIA_DEVICE_PATH) &&
                   (Node->Header.SubType == MEDIA_PIWG_FW_FILE_DP) &&
                   CompareGuid (&Node->FvFileName, &mDriverFileGuid));
}

/**
  Report the images loaded from the driver's file, where the last of them
  came from, and the debug-mask protocol on its image handle.
**/
STATIC
VOID
ReportDriverImage (
  VOID
  )
{
  EFI_STATUS                 Status;
  UINTN                      Count;
  EFI_HANDLE                 *Handles;
  UINTN                      Index;
  UINTN                      Found;
  EFI_HANDLE                 DriverHandle;
  EFI_LOADED_IMAGE_PROTOCOL  *Image;
  EFI_LOADED_IMAGE_PROTOCOL  *DriverImage;
  VOID                       *Fv;
  EFI_GUID                   FvName;
  CHAR8                      FvText[GUID_TEXT_SIZE];
  EFI_DEBUG_MASK_PROTOCOL    *DebugMask;
  EFI_STATUS                 MaskStatus;
  UINTN                      Mask;

  Count   = 0;
  Handles = NULL;
  Status  = mBootServices->LocateHandleBuffer (ByProtocol, &gEfiLoadedImageProtocolGuid, NULL, &Count, &Handles);
  if (EFI_ERROR (Status)) {
    Count = 0;
  }

  Found        = 0;
  DriverHandle = NULL;
  DriverImage  = NULL;
  for (Index = 0; Index < Count; Index++) {
    Status = mBootServices->HandleProtocol (Handles[Index], &gEfiLoadedImageProtocolGuid, (VOID **)&Image);
    if (!EFI_ERROR (Status) && IsDriverImage (Image)) {
      Found++;
      DriverHandle = Handles[Index];
      DriverImage  = Image;
    }
  }

  if (Handles != NULL) {
    mBootServices->FreePool (Handles);
  }

  Report ("QOP image-handles %d\n", (INT32)Found);
  if (DriverImage == NULL) {
    return;
  }

  Status = mBootServices->HandleProtocol (DriverImage->DeviceHandle, &gEfiFirmwareVolume2ProtocolGuid, &Fv);
  if (FindFvName (DriverImage->DeviceHandle, &FvName)) {
    GuidToText (&FvName, FvText);
    Report ("QOP image-fv %a %a\n", EFI_ERROR (Status) ? "no" : "yes", FvText);
  } else {
    Report ("QOP image-fv %a none\n", EFI_ERROR (Status) ? "no" : "yes");
  }

  Mask       = 0;
  MaskStatus = EFI_NOT_FOUND;
  Status     = mBootServices->HandleProtocol (DriverHandle, &gEfiDebugMaskProtocolGuid, (VOID **)&DebugMask);
  if (!EFI_ERROR (Status)) {
    MaskStatus = DebugMask->GetDebugMask (DebugMask, &Mask);
  }

  Report ("QOP debug-mask %r %r 0x%08x\n", Status, MaskStatus, (UINT32)Mask);
}

/**
  The application's entry: report, then reset into the second boot or
  power off after it.

  @param[in]  ImageHandle  The application's image handle.
  @param[in]  SystemTable  The system table.

  @return Does not return while the reset works; EFI_DEVICE_ERROR if it
          does.
**/
EFI_STATUS
EFIAPI
QuarnOvmfPlatformAppEntry (
  IN EFI_HANDLE        ImageHandle,
  IN EFI_SYSTEM_TABLE  *SystemTable
  )
{
  UINT8  Selector;
  INT32  Boot;

  //
  // Everything the application reads belongs to the driver, not to itself.
  //
  (VOID)ImageHandle;
  mBootServices = SystemTable->BootServices;
  Selector      = CmosRead (CMOS_BAUD_SELECTOR);
  Boot          = (Selector == BAUD_SELECTOR_9600) ? 2 : 1;
  Report ("QOP boot %d cmos-6f 0x%02x cmos-7a 0x%08x\n", Boot, Selector, CmosReadLevel ());
  ReportRecords ();
  ReportDriverImage ();
  Report ("QOP done %d\n", Boot);

  if (Boot == 1) {
    CmosWrite (CMOS_BAUD_SELECTOR, BAUD_SELECTOR_9600);
    CmosWriteLevel (SECOND_BOOT_LEVEL);
    SystemTable->RuntimeServices->ResetSystem (EfiResetCold, EFI_SUCCESS, 0, NULL);
  } else {
    CmosWrite (CMOS_BAUD_SELECTOR, BAUD_SELECTOR_115200);
    CmosWriteLevel (0);
    SystemTable->RuntimeServices->ResetSystem (EfiResetShutdown, EFI_SUCCESS, 0, NULL);
  }

  return EFI_DEVICE_ERROR;
}
