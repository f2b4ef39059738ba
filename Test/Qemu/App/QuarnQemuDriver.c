/** @file
  Boot volume files and the driver image: reading files through the
  loaded-image and simple-file-system protocols, loading and starting the
  driver, and finding what it installed.

  Copyright (c) 2026, Quarn Firmware. All rights reserved.
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/

#include "QuarnQemuTestApp.h"
#include <Protocol/LoadedImage.h>
#include <Protocol/MemoryAttribute.h>
#include <Protocol/SimpleFileSystem.h>

#define IMAGE_PAGE_SIZE  0x1000

/**
  Open the root directory of the volume this application was booted from.

  @param[out] Root  The open root directory.

  @retval EFI_SUCCESS  The root is open.
  @return              The status of the failing firmware call.
**/
STATIC
EFI_STATUS
OpenBootVolume (
  OUT EFI_FILE_PROTOCOL  **Root
  )
{
  EFI_STATUS                       Status;
  EFI_LOADED_IMAGE_PROTOCOL        *LoadedImage;
  EFI_SIMPLE_FILE_SYSTEM_PROTOCOL  *FileSystem;

  Status = mAppBootServices->HandleProtocol (
                               mAppImageHandle,
                               &gEfiLoadedImageProtocolGuid,
                               (VOID **)&LoadedImage
                               );
  if (EFI_ERROR (Status)) {
    return Status;
  }

  Status = mAppBootServices->HandleProtocol (
                               LoadedImage->DeviceHandle,
                               &gEfiSimpleFileSystemProtocolGuid,
                               (VOID **)&FileSystem
                               );
  if (EFI_ERROR (Status)) {
    return Status;
  }

  return FileSystem->OpenVolume (FileSystem, Root);
}

/**
  Read the whole of an open file into a new pool buffer.

  @param[in]  File    The open file.
  @param[out] Buffer  The contents followed by a zero byte.
  @param[out] Size    The number of bytes of the file.

  @retval EFI_SUCCESS  The file was read.
  @return              The status of the failing firmware call.
**/
STATIC
EFI_STATUS
ReadOpenFile (
  IN  EFI_FILE_PROTOCOL  *File,
  OUT VOID               **Buffer,
  OUT UINTN              *Size
  )
{
  EFI_STATUS  Status;
  UINT64      FileSize;
  UINTN       ReadSize;
  UINT8       *Contents;

  //
  // Moving to the end of the file (position all ones) makes the position
  // its size.
  //
  Status = File->SetPosition (File, MAX_UINT64);
  if (!EFI_ERROR (Status)) {
    Status = File->GetPosition (File, &FileSize);
  }

  if (!EFI_ERROR (Status)) {
    Status = File->SetPosition (File, 0);
  }

  if (EFI_ERROR (Status)) {
    return Status;
  }

  Status = mAppBootServices->AllocatePool (EfiLoaderData, (UINTN)FileSize + 1, (VOID **)&Contents);
  if (EFI_ERROR (Status)) {
    return Status;
  }

  ReadSize = (UINTN)FileSize;
  Status   = File->Read (File, &ReadSize, Contents);
  if (!EFI_ERROR (Status) && (ReadSize != FileSize)) {
    Status = EFI_END_OF_FILE;
  }

  if (EFI_ERROR (Status)) {
    mAppBootServices->FreePool (Contents);
    return Status;
  }

  Contents[ReadSize] = 0;
  *Buffer            = Contents;
  *Size              = ReadSize;
  return EFI_SUCCESS;
}

/**
  Read a whole file of the volume this application was booted from.

  @param[in]  Path    The file's path from the volume's root.
  @param[out] Buffer  Pool buffer with the contents and a zero byte after
                      them; the caller frees it.
  @param[out] Size    The number of bytes of the file.

  @retval EFI_SUCCESS  The file was read.
  @return              The status of the failing firmware call.
**/
EFI_STATUS
ReadBootVolumeFile (
  IN  CHAR16  *Path,
  OUT VOID    **Buffer,
  OUT UINTN   *Size
  )
{
  EFI_STATUS         Status;
  EFI_FILE_PROTOCOL  *Root;
  EFI_FILE_PROTOCOL  *File;

  Status = OpenBootVolume (&Root);
  if (EFI_ERROR (Status)) {
    return Status;
  }

  Status = Root->Open (Root, &File, Path, EFI_FILE_MODE_READ, 0);
  if (!EFI_ERROR (Status)) {
    Status = ReadOpenFile (File, Buffer, Size);
    File->Close (File);
  }

  Root->Close (Root);
  return Status;
}

/**
  Load a driver image from a file buffer, reporting the status.

  @param[in, out] Case         The running case.
  @param[in]      Buffer       The image file's contents.
  @param[in]      Size         Their number of bytes.
  @param[out]     DriverImage  The new image handle.

  @retval TRUE   The image is loaded.
  @retval FALSE  LoadImage failed; the failure is reported.
**/
BOOLEAN
LoadDriverImage (
  IN OUT TEST_CASE   *Case,
  IN     VOID        *Buffer,
  IN     UINTN       Size,
  OUT    EFI_HANDLE  *DriverImage
  )
{
  EFI_STATUS  Status;

  *DriverImage = NULL;
  Status       = mAppBootServices->LoadImage (FALSE, mAppImageHandle, NULL, Buffer, Size, DriverImage);
  return ReportCheck (Case, !EFI_ERROR (Status), "LoadImage of the driver succeeds (%r)", Status);
}

/**
  Load the driver image from its file buffer, reporting the status.

  @param[in, out] Case         The running case.
  @param[out]     DriverImage  The new image handle.

  @retval TRUE   The image is loaded.
  @retval FALSE  LoadImage failed; the failure is reported.
**/
BOOLEAN
LoadDriver (
  IN OUT TEST_CASE   *Case,
  OUT    EFI_HANDLE  *DriverImage
  )
{
  return LoadDriverImage (Case, mDriverFileBuffer, mDriverFileSize, DriverImage);
}

/**
  Start a loaded driver image and report the status it returned.

  @param[in]  Case         The running case.
  @param[in]  DriverImage  The loaded image.

  @return The status of StartImage.
**/
EFI_STATUS
StartDriver (
  IN CONST TEST_CASE  *Case,
  IN EFI_HANDLE       DriverImage
  )
{
  EFI_STATUS  Status;

  ReportTraceMark (QRX_TRACE_MARK_START);
  Status = mAppBootServices->StartImage (DriverImage, NULL, NULL);
  ReportTraceMark (QRX_TRACE_MARK_END);
  ReportInfo (Case, "start status: %r (0x%lx)", Status, Status);
  return Status;
}

/**
  Load and start the driver, expecting success.

  @param[in, out] Case         The running case.
  @param[out]     DriverImage  The driver's image handle.

  @retval TRUE   The driver started with EFI_SUCCESS.
  @retval FALSE  Loading or starting failed; the failure is reported.
**/
BOOLEAN
LoadAndStartDriver (
  IN OUT TEST_CASE   *Case,
  OUT    EFI_HANDLE  *DriverImage
  )
{
  EFI_STATUS  Status;

  if (!LoadDriver (Case, DriverImage)) {
    return FALSE;
  }

  Status = StartDriver (Case, *DriverImage);
  return ReportCheck (Case, Status == EFI_SUCCESS, "StartImage returns EFI_SUCCESS");
}

/**
  Report how the firmware protects the pages of a started driver image,
  through the memory attribute protocol if the firmware has one: how many
  of its pages are read-only, no-execute, writable and executable, or
  unreadable. Which images a firmware protects is its own policy, so the
  runner judges the numbers, knowing the firmware.

  @param[in, out] Case         The running case.
  @param[in]      DriverImage  The driver's image handle.
**/
VOID
ReportImageMemory (
  IN OUT TEST_CASE   *Case,
  IN     EFI_HANDLE  DriverImage
  )
{
  EFI_STATUS                     Status;
  EFI_MEMORY_ATTRIBUTE_PROTOCOL  *MemoryAttribute;
  EFI_LOADED_IMAGE_PROTOCOL      *LoadedImage;
  EFI_PHYSICAL_ADDRESS           Base;
  UINT64                         Pages;
  UINT64                         Page;
  UINT64                         Attributes;
  UINT64                         ReadOnly;
  UINT64                         NoExecute;
  UINT64                         WritableExecutable;
  UINT64                         Unreadable;

  Status = mAppBootServices->LocateProtocol (&gEfiMemoryAttributeProtocolGuid, NULL, (VOID **)&MemoryAttribute);
  if (EFI_ERROR (Status)) {
    ReportInfo (Case, QRX_IMAGE_MEMORY_LABEL ": " QRX_IMAGE_MEMORY_ABSENT);
    return;
  }

  Status = mAppBootServices->HandleProtocol (DriverImage, &gEfiLoadedImageProtocolGuid, (VOID **)&LoadedImage);
  if (!ReportCheck (Case, !EFI_ERROR (Status), "the driver's image handle carries the loaded-image protocol (%r)", Status)) {
    return;
  }

  Base  = (EFI_PHYSICAL_ADDRESS)(UINTN)LoadedImage->ImageBase;
  Pages = (LoadedImage->ImageSize + IMAGE_PAGE_SIZE - 1) / IMAGE_PAGE_SIZE;
  if (!ReportCheck (Case, (Base % IMAGE_PAGE_SIZE) == 0, "the driver image starts on a page (0x%lx)", Base)) {
    return;
  }

  ReadOnly           = 0;
  NoExecute          = 0;
  WritableExecutable = 0;
  Unreadable         = 0;
  for (Page = 0; Page < Pages; Page++) {
    Status = MemoryAttribute->GetMemoryAttributes (
                                MemoryAttribute,
                                Base + Page * IMAGE_PAGE_SIZE,
                                IMAGE_PAGE_SIZE,
                                &Attributes
                                );
    if (EFI_ERROR (Status)) {
      Unreadable++;
      continue;
    }

    ReadOnly  += ((Attributes & EFI_MEMORY_RO) != 0) ? 1 : 0;
    NoExecute += ((Attributes & EFI_MEMORY_XP) != 0) ? 1 : 0;
    if ((Attributes & (EFI_MEMORY_RO | EFI_MEMORY_XP)) == 0) {
      WritableExecutable++;
    }
  }

  ReportInfo (
    Case,
    QRX_IMAGE_MEMORY_LABEL ": %ld pages: %ld read-only, %ld no-execute, %ld writable and executable, %ld unreadable",
    Pages,
    ReadOnly,
    NoExecute,
    WritableExecutable,
    Unreadable
    );
}

/**
  List the handles that carry Protocol.

  @param[in]  Protocol  The protocol GUID.
  @param[out] Handles   Pool buffer with the handles, which the caller
                        frees; NULL when there is none.

  @return The number of handles.
**/
UINTN
ListProtocolHandles (
  IN  EFI_GUID    *Protocol,
  OUT EFI_HANDLE  **Handles
  )
{
  EFI_STATUS  Status;
  UINTN       Count;

  *Handles = NULL;
  Status   = mAppBootServices->LocateHandleBuffer (ByProtocol, Protocol, NULL, &Count, Handles);
  if (EFI_ERROR (Status)) {
    //
    // EFI_NOT_FOUND: no handle carries it.
    //
    *Handles = NULL;
    return 0;
  }

  return Count;
}

/**
  Count the handles that carry Protocol.

  @param[in]  Protocol  The protocol GUID.
  @param[out] First     The first such handle, or NULL when there is none.

  @return The number of handles.
**/
UINTN
CountProtocolHandles (
  IN  EFI_GUID    *Protocol,
  OUT EFI_HANDLE  *First OPTIONAL
  )
{
  UINTN       Count;
  EFI_HANDLE  *Handles;

  Count = ListProtocolHandles (Protocol, &Handles);
  if (First != NULL) {
    *First = (Count > 0) ? Handles[0] : NULL;
  }

  if (Handles != NULL) {
    mAppBootServices->FreePool (Handles);
  }

  return Count;
}

/**
  Look a handle up in a list of handles.

  @param[in]  Handle   The handle.
  @param[in]  Handles  The list (may be NULL when Count is 0).
  @param[in]  Count    Its number of handles.

  @retval TRUE   Handle is in the list.
  @retval FALSE  It is not.
**/
STATIC
BOOLEAN
IsListedHandle (
  IN EFI_HANDLE        Handle,
  IN CONST EFI_HANDLE  *Handles OPTIONAL,
  IN UINTN             Count
  )
{
  UINTN  Index;

  for (Index = 0; Index < Count; Index++) {
    if (Handles[Index] == Handle) {
      return TRUE;
    }
  }

  return FALSE;
}

/**
  Count the handles that carry Protocol now and are not in an earlier list
  of them.

  @param[in]  Protocol     The protocol GUID.
  @param[in]  Before       The earlier list (may be NULL when BeforeCount
                           is 0).
  @param[in]  BeforeCount  Its number of handles.
  @param[out] NewHandle    The first new handle, or NULL when there is none.

  @return The number of new handles.
**/
UINTN
CountNewProtocolHandles (
  IN  EFI_GUID          *Protocol,
  IN  CONST EFI_HANDLE  *Before OPTIONAL,
  IN  UINTN             BeforeCount,
  OUT EFI_HANDLE        *NewHandle
  )
{
  EFI_HANDLE  *Now;
  UINTN       NowCount;
  UINTN       NewCount;
  UINTN       Index;

  *NewHandle = NULL;
  NewCount   = 0;
  NowCount   = ListProtocolHandles (Protocol, &Now);
  for (Index = 0; Index < NowCount; Index++) {
    if (!IsListedHandle (Now[Index], Before, BeforeCount)) {
      if (NewCount == 0) {
        *NewHandle = Now[Index];
      }

      NewCount++;
    }
  }

  if (Now != NULL) {
    mAppBootServices->FreePool (Now);
  }

  return NewCount;
}

/**
  Uninstall every installed interface record, so that the next load of the
  driver in this boot does not find one.

  @param[in, out] Case  The running case.
**/
VOID
RemoveInterfaceRecords (
  IN OUT TEST_CASE  *Case
  )
{
  EFI_STATUS  Status;
  EFI_HANDLE  Handle;
  VOID        *Interface;

  while (CountProtocolHandles (&gQuarnRuxelInterfaceProtocolGuid, &Handle) > 0) {
    Status = mAppBootServices->HandleProtocol (Handle, &gQuarnRuxelInterfaceProtocolGuid, &Interface);
    if (!EFI_ERROR (Status)) {
      Status = mAppBootServices->UninstallProtocolInterface (
                                   Handle,
                                   &gQuarnRuxelInterfaceProtocolGuid,
                                   Interface
                                   );
    }

    if (!ReportCheck (Case, !EFI_ERROR (Status), "interface record on 0x%p removed after the case (%r)", Handle, Status)) {
      return;
    }
  }
}

/**
  Find the debug-mask protocol on the driver's image handle.

  @param[in, out] Case         The running case.
  @param[in]      DriverImage  The driver's image handle.

  @return The protocol, or NULL (reported as a failure).
**/
EFI_DEBUG_MASK_PROTOCOL *
FindDebugMask (
  IN OUT TEST_CASE   *Case,
  IN     EFI_HANDLE  DriverImage
  )
{
  EFI_STATUS               Status;
  EFI_DEBUG_MASK_PROTOCOL  *DebugMask;

  Status = mAppBootServices->HandleProtocol (DriverImage, &gEfiDebugMaskProtocolGuid, (VOID **)&DebugMask);
  if (!ReportCheck (Case, !EFI_ERROR (Status), "debug-mask protocol on the driver's image handle (%r)", Status)) {
    return NULL;
  }

  return DebugMask;
}
