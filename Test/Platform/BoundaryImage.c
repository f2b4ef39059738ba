/** @file
  A small host image for the platform model's own tests. It crosses the
  boundary the way module code does: port, memory and processor accesses
  through the HostPlatform functions, and firmware calls through the boot
  services of the system table it is handed, in the firmware calling
  convention.

  Copyright (c) 2026, Quarn Firmware. All rights reserved.
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/

#include <Uefi.h>
#include <HostPlatform.h>

#define BOUNDARY_CMOS_INDEX     0x70
#define BOUNDARY_CMOS_DATA      0x71
#define BOUNDARY_CMOS_OFFSET    0x7A
#define BOUNDARY_UART_THR       0x3F8
#define BOUNDARY_PCI_ADDRESS    0xCF8
#define BOUNDARY_PCI_DATA       0xCFC
#define BOUNDARY_WINDOW_BAR     0x8000F910
#define BOUNDARY_DECODE_MIRROR  0xEF2770
#define BOUNDARY_DECODE_VALUE   0x1010
#define BOUNDARY_RECORD_SIZE    40

EFI_GUID  gBoundaryRecordGuid = {
  0x2E6B1D40, 0x7C11, 0x4F8A, { 0x91, 0x3D, 0x0A, 0x5E, 0x66, 0x21, 0xB7, 0x08 }
};
EFI_GUID  gBoundaryMarkerGuid = {
  0x2E6B1D40, 0x7C11, 0x4F8A, { 0x91, 0x3D, 0x0A, 0x5E, 0x66, 0x21, 0xB7, 0x09 }
};

//
// Its address is installed as the marker protocol; its value counts the
// entries into this copy of the image.
//
UINT32  mBoundaryEntryCount = 0;

/**
  Tell how often the entry point of this copy of the image has run.

  @return The number of entries since the image was loaded.
**/
UINT32
EFIAPI
BoundaryEntryCount (
  VOID
  )
{
  return mBoundaryEntryCount;
}

/**
  Read one CMOS byte through the index and data ports.

  @param[in]  Offset  The CMOS offset, bit 7 clear.

  @return The byte.
**/
STATIC
UINT8
BoundaryCmosRead (
  IN UINT8  Offset
  )
{
  HostPlatformIoWrite (BOUNDARY_CMOS_INDEX, 1, Offset);
  return (UINT8)HostPlatformIoRead (BOUNDARY_CMOS_DATA, 1);
}

/**
  Exercise each kind of access once, in a fixed order, and publish a record.

  @param[in]  ImageHandle  The handle the marker protocol stays on.
  @param[in]  SystemTable  The firmware's system table.

  @retval EFI_SUCCESS      Every step went as the model promises.
  @retval EFI_NOT_FOUND    LocateProtocol did not find the marker.
  @retval EFI_CRC_ERROR    CalculateCrc32 gave an unexpected checksum.
  @retval Others           The status of the first firmware call that failed.
**/
EFI_STATUS
EFIAPI
_ModuleEntryPoint (
  IN EFI_HANDLE        ImageHandle,
  IN EFI_SYSTEM_TABLE  *SystemTable
  )
{
  EFI_BOOT_SERVICES  *BootServices;
  EFI_STATUS         Status;
  EFI_TPL            OldTpl;
  BOOLEAN            InterruptsWereOn;
  UINT8              CmosByte;
  UINT64             Window;
  UINT64             Decode;
  VOID               *Buffer;
  UINT8              *Record;
  VOID               *Found;
  UINT32             Crc;
  UINTN              Index;

  mBoundaryEntryCount++;
  BootServices = SystemTable->BootServices;

  //
  // A CMOS byte goes out on the first UART.
  //
  CmosByte = BoundaryCmosRead (BOUNDARY_CMOS_OFFSET);
  HostPlatformIoWrite (BOUNDARY_UART_THR, 1, CmosByte);

  //
  // The register window base from PCI, then a read-modify-write of its
  // decode mirror, with interrupts off around the configuration access.
  //
  InterruptsWereOn = HostPlatformGetInterruptState ();
  HostPlatformSetInterruptFlag (FALSE);
  HostPlatformIoWrite (BOUNDARY_PCI_ADDRESS, 4, BOUNDARY_WINDOW_BAR);
  Window = HostPlatformIoRead (BOUNDARY_PCI_DATA, 4) & 0xFFFFFF00;
  HostPlatformSetInterruptFlag (InterruptsWereOn);
  Decode = HostPlatformMmioRead (Window + BOUNDARY_DECODE_MIRROR, 4);
  HostPlatformMmioWrite (Window + BOUNDARY_DECODE_MIRROR, 4, Decode | BOUNDARY_DECODE_VALUE);

  OldTpl = BootServices->RaiseTPL (TPL_HIGH_LEVEL);
  BootServices->RestoreTPL (OldTpl);

  Status = BootServices->AllocatePool (EfiBootServicesData, BOUNDARY_RECORD_SIZE, &Buffer);
  if (EFI_ERROR (Status)) {
    return Status;
  }

  Record = Buffer;

  for (Index = 0; Index < BOUNDARY_RECORD_SIZE; Index++) {
    Record[Index] = (UINT8)Index;
  }

  Status = BootServices->InstallMultipleProtocolInterfaces (
                           &ImageHandle,
                           &gBoundaryRecordGuid,
                           Record,
                           &gBoundaryMarkerGuid,
                           &mBoundaryEntryCount,
                           NULL
                           );
  if (EFI_ERROR (Status)) {
    BootServices->FreePool (Record);
    return Status;
  }

  Status = BootServices->LocateProtocol (&gBoundaryMarkerGuid, NULL, &Found);
  if (EFI_ERROR (Status) || (Found != &mBoundaryEntryCount)) {
    return EFI_NOT_FOUND;
  }

  Status = BootServices->CalculateCrc32 (Record, BOUNDARY_RECORD_SIZE, &Crc);
  if (EFI_ERROR (Status)) {
    return Status;
  }

  //
  // The record leaves again; the marker stays on the image handle.
  //
  Status = BootServices->UninstallMultipleProtocolInterfaces (
                           ImageHandle,
                           &gBoundaryRecordGuid,
                           Record,
                           NULL
                           );
  if (EFI_ERROR (Status)) {
    return Status;
  }

  Status = BootServices->FreePool (Record);
  if (EFI_ERROR (Status)) {
    return Status;
  }

  HostPlatformCpuBreakpoint ();

  //
  // CRC-32 of the bytes 0, 1, ..., 39.
  //
  return (Crc == 0x0DA62E3C) ? EFI_SUCCESS : EFI_CRC_ERROR;
}
