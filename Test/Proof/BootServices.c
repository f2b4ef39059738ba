/** @file
  The boot services the modules call, as contracts. Each returns any of the
  statuses the UEFI specification lists for it, each status a case of its
  own (mProofOracle picks it), and reads or writes only what its arguments
  point at. The pool has one block, large enough for the driver's record.

  Copyright (c) 2026, Quarn Firmware. All rights reserved.
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/

#include "Harness.h"

#define PROOF_POOL_SIZE  64

volatile UINT8  mProofOracle;
UINT8           mProofPool[PROOF_POOL_SIZE];
UINTN           mProofProtocols;

/*@ assigns \result \from NewTpl, mProofOracle; */
EFI_TPL EFIAPI ProofRaiseTpl (IN EFI_TPL NewTpl);

/*@ assigns \nothing; */
VOID EFIAPI ProofRestoreTpl (IN EFI_TPL OldTpl);

/*@ requires \valid (Buffer) && Size <= PROOF_POOL_SIZE;
    assigns *Buffer, \result \from PoolType, Size, mProofOracle;
    ensures \initialized (Buffer);
    behavior allocated: assumes mProofOracle == 0;
      ensures \result == EFI_SUCCESS && *Buffer == (VOID *)mProofPool;
    behavior exhausted: assumes mProofOracle == 1;
      ensures \result == EFI_OUT_OF_RESOURCES;
    behavior refused: assumes mProofOracle > 1;
      ensures \result == EFI_INVALID_PARAMETER;
    complete behaviors; disjoint behaviors; */
EFI_STATUS EFIAPI ProofAllocatePool (IN EFI_MEMORY_TYPE PoolType, IN UINTN Size, OUT VOID **Buffer);

/*@ requires Buffer == (VOID *)mProofPool;
    assigns \result \from Buffer, mProofOracle;
    behavior freed: assumes mProofOracle == 0; ensures \result == EFI_SUCCESS;
    behavior refused: assumes mProofOracle != 0; ensures \result == EFI_INVALID_PARAMETER;
    complete behaviors; disjoint behaviors; */
EFI_STATUS EFIAPI ProofFreePool (IN VOID *Buffer);

/*@ requires \valid (Handle) && \valid_read (Protocol);
    assigns *Handle, mProofProtocols, \result \from *Handle, *Protocol, InterfaceType, Interface, mProofProtocols, mProofOracle;
    ensures \initialized (Handle);
    behavior installed: assumes mProofOracle == 0; ensures \result == EFI_SUCCESS;
    behavior exhausted: assumes mProofOracle == 1; ensures \result == EFI_OUT_OF_RESOURCES;
    behavior refused: assumes mProofOracle > 1; ensures \result == EFI_INVALID_PARAMETER;
    complete behaviors; disjoint behaviors; */
EFI_STATUS EFIAPI ProofInstallProtocolInterface (IN OUT EFI_HANDLE *Handle, IN EFI_GUID *Protocol, IN EFI_INTERFACE_TYPE InterfaceType, IN VOID *Interface);

/*@ requires \valid_read (Protocol) && \valid (Interface);
    assigns *Interface, \result \from *Protocol, Registration, mProofProtocols, mProofOracle;
    ensures \initialized (Interface);
    behavior found: assumes mProofOracle == 0; ensures \result == EFI_SUCCESS;
    behavior missing: assumes mProofOracle == 1; ensures \result == EFI_NOT_FOUND;
    behavior refused: assumes mProofOracle > 1; ensures \result == EFI_INVALID_PARAMETER;
    complete behaviors; disjoint behaviors; */
EFI_STATUS EFIAPI ProofLocateProtocol (IN EFI_GUID *Protocol, IN VOID *Registration, OUT VOID **Interface);

/*@ requires \valid (Handle);
    assigns *Handle, mProofProtocols, \result \from *Handle, mProofProtocols, mProofOracle;
    ensures \initialized (Handle);
    behavior installed: assumes mProofOracle == 0; ensures \result == EFI_SUCCESS;
    behavior present: assumes mProofOracle == 1; ensures \result == EFI_ALREADY_STARTED;
    behavior exhausted: assumes mProofOracle == 2; ensures \result == EFI_OUT_OF_RESOURCES;
    behavior refused: assumes mProofOracle > 2; ensures \result == EFI_INVALID_PARAMETER;
    complete behaviors; disjoint behaviors; */
EFI_STATUS EFIAPI ProofInstallMultipleProtocolInterfaces (IN OUT EFI_HANDLE *Handle, ...);

/*@ assigns mProofProtocols, \result \from Handle, mProofProtocols, mProofOracle;
    behavior removed: assumes mProofOracle == 0; ensures \result == EFI_SUCCESS;
    behavior refused: assumes mProofOracle != 0; ensures \result == EFI_INVALID_PARAMETER;
    complete behaviors; disjoint behaviors; */
EFI_STATUS EFIAPI ProofUninstallMultipleProtocolInterfaces (IN EFI_HANDLE Handle, ...);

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
