/** @file
  Port and memory-mapped I/O for x86-64: in/out instructions of exactly the
  width asked for, and volatile accesses that the compiler neither merges,
  reorders nor drops.

  Copyright (c) 2026, Quarn Firmware. All rights reserved.
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/

#include <Base.h>
#include <Library/IoLib.h>

/**
  Read an 8-bit I/O port.

  @param[in]  Port  The port.

  @return The value read.
**/
UINT8
EFIAPI
IoRead8 (
  IN UINTN  Port
  )
{
  UINT8  Value;

  __asm__ __volatile__ ("inb %w1, %b0" : "=a" (Value) : "Nd" ((UINT16)Port) : "memory");
  return Value;
}

/**
  Write an 8-bit I/O port.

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
  __asm__ __volatile__ ("outb %b0, %w1" :: "a" (Value), "Nd" ((UINT16)Port) : "memory");
  return Value;
}

/**
  Read a 32-bit I/O port.

  @param[in]  Port  The port; a multiple of 4.

  @return The value read.
**/
UINT32
EFIAPI
IoRead32 (
  IN UINTN  Port
  )
{
  UINT32  Value;

  __asm__ __volatile__ ("inl %w1, %0" : "=a" (Value) : "Nd" ((UINT16)Port) : "memory");
  return Value;
}

/**
  Write a 32-bit I/O port.

  @param[in]  Port   The port; a multiple of 4.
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
  __asm__ __volatile__ ("outl %0, %w1" :: "a" (Value), "Nd" ((UINT16)Port) : "memory");
  return Value;
}

/**
  Read an 8-bit memory-mapped register.

  @param[in]  Address  The register's address.

  @return The value read.
**/
UINT8
EFIAPI
MmioRead8 (
  IN UINTN  Address
  )
{
  return *(volatile UINT8 *)Address;
}

/**
  Write an 8-bit memory-mapped register.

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
  *(volatile UINT8 *)Address = Value;
  return Value;
}

/**
  Read a 32-bit memory-mapped register.

  @param[in]  Address  The register's address; a multiple of 4.

  @return The value read.
**/
UINT32
EFIAPI
MmioRead32 (
  IN UINTN  Address
  )
{
  return *(volatile UINT32 *)Address;
}

/**
  Write a 32-bit memory-mapped register.

  @param[in]  Address  The register's address; a multiple of 4.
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
  *(volatile UINT32 *)Address = Value;
  return Value;
}
