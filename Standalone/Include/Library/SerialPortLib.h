/** @file
  Byte output on the platform's serial debug port.

  Copyright (c) 2026, Quarn Firmware. All rights reserved.
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/

#ifndef __SERIAL_PORT_LIB__
#define __SERIAL_PORT_LIB__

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

#endif
