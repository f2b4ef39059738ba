/** @file
  The private record that carries the published Ruxel interface record.

  Copyright (c) 2026, Quarn Firmware. All rights reserved.
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/

#ifndef QUARN_RUXEL_INTERFACE_DXE_H_
#define QUARN_RUXEL_INTERFACE_DXE_H_

#include <Uefi.h>
#include <Protocol/QuarnRuxelInterface.h>

#define QUARN_RUXEL_INTERFACE_PRIVATE_SIGNATURE  SIGNATURE_32 ('R', 'X', 'L', '0')

///
/// The installed interface is the address of Protocol. The signature sits
/// 16 bytes before it, so code holding the interface pointer can recover
/// and check the whole record with QUARN_RUXEL_INTERFACE_PRIVATE_FROM_PROTOCOL.
///
typedef struct {
  UINTN                             Signature;
  EFI_HANDLE                        Handle;
  QUARN_RUXEL_INTERFACE_PROTOCOL    Protocol;
} QUARN_RUXEL_INTERFACE_PRIVATE;

STATIC_ASSERT (OFFSET_OF (QUARN_RUXEL_INTERFACE_PRIVATE, Handle) == 8, "Handle");
STATIC_ASSERT (OFFSET_OF (QUARN_RUXEL_INTERFACE_PRIVATE, Protocol) == 16, "Protocol");
STATIC_ASSERT (sizeof (QUARN_RUXEL_INTERFACE_PRIVATE) == 56, "private record size");

#define QUARN_RUXEL_INTERFACE_PRIVATE_FROM_PROTOCOL(Interface) \
  BASE_CR (Interface, QUARN_RUXEL_INTERFACE_PRIVATE, Protocol)

#endif
