/** @file
  The DXE services table, which the DXE core publishes in the system
  table's configuration table, as far as the test application uses it:
  ProcessFirmwareVolume, to hand the DXE core a firmware volume held in
  memory, and Dispatch, to run the DXE dispatcher on it.

  Copyright (c) 2026, Quarn Firmware. All rights reserved.
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/

#ifndef __DXE_SERVICES_H__
#define __DXE_SERVICES_H__

#include <Uefi.h>

#define DXE_SERVICES_TABLE_GUID \
  { 0x05AD34BA, 0x6F02, 0x4214, { 0x95, 0x2E, 0x4D, 0xA0, 0x39, 0x8E, 0x2B, 0xB9 } }

#define DXE_SERVICES_SIGNATURE  SIGNATURE_64 ('D','X','E','_','S','E','R','V')

/**
  Load and start every driver whose dependency expression is satisfied, in
  every firmware volume the DXE core knows, until no more can be started.

  @retval EFI_SUCCESS          One or more drivers were started.
  @retval EFI_NOT_FOUND        No driver was started.
  @retval EFI_ALREADY_STARTED  The dispatcher is already running.
**/
typedef
EFI_STATUS
(EFIAPI *EFI_DISPATCH)(
  VOID
  );

/**
  Make a firmware volume held in memory known to the DXE core: a new handle
  gets the firmware volume block protocol for it, and the DXE core then
  adds the firmware volume protocol and the volume's drivers to the
  dispatcher's list.

  @param[in]  FirmwareVolumeHeader  The volume, starting with its header.
  @param[in]  Size                  Its size in bytes.
  @param[out] FirmwareVolumeHandle  The new handle.

  @retval EFI_SUCCESS           The volume is known to the DXE core.
  @retval EFI_OUT_OF_RESOURCES  There was no memory for its records.
  @retval EFI_VOLUME_CORRUPTED  The volume header is not valid.
**/
typedef
EFI_STATUS
(EFIAPI *EFI_PROCESS_FIRMWARE_VOLUME)(
  IN  CONST VOID  *FirmwareVolumeHeader,
  IN  UINTN       Size,
  OUT EFI_HANDLE  *FirmwareVolumeHandle
  );

///
/// The table in the member order of the PI specification. The global
/// coherency domain services and the dispatcher's Schedule and Trust are
/// never called by the application; they are kept as plain pointers so
/// that Dispatch and ProcessFirmwareVolume sit at their offsets.
///
typedef struct {
  EFI_TABLE_HEADER               Hdr;
  VOID                           *AddMemorySpace;
  VOID                           *AllocateMemorySpace;
  VOID                           *FreeMemorySpace;
  VOID                           *RemoveMemorySpace;
  VOID                           *GetMemorySpaceDescriptor;
  VOID                           *SetMemorySpaceAttributes;
  VOID                           *GetMemorySpaceMap;
  VOID                           *AddIoSpace;
  VOID                           *AllocateIoSpace;
  VOID                           *FreeIoSpace;
  VOID                           *RemoveIoSpace;
  VOID                           *GetIoSpaceDescriptor;
  VOID                           *GetIoSpaceMap;
  EFI_DISPATCH                   Dispatch;
  VOID                           *Schedule;
  VOID                           *Trust;
  EFI_PROCESS_FIRMWARE_VOLUME    ProcessFirmwareVolume;
  VOID                           *SetMemorySpaceCapabilities;
} EFI_DXE_SERVICES;

STATIC_ASSERT (OFFSET_OF (EFI_DXE_SERVICES, Dispatch) == 0x80, "Dispatch");
STATIC_ASSERT (OFFSET_OF (EFI_DXE_SERVICES, ProcessFirmwareVolume) == 0x98, "ProcessFirmwareVolume");

extern EFI_GUID  gEfiDxeServicesTableGuid;

#endif
