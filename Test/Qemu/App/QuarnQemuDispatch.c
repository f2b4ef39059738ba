/** @file
  The driver's firmware volume and the DXE dispatcher: the application
  hands the one-file volume from its boot volume to the DXE core, which
  makes it a firmware volume of its own, and runs the dispatcher, which
  finds the driver file in it, evaluates its dependency expression and
  loads and starts the driver as it does with the platform's own drivers.

  Copyright (c) 2026, Quarn Firmware. All rights reserved.
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/

#include "QuarnQemuTestApp.h"
#include <Library/BaseMemoryLib.h>
#include <Guid/DxeServices.h>
#include <Protocol/DevicePath.h>
#include <Protocol/FirmwareVolume2.h>
#include <Protocol/LoadedImage.h>

#define PAGE_SIZE  0x1000

/**
  Find the DXE services table in the system table's configuration table.

  @param[in, out] Case  The running case.

  @return The table, or NULL (reported as a failure).
**/
STATIC
EFI_DXE_SERVICES *
FindDxeServices (
  IN OUT TEST_CASE  *Case
  )
{
  EFI_CONFIGURATION_TABLE  *Entry;
  EFI_DXE_SERVICES         *DxeServices;
  UINTN                    Index;

  DxeServices = NULL;
  for (Index = 0; Index < mAppSystemTable->NumberOfTableEntries; Index++) {
    Entry = &mAppSystemTable->ConfigurationTable[Index];
    if (CompareGuid (&Entry->VendorGuid, &gEfiDxeServicesTableGuid)) {
      DxeServices = Entry->VendorTable;
      break;
    }
  }

  if (!ReportCheck (Case, DxeServices != NULL, "the configuration table holds the DXE services table")) {
    return NULL;
  }

  ReportInfo (Case, "DXE services table: 0x%p, revision 0x%x", DxeServices, DxeServices->Hdr.Revision);
  if (!ReportCheck (
         Case,
         DxeServices->Hdr.Signature == DXE_SERVICES_SIGNATURE,
         "the DXE services table carries the signature DXE_SERV (0x%lx)",
         DxeServices->Hdr.Signature
         ))
  {
    return NULL;
  }

  return DxeServices;
}

/**
  Read the driver's firmware volume from the boot volume into page memory.

  The DXE core reads the files of a volume handed to it in place, for as
  long as boot services last, so the pages are never freed. Page memory
  also gives the volume's start the alignment its header asks for.

  @param[in, out] Case    The running case.
  @param[out]     Volume  The volume in page memory.
  @param[out]     Size    Its size in bytes.

  @retval TRUE   The volume is in page memory.
  @retval FALSE  Reading or allocating failed; reported.
**/
STATIC
BOOLEAN
CopyVolumeToPages (
  IN OUT TEST_CASE  *Case,
  OUT    VOID       **Volume,
  OUT    UINTN      *Size
  )
{
  EFI_STATUS            Status;
  VOID                  *File;
  UINTN                 Pages;
  EFI_PHYSICAL_ADDRESS  Address;

  Status = ReadBootVolumeFile (L"\\" QRX_FV_FILE_NAME, &File, Size);
  if (!ReportCheck (Case, !EFI_ERROR (Status), "\\" QRX_FV_FILE_NAME " read from the boot volume (%r)", Status)) {
    return FALSE;
  }

  Pages  = (*Size + PAGE_SIZE - 1) / PAGE_SIZE;
  Status = mAppBootServices->AllocatePages (AllocateAnyPages, EfiBootServicesData, Pages, &Address);
  if (ReportCheck (Case, !EFI_ERROR (Status), "AllocatePages for %ld pages of boot-services data (%r)", Pages, Status)) {
    *Volume = (VOID *)(UINTN)Address;
    CopyMem (*Volume, File, *Size);
    ReportInfo (Case, "volume: %ld bytes at 0x%p", *Size, *Volume);
  }

  mAppBootServices->FreePool (File);
  return (BOOLEAN)!EFI_ERROR (Status);
}

/**
  Hand the driver's firmware volume from the boot volume to the DXE core
  and run the DXE dispatcher, reporting both statuses.

  @param[in, out] Case      The running case.
  @param[out]     FvHandle  The handle the DXE core made for the volume.

  @retval TRUE   ProcessFirmwareVolume and Dispatch both succeeded.
  @retval FALSE  A step failed; reported.
**/
BOOLEAN
DispatchDriverVolume (
  IN OUT TEST_CASE   *Case,
  OUT    EFI_HANDLE  *FvHandle
  )
{
  EFI_STATUS        Status;
  EFI_DXE_SERVICES  *DxeServices;
  VOID              *Volume;
  UINTN             Size;
  VOID              *FirmwareVolume;

  *FvHandle   = NULL;
  DxeServices = FindDxeServices (Case);
  if ((DxeServices == NULL) || !CopyVolumeToPages (Case, &Volume, &Size)) {
    return FALSE;
  }

  Status = DxeServices->ProcessFirmwareVolume (Volume, Size, FvHandle);
  ReportInfo (Case, "ProcessFirmwareVolume status: %r (0x%lx), volume handle 0x%p", Status, Status, *FvHandle);
  if (!ReportCheck (Case, Status == EFI_SUCCESS, "ProcessFirmwareVolume takes the driver's volume (%r)", Status)) {
    return FALSE;
  }

  //
  // The DXE core's own firmware volume driver adds the file-level protocol
  // to the new handle as soon as the block-level one appears on it; only
  // then can the dispatcher see the driver file.
  //
  Status = mAppBootServices->HandleProtocol (*FvHandle, &gEfiFirmwareVolume2ProtocolGuid, &FirmwareVolume);
  ReportCheck (Case, !EFI_ERROR (Status), "the volume's handle carries the firmware volume protocol (%r)", Status);

  ReportTraceMark (QRX_TRACE_MARK_START);
  Status = DxeServices->Dispatch ();
  ReportTraceMark (QRX_TRACE_MARK_END);
  ReportInfo (Case, "Dispatch status: %r (0x%lx)", Status, Status);
  return ReportCheck (Case, Status == EFI_SUCCESS, "Dispatch starts a driver: it returns EFI_SUCCESS (%r)", Status);
}

/**
  Check that DriverImage is the image handle of a driver the dispatcher
  loaded from the volume on FvHandle.

  The loaded-image protocol names the device an image came from and the
  path of the image on it: for a file of a firmware volume, the volume's
  handle and a firmware file node with the file's name.

  @param[in, out] Case         The running case.
  @param[in]      DriverImage  The handle to check.
  @param[in]      FvHandle     The volume's handle.
**/
VOID
CheckDispatchedImage (
  IN OUT TEST_CASE   *Case,
  IN     EFI_HANDLE  DriverImage,
  IN     EFI_HANDLE  FvHandle
  )
{
  EFI_STATUS                               Status;
  EFI_LOADED_IMAGE_PROTOCOL                *LoadedImage;
  CONST MEDIA_FW_VOL_FILEPATH_DEVICE_PATH  *FileNode;

  Status = mAppBootServices->HandleProtocol (DriverImage, &gEfiLoadedImageProtocolGuid, (VOID **)&LoadedImage);
  if (!ReportCheck (Case, !EFI_ERROR (Status), "the driver's handle carries the loaded-image protocol (%r)", Status)) {
    return;
  }

  ReportInfo (
    Case,
    "image: %ld bytes at 0x%p, device handle 0x%p, code type %d",
    LoadedImage->ImageSize,
    LoadedImage->ImageBase,
    LoadedImage->DeviceHandle,
    LoadedImage->ImageCodeType
    );
  ReportCheck (
    Case,
    LoadedImage->DeviceHandle == FvHandle,
    "the image was loaded from the handed-over volume (device handle 0x%p)",
    LoadedImage->DeviceHandle
    );
  ReportCheck (
    Case,
    LoadedImage->ImageCodeType == EfiBootServicesCode,
    "the image runs as a boot-services driver (code type %d)",
    LoadedImage->ImageCodeType
    );

  FileNode = (CONST MEDIA_FW_VOL_FILEPATH_DEVICE_PATH *)LoadedImage->FilePath;
  if (ReportCheck (
        Case,
        (FileNode != NULL) && (FileNode->Header.Type == MEDIA_DEVICE_PATH) &&
        (FileNode->Header.SubType == MEDIA_PIWG_FW_FILE_DP),
        "the image's file path is a firmware file node"
        ))
  {
    ReportBytes (Case, "file name", &FileNode->FvFileName, sizeof (FileNode->FvFileName));
  }

  ReportImageMemory (Case, DriverImage);
}
