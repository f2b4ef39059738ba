/** @file
  The boot services the modules call. Each returns any of the statuses the
  UEFI specification lists for it, each status a case of its own
  (mProofOracle picks it), and reads or writes only what its arguments
  point at.

  The pool is the firmware's: AllocatePool of N bytes gives a fresh block
  of exactly N bytes whose content is unknown (the analyser's allocation
  built-in), or an error status and no block; FreePool takes only a live
  block that AllocatePool gave, and frees it when it succeeds. Both are C,
  not contracts, so that the analyser tracks each block: a read before a
  write, an access past its end, a use after free and a second free of it
  are each an alarm.

  The handle database keeps what an install hands it, as the firmware's
  does: the interface pointer of each installed protocol stays in it until
  the protocol is uninstalled. An interface whose storage ends while it is
  installed, such as a local of the function that installed it, is then
  an address that escapes its scope, which the analysis reports.

  Copyright (c) 2026, Quarn Firmware. All rights reserved.
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/

#include <stdlib.h>

#include "Harness.h"

volatile UINT8  mProofOracle;

/*@ assigns \result \from NewTpl, mProofOracle; */
EFI_TPL EFIAPI ProofRaiseTpl (IN EFI_TPL NewTpl);

/*@ assigns \nothing; */
VOID EFIAPI ProofRestoreTpl (IN EFI_TPL OldTpl);

/**
  A fresh block of Size bytes of unknown content, or an error and no
  block.
**/
/*@ requires \valid (Buffer); */
EFI_STATUS
EFIAPI
ProofAllocatePool (
  IN  EFI_MEMORY_TYPE  PoolType,
  IN  UINTN            Size,
  OUT VOID             **Buffer
  )
{
  switch (mProofOracle) {
    case 0:
      *Buffer = malloc (Size);
      return EFI_SUCCESS;
    case 1:
      return EFI_OUT_OF_RESOURCES;
    default:
      return EFI_INVALID_PARAMETER;
  }
}

/**
  Free a live block that ProofAllocatePool gave: the allocation built-in's
  free requires exactly that. On an error the block stays allocated.
**/
EFI_STATUS
EFIAPI
ProofFreePool (
  IN VOID  *Buffer
  )
{
  //
  // The firmware checks the block before it answers: a pointer that is
  // not a live block is the caller's fault whatever the status.
  //
  //@ assert freeable: Buffer != \null && \freeable (Buffer);
  if (mProofOracle == 0) {
    free (Buffer);
    return EFI_SUCCESS;
  }

  return EFI_INVALID_PARAMETER;
}

//
// The handle the firmware creates for an install on a NULL handle, and
// the interface LocateProtocol finds; the modules use neither's content.
//
STATIC UINT8  mProofNewHandle;
STATIC UINT8  mProofFoundInterface;

//
// The handle database: each installed protocol's handle, GUID and
// interface, kept after the call that installed it.
//
#define PROOF_MAX_INSTALLED  4

typedef struct {
  EFI_HANDLE    Handle;
  EFI_GUID      *Protocol;
  VOID          *Interface;
} PROOF_INSTALLED;

STATIC PROOF_INSTALLED  mProofInstalled[PROOF_MAX_INSTALLED];
STATIC UINTN            mProofInstalledCount;

/**
  What a successful install does to the handle: a NULL *Handle receives a
  new handle, any other stays.
**/
STATIC
VOID
ProofInstallOn (
  IN OUT EFI_HANDLE  *Handle
  )
{
  if (*Handle == NULL) {
    *Handle = (EFI_HANDLE)&mProofNewHandle;
  }
}

/**
  Keep Interface under Protocol on Handle, as an install does. No harness
  installs more than the database holds.
**/
STATIC
VOID
ProofKeep (
  IN EFI_HANDLE  Handle,
  IN EFI_GUID    *Protocol,
  IN VOID        *Interface
  )
{
  //@ assert room: mProofInstalledCount < PROOF_MAX_INSTALLED;
  mProofInstalled[mProofInstalledCount].Handle    = Handle;
  mProofInstalled[mProofInstalledCount].Protocol  = Protocol;
  mProofInstalled[mProofInstalledCount].Interface = Interface;
  mProofInstalledCount++;
}

/**
  Drop the database's entries of Protocol and Interface on Handle, as an
  uninstall does.
**/
STATIC
VOID
ProofForget (
  IN EFI_HANDLE  Handle,
  IN EFI_GUID    *Protocol,
  IN VOID        *Interface
  )
{
  UINTN  Index;

  for (Index = 0; Index < mProofInstalledCount; Index++) {
    if ((mProofInstalled[Index].Handle == Handle) && (mProofInstalled[Index].Protocol == Protocol) &&
        (mProofInstalled[Index].Interface == Interface))
    {
      mProofInstalledCount--;
      mProofInstalled[Index] = mProofInstalled[mProofInstalledCount];
      mProofInstalled[mProofInstalledCount].Interface = NULL;
      return;
    }
  }
}

/**
  Install on *Handle, or on a new handle when *Handle is NULL. The
  firmware reads *Handle and the GUID; it keeps the interface pointer
  without reading what it points at.
**/
EFI_STATUS
EFIAPI
ProofInstallProtocolInterface (
  IN OUT EFI_HANDLE          *Handle,
  IN     EFI_GUID            *Protocol,
  IN     EFI_INTERFACE_TYPE  InterfaceType,
  IN     VOID                *Interface
  )
{
  //@ assert arguments: \valid (Handle) && \initialized (Handle) && \valid_read (Protocol);
  switch (mProofOracle) {
    case 0:
      ProofInstallOn (Handle);
      ProofKeep (*Handle, Protocol, Interface);
      return EFI_SUCCESS;
    case 1:
      return EFI_OUT_OF_RESOURCES;
    default:
      return EFI_INVALID_PARAMETER;
  }
}

/**
  Find an instance of the protocol on some handle, or none.
**/
EFI_STATUS
EFIAPI
ProofLocateProtocol (
  IN  EFI_GUID  *Protocol,
  IN  VOID      *Registration,
  OUT VOID      **Interface
  )
{
  //@ assert arguments: \valid_read (Protocol) && \valid (Interface);
  switch (mProofOracle) {
    case 0:
      *Interface = &mProofFoundInterface;
      return EFI_SUCCESS;
    case 1:
      return EFI_NOT_FOUND;
    default:
      return EFI_INVALID_PARAMETER;
  }
}

/**
  Install the GUID and interface pairs that follow on *Handle, or on a new
  handle when *Handle is NULL. The list ends with a NULL GUID.
**/
EFI_STATUS
EFIAPI
ProofInstallMultipleProtocolInterfaces (
  IN OUT EFI_HANDLE  *Handle,
  ...
  )
{
  VA_LIST   Marker;
  EFI_GUID  *Protocol;

  //@ assert arguments: \valid (Handle) && \initialized (Handle);
  switch (mProofOracle) {
    case 0:
      ProofInstallOn (Handle);
      VA_START (Marker, Handle);
      for (Protocol = VA_ARG (Marker, EFI_GUID *); Protocol != NULL; Protocol = VA_ARG (Marker, EFI_GUID *)) {
        ProofKeep (*Handle, Protocol, VA_ARG (Marker, VOID *));
      }

      VA_END (Marker);
      return EFI_SUCCESS;
    case 1:
      return EFI_ALREADY_STARTED;
    case 2:
      return EFI_OUT_OF_RESOURCES;
    default:
      return EFI_INVALID_PARAMETER;
  }
}

/**
  Remove the GUID and interface pairs that follow from Handle. The list
  ends with a NULL GUID.
**/
EFI_STATUS
EFIAPI
ProofUninstallMultipleProtocolInterfaces (
  IN EFI_HANDLE  Handle,
  ...
  )
{
  VA_LIST   Marker;
  EFI_GUID  *Protocol;

  if (mProofOracle != 0) {
    return EFI_INVALID_PARAMETER;
  }

  VA_START (Marker, Handle);
  for (Protocol = VA_ARG (Marker, EFI_GUID *); Protocol != NULL; Protocol = VA_ARG (Marker, EFI_GUID *)) {
    ProofForget (Handle, Protocol, VA_ARG (Marker, VOID *));
  }

  VA_END (Marker);
  return EFI_SUCCESS;
}

//
// The services the modules call; a call through any other member is a
// call through NULL, which the analysis reports.
//
EFI_BOOT_SERVICES  mProofBootServices = {
  .RaiseTPL                            = ProofRaiseTpl,
  .RestoreTPL                          = ProofRestoreTpl,
  .AllocatePool                        = ProofAllocatePool,
  .FreePool                            = ProofFreePool,
  .InstallProtocolInterface            = ProofInstallProtocolInterface,
  .LocateProtocol                      = ProofLocateProtocol,
  .InstallMultipleProtocolInterfaces   = ProofInstallMultipleProtocolInterfaces,
  .UninstallMultipleProtocolInterfaces = ProofUninstallMultipleProtocolInterfaces,
};
