/** @file
  Byte input and output on the platform's serial debug port.

  Copyright (c) 2026, Quarn Firmware. All rights reserved.
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/

#ifndef __SERIAL_PORT_LIB__
#define __SERIAL_PORT_LIB__

#include <Uefi/UefiBaseType.h>

/**
  Prepare the serial port for output.

  @retval RETURN_SUCCESS  The port is ready.
  @return An error from the platform's preparation or the port itself.
**/
RETURN_STATUS
EFIAPI
SerialPortInitialize (
  VOID
  );

/**
  Write NumberOfBytes bytes of Buffer to the serial port. NumberOfBytes 0
  flushes the transmitter.

  @param[in]  Buffer         The bytes to send.
  @param[in]  NumberOfBytes  How many to send.

  @return The number of bytes sent, or 0.
**/
UINTN
EFIAPI
SerialPortWrite (
  IN UINT8  *Buffer,
  IN UINTN  NumberOfBytes
  );

/**
  Read NumberOfBytes bytes from the serial port into Buffer, waiting for
  each.

  @param[out] Buffer         Receives the bytes.
  @param[in]  NumberOfBytes  How many to read.

  @return The number of bytes read, or 0.
**/
UINTN
EFIAPI
SerialPortRead (
  OUT UINT8  *Buffer,
  IN  UINTN  NumberOfBytes
  );

/**
  Tell whether a received byte is waiting at the serial port.

  @retval TRUE   A received byte is waiting to be read.
  @retval FALSE  None is.
**/
BOOLEAN
EFIAPI
SerialPortPoll (
  VOID
  );

/**
  Set the serial port's control bits.

  @param[in]  Control  The EFI_SERIAL_* control bits to set.

  @retval RETURN_SUCCESS      The bits are set.
  @retval RETURN_UNSUPPORTED  The port does not support it.
  @return Another error of the port.
**/
RETURN_STATUS
EFIAPI
SerialPortSetControl (
  IN UINT32  Control
  );

/**
  Read the serial port's control bits.

  @param[out] Control  Receives the EFI_SERIAL_* control bits.

  @retval RETURN_SUCCESS      Control holds the bits.
  @retval RETURN_UNSUPPORTED  The port does not support it.
  @return Another error of the port.
**/
RETURN_STATUS
EFIAPI
SerialPortGetControl (
  OUT UINT32  *Control
  );

/**
  Set the serial port's line attributes. Each value of 0 (or Default)
  asks for the port's default, and each receives the value set.

  @param[in,out]  BaudRate          The baud rate.
  @param[in,out]  ReceiveFifoDepth  The receive FIFO's depth.
  @param[in,out]  Timeout           The timeout for one character, in
                                    microseconds.
  @param[in,out]  Parity            The parity.
  @param[in,out]  DataBits          The data bits per character.
  @param[in,out]  StopBits          The stop bits.

  @retval RETURN_SUCCESS      The attributes are set.
  @retval RETURN_UNSUPPORTED  The port does not support it.
  @return Another error of the port.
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
  );

#endif
