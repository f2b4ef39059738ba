/** @file
  The port and memory-mapped accesses of IoLib on the host: every access goes
  to the platform model, which traces it and hands it to the device that
  answers. EDK II's BaseIoLibIntrinsic supplies the rest of the class (the
  read-modify-write and bit-field functions, the MMIO buffer copies) on top
  of these.

  Copyright (c) 2026, Quarn Firmware. All rights reserved.
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/

#include <Base.h>
#include <Library/DebugLib.h>
#include <Library/IoLib.h>
#include <HostPlatform.h>

/**
  Read a 8-bit I/O port of the model.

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
  Write a 8-bit I/O port of the model.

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
  Read Count 8-bit values from an I/O port of the model into Buffer.

  @param[in]   Port    The port.
  @param[in]   Count   How many values.
  @param[out]  Buffer  Where they go.
**/
VOID
EFIAPI
IoReadFifo8 (
  IN  UINTN  Port,
  IN  UINTN  Count,
  OUT VOID   *Buffer
  )
{
  UINT8  *Value;

  for (Value = Buffer; Count != 0; Count--, Value++) {
    *Value = IoRead8 (Port);
  }
}

/**
  Write Count 8-bit values from Buffer to an I/O port of the model.

  @param[in]  Port    The port.
  @param[in]  Count   How many values.
  @param[in]  Buffer  The values.
**/
VOID
EFIAPI
IoWriteFifo8 (
  IN UINTN  Port,
  IN UINTN  Count,
  IN VOID   *Buffer
  )
{
  UINT8  *Value;

  for (Value = Buffer; Count != 0; Count--, Value++) {
    IoWrite8 (Port, *Value);
  }
}

/**
  Read a 16-bit I/O port of the model.

  @param[in]  Port  The port.

  @return The value read.
**/
UINT16
EFIAPI
IoRead16 (
  IN UINTN  Port
  )
{
  return (UINT16)HostPlatformIoRead ((UINT16)Port, 2);
}

/**
  Write a 16-bit I/O port of the model.

  @param[in]  Port   The port.
  @param[in]  Value  The value.

  @return Value.
**/
UINT16
EFIAPI
IoWrite16 (
  IN UINTN  Port,
  IN UINT16  Value
  )
{
  HostPlatformIoWrite ((UINT16)Port, 2, Value);
  return Value;
}

/**
  Read Count 16-bit values from an I/O port of the model into Buffer.

  @param[in]   Port    The port.
  @param[in]   Count   How many values.
  @param[out]  Buffer  Where they go.
**/
VOID
EFIAPI
IoReadFifo16 (
  IN  UINTN  Port,
  IN  UINTN  Count,
  OUT VOID   *Buffer
  )
{
  UINT16  *Value;

  for (Value = Buffer; Count != 0; Count--, Value++) {
    *Value = IoRead16 (Port);
  }
}

/**
  Write Count 16-bit values from Buffer to an I/O port of the model.

  @param[in]  Port    The port.
  @param[in]  Count   How many values.
  @param[in]  Buffer  The values.
**/
VOID
EFIAPI
IoWriteFifo16 (
  IN UINTN  Port,
  IN UINTN  Count,
  IN VOID   *Buffer
  )
{
  UINT16  *Value;

  for (Value = Buffer; Count != 0; Count--, Value++) {
    IoWrite16 (Port, *Value);
  }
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
  return (UINT32)HostPlatformIoRead ((UINT16)Port, 4);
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
  IN UINTN  Port,
  IN UINT32  Value
  )
{
  HostPlatformIoWrite ((UINT16)Port, 4, Value);
  return Value;
}

/**
  Read Count 32-bit values from an I/O port of the model into Buffer.

  @param[in]   Port    The port.
  @param[in]   Count   How many values.
  @param[out]  Buffer  Where they go.
**/
VOID
EFIAPI
IoReadFifo32 (
  IN  UINTN  Port,
  IN  UINTN  Count,
  OUT VOID   *Buffer
  )
{
  UINT32  *Value;

  for (Value = Buffer; Count != 0; Count--, Value++) {
    *Value = IoRead32 (Port);
  }
}

/**
  Write Count 32-bit values from Buffer to an I/O port of the model.

  @param[in]  Port    The port.
  @param[in]  Count   How many values.
  @param[in]  Buffer  The values.
**/
VOID
EFIAPI
IoWriteFifo32 (
  IN UINTN  Port,
  IN UINTN  Count,
  IN VOID   *Buffer
  )
{
  UINT32  *Value;

  for (Value = Buffer; Count != 0; Count--, Value++) {
    IoWrite32 (Port, *Value);
  }
}

/**
  x86 has no 64-bit port access: the call is a programming error, as in
  every IoLib instance for x86.

  @param[in]  Port  The port.

  @return 0.
**/
UINT64
EFIAPI
IoRead64 (
  IN UINTN  Port
  )
{
  ASSERT (FALSE);
  return 0;
}

/**
  x86 has no 64-bit port access: the call is a programming error, as in
  every IoLib instance for x86.

  @param[in]  Port   The port.
  @param[in]  Value  The value.

  @return 0.
**/
UINT64
EFIAPI
IoWrite64 (
  IN UINTN   Port,
  IN UINT64  Value
  )
{
  ASSERT (FALSE);
  return 0;
}

/**
  Read a 8-bit memory-mapped register of the model.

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
  Write a 8-bit memory-mapped register of the model.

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
  Read a 16-bit memory-mapped register of the model.

  @param[in]  Address  The register's address.

  @return The value read.
**/
UINT16
EFIAPI
MmioRead16 (
  IN UINTN  Address
  )
{
  return (UINT16)HostPlatformMmioRead (Address, 2);
}

/**
  Write a 16-bit memory-mapped register of the model.

  @param[in]  Address  The register's address.
  @param[in]  Value    The value.

  @return Value.
**/
UINT16
EFIAPI
MmioWrite16 (
  IN UINTN  Address,
  IN UINT16  Value
  )
{
  HostPlatformMmioWrite (Address, 2, Value);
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
  IN UINTN  Address,
  IN UINT32  Value
  )
{
  HostPlatformMmioWrite (Address, 4, Value);
  return Value;
}

/**
  Read a 64-bit memory-mapped register of the model.

  @param[in]  Address  The register's address.

  @return The value read.
**/
UINT64
EFIAPI
MmioRead64 (
  IN UINTN  Address
  )
{
  return (UINT64)HostPlatformMmioRead (Address, 8);
}

/**
  Write a 64-bit memory-mapped register of the model.

  @param[in]  Address  The register's address.
  @param[in]  Value    The value.

  @return Value.
**/
UINT64
EFIAPI
MmioWrite64 (
  IN UINTN  Address,
  IN UINT64  Value
  )
{
  HostPlatformMmioWrite (Address, 8, Value);
  return Value;
}
