/** @file
  The functions of the serial port library that are not part of its class
  but have external linkage: the host tests call them directly.

  Copyright (c) 2026, Quarn Firmware. All rights reserved.
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/

#ifndef SERIAL_PORT_LIB_INTERNAL_H_
#define SERIAL_PORT_LIB_INTERNAL_H_

/**
  Tell whether the UART may be written, as hardware flow control sees it.

  @param[in]  Base  The UART's base.

  @retval TRUE   The UART may be written.
  @retval FALSE  The peer holds the line.
**/
BOOLEAN
SerialPortWritable (
  IN UINTN  Base
  );

#endif
