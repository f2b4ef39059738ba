/** @file
  Publishes the Ruxel interface protocol: one fixed, data-only record of
  interface parameters for the platform's Ruxel controller, installed on a
  new handle so that other drivers find it by GUID and read its fields.

  The library constructors run in this order, which the dependencies
  between the library instances produce:
    1. DebugPrintErrorLevelLib (the image's debug print level and the debug-mask
       protocol on the image handle; uses only the system table it is given),
    2. DebugLib (the package's own instance; initializes the mirrored serial console),
    3. UefiBootServicesTableLib (gImageHandle, gST, gBS).
  DebugLib lists DebugPrintErrorLevelLib and UefiBootServicesTableLib lists
  DebugLib, so EDK II orders the three constructors this way. Only
  DebugPrintErrorLevelLib has a destructor; it runs when the entry point
  fails. The image has no unload handler and no UEFI revision test. The
  assertion policy's dead loop comes with the DebugLib instance, which
  calls DebugSupportLib's routine itself.

  Copyright (c) 2026, Quarn Firmware. All rights reserved.
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/

#include "QuarnRuxelInterfaceDxe.h"
#include "QuarnRuxelSettings.h"

#include <Library/DebugLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/PcdLib.h>
#include <Library/UefiBootServicesTableLib.h>

//
// A block whose settings the driver or its libraries cannot work with does
// not build: each setting outside its accepted values (QuarnRuxelSettings.h)
// stops the build with a static assertion that names it.
//
QUARN_RUXEL_SETTINGS (QUARN_SETTING_ANY_CHECK, QUARN_SETTING_RANGE_CHECK, QUARN_SETTING_ZERO_OR_RANGE_CHECK)

///
/// The Pair values every reader expects. Copied into the record as one
/// 8-byte unit; nothing writes this record.
///
GLOBAL_REMOVE_IF_UNREFERENCED CONST QUARN_RUXEL_INTERFACE_PAIR  mRuxelPairDefault = { 1, 1 };

/**
  Fill the published record. Every field is stored, zeros included, so the
  record does not depend on the pool having been zeroed.

  @param[out] Protocol  The record to fill.
**/
STATIC
VOID
FillRuxelInterface (
  OUT QUARN_RUXEL_INTERFACE_PROTOCOL  *Protocol
  )
{
  Protocol->Revision = QUARN_RUXEL_INTERFACE_PROTOCOL_REVISION;
  Protocol->Word0    = 0x0020;
  Protocol->Byte0    = 0x20;
  Protocol->Byte1    = 0xFF;
  Protocol->Byte2    = 0x4A;
  Protocol->Byte3    = 0x0A;
  Protocol->Word1    = 0x0007;
  Protocol->Word2    = 0x0CA8;
  Protocol->Word3    = 0x0CA0;
  Protocol->Pair     = mRuxelPairDefault;
  Protocol->Byte4    = 0;
  Protocol->Byte5    = 0;
  Protocol->Byte6    = 0;
  Protocol->Word4    = 0;
}

/**
  Allocate, fill and install the Ruxel interface record on a new handle:
  the driver's entry.

  @param[in]  ImageHandle  This image's handle; not used.
  @param[in]  SystemTable  The system table; not used (gBS is).

  @retval EFI_SUCCESS           The record is installed.
  @retval EFI_OUT_OF_RESOURCES  The pool could not supply the record.
  @retval EFI_DEVICE_ERROR      The install failed; the record was freed.
**/
EFI_STATUS
EFIAPI
QuarnRuxelInterfaceEntry (
  IN EFI_HANDLE        ImageHandle,
  IN EFI_SYSTEM_TABLE  *SystemTable
  )
{
  QUARN_RUXEL_INTERFACE_PRIVATE   *Private;
  EFI_HANDLE                      *Handle;
  QUARN_RUXEL_INTERFACE_PROTOCOL  *Interface;
  EFI_STATUS                      Status;

  ASSERT_PROTOCOL_ALREADY_INSTALLED (NULL, &gQuarnRuxelInterfaceProtocolGuid);

  Private = AllocateZeroPool (sizeof (QUARN_RUXEL_INTERFACE_PRIVATE));
  if (Private == NULL) {
    return EFI_OUT_OF_RESOURCES;
  }

  Private->Signature = QUARN_RUXEL_INTERFACE_PRIVATE_SIGNATURE;
  Private->Handle    = NULL;
  FillRuxelInterface (&Private->Protocol);

  //
  // The new handle is stored in the private record, beside the interface.
  //
  Handle    = &Private->Handle;
  Interface = &Private->Protocol;

  Status = gBS->InstallProtocolInterface (Handle, &gQuarnRuxelInterfaceProtocolGuid, EFI_NATIVE_INTERFACE, Interface);
  if (EFI_ERROR (Status)) {
    FreePool (Private);
    return EFI_DEVICE_ERROR;
  }

  return Status;
}
