/** @file
  The platform's console: a write-only UART at the platform's second COM
  port, with no receive side and no settings to change.

  Copyright (c) 2026, Quarn Firmware. All rights reserved.
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/

#include <Base.h>
#include <Library/IoLib.h>
#include <Library/PlatformHookLib.h>
#include <Library/SerialPortLib.h>

#define PLATFORM_UART_BASE  0x2F8

/**
  Prepare the platform for its UART.

  @return The status of the platform hook.
**/
RETURN_STATUS
EFIAPI
SerialPortInitialize (
  VOID
  )
{
  return PlatformHookSerialPortInitialize ();
}

/**
  Write bytes to the UART's transmit register.

  @param[in]  Buffer         The bytes.
  @param[in]  NumberOfBytes  How many.

  @return NumberOfBytes.
**/
UINTN
EFIAPI
SerialPortWrite (
  IN UINT8  *Buffer,
  IN UINTN  NumberOfBytes
  )
{
  UINTN  Index;

  for (Index = 0; Index < NumberOfBytes; Index++) {
    IoWrite8 (PLATFORM_UART_BASE, Buffer[Index]);
  }

  return NumberOfBytes;
}

/**
  Read nothing: the console has no receive side.

  @param[out]  Buffer         Not written.
  @param[in]   NumberOfBytes  Ignored.

  @retval 0  Always.
**/
UINTN
EFIAPI
SerialPortRead (
  OUT UINT8  *Buffer,
  IN  UINTN  NumberOfBytes
  )
{
  return 0;
}

/**
  Say that no byte is waiting.

  @retval FALSE  Always.
**/
BOOLEAN
EFIAPI
SerialPortPoll (
  VOID
  )
{
  return FALSE;
}

/**
  Refuse to change the control bits.

  @param[in]  Control  Ignored.

  @retval RETURN_UNSUPPORTED  Always.
**/
RETURN_STATUS
EFIAPI
SerialPortSetControl (
  IN UINT32  Control
  )
{
  return RETURN_UNSUPPORTED;
}

/**
  Refuse to report the control bits.

  @param[out]  Control  Not written.

  @retval RETURN_UNSUPPORTED  Always.
**/
RETURN_STATUS
EFIAPI
SerialPortGetControl (
  OUT UINT32  *Control
  )
{
  return RETURN_UNSUPPORTED;
}

/**
  Refuse to change the line settings.

  @retval RETURN_UNSUPPORTED  Always.
**/
RETURN_STATUS
EFIAPI
SerialPortSetAttributes (
  IN OUT UINT64              *BaudRate,
  IN OUT UINT32              *ReceiveFifoDepth,
  IN OUT UINT32              *Timeout,
  IN OUT EFI_PARITY_TYPE     *Parity,
  IN OUT UINT8               *DataBits,
  IN OUT EFI_STOP_BITS_TYPE  *StopBits
  )
{
  return RETURN_UNSUPPORTED;
}
