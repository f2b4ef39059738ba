/** @file
  Port and memory-mapped I/O of the host flavour: every access goes to the
  platform model, which traces it and hands it to the device that answers.

  Copyright (c) 2026, Quarn Firmware. All rights reserved.
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/

#include <Base.h>
#include <Library/IoLib.h>
#include <HostPlatform.h>

/**
  Read an 8-bit I/O port of the model.

  @param[in]  Port  The port.

  @return The value read.
**/
UINT8
EFIAPI
IoRead8 (
  IN UINTN  Port
  )
{
  return (UINT8)HostPlatformIoRead ((UINT16)Port, 1);
}

/**
  Write an 8-bit I/O port of the model.

  @param[in]  Port   The port.
  @param[in]  Value  The value.

  @return Value.
**/
UINT8
EFIAPI
IoWrite8 (
  IN UINTN  Port,
  IN UINT8  Value
  )
{
  HostPlatformIoWrite ((UINT16)Port, 1, Value);
  return Value;
}

/**
  Read a 32-bit I/O port of the model.

  @param[in]  Port  The port.

  @return The value read.
**/
UINT32
EFIAPI
IoRead32 (
  IN UINTN  Port
  )
{
  return HostPlatformIoRead ((UINT16)Port, 4);
}

/**
  Write a 32-bit I/O port of the model.

  @param[in]  Port   The port.
  @param[in]  Value  The value.

  @return Value.
**/
UINT32
EFIAPI
IoWrite32 (
  IN UINTN   Port,
  IN UINT32  Value
  )
{
  HostPlatformIoWrite ((UINT16)Port, 4, Value);
  return Value;
}

/**
  Read an 8-bit memory-mapped register of the model.

  @param[in]  Address  The register's address.

  @return The value read.
**/
UINT8
EFIAPI
MmioRead8 (
  IN UINTN  Address
  )
{
  return (UINT8)HostPlatformMmioRead (Address, 1);
}

/**
  Write an 8-bit memory-mapped register of the model.

  @param[in]  Address  The register's address.
  @param[in]  Value    The value.

  @return Value.
**/
UINT8
EFIAPI
MmioWrite8 (
  IN UINTN  Address,
  IN UINT8  Value
  )
{
  HostPlatformMmioWrite (Address, 1, Value);
  return Value;
}

/**
  Read a 32-bit memory-mapped register of the model.

  @param[in]  Address  The register's address.

  @return The value read.
**/
UINT32
EFIAPI
MmioRead32 (
  IN UINTN  Address
  )
{
  return (UINT32)HostPlatformMmioRead (Address, 4);
}

/**
  Write a 32-bit memory-mapped register of the model.

  @param[in]  Address  The register's address.
  @param[in]  Value    The value.

  @return Value.
**/
UINT32
EFIAPI
MmioWrite32 (
  IN UINTN   Address,
  IN UINT32  Value
  )
{
  HostPlatformMmioWrite (Address, 4, Value);
  return Value;
}
