/** @file
  The platform registers the test application sets up and reads back: the
  CMOS bytes the driver takes its settings from, and the two 16550 UARTs it
  programs.

  Copyright (c) 2026, Quarn Firmware. All rights reserved.
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/

#include "QuarnQemuTestApp.h"
#include <Library/IoLib.h>

//
// CMOS index and data ports. Bit 7 of the index port masks NMI; it stays
// clear here, as the driver leaves it.
//
#define CMOS_INDEX_PORT   0x70
#define CMOS_DATA_PORT    0x71
#define CMOS_OFFSET_MASK  0x7F

//
// 16550 registers (stride 1) and the divisor latch access bit.
//
#define UART_DLL          0
#define UART_DLM          1
#define UART_IIR          2
#define UART_LCR          3
#define UART_LCR_DLAB     0x80

/**
  Read a CMOS byte.

  @param[in]  Offset  The CMOS offset, below 0x80.

  @return The byte.
**/
UINT8
CmosRead (
  IN UINT8  Offset
  )
{
  IoWrite8 (CMOS_INDEX_PORT, Offset & CMOS_OFFSET_MASK);
  return IoRead8 (CMOS_DATA_PORT);
}

/**
  Write a CMOS byte.

  @param[in]  Offset  The CMOS offset, below 0x80.
  @param[in]  Value   The byte.
**/
VOID
CmosWrite (
  IN UINT8  Offset,
  IN UINT8  Value
  )
{
  IoWrite8 (CMOS_INDEX_PORT, Offset & CMOS_OFFSET_MASK);
  IoWrite8 (CMOS_DATA_PORT, Value);
}

/**
  Read line control, divisor latch and interrupt identification of a UART,
  leaving its line control as it was.

  While DLAB is set, registers 0 and 1 are the divisor latch instead of the
  data and interrupt-enable registers. The firmware's terminal polls the
  UART from a timer event, so the latch is read at TPL_HIGH_LEVEL, where no
  event can run in between.

  @param[in]  Base   The UART's I/O base.
  @param[out] State  What was read.
**/
VOID
UartReadLineState (
  IN  UINT16           Base,
  OUT UART_LINE_STATE  *State
  )
{
  EFI_TPL  OldTpl;
  UINT8    LineControl;
  UINT8    Low;
  UINT8    High;

  OldTpl      = mAppBootServices->RaiseTPL (TPL_HIGH_LEVEL);
  LineControl = IoRead8 (Base + UART_LCR);
  IoWrite8 (Base + UART_LCR, LineControl | UART_LCR_DLAB);
  Low  = IoRead8 (Base + UART_DLL);
  High = IoRead8 (Base + UART_DLM);
  IoWrite8 (Base + UART_LCR, LineControl);
  State->InterruptId = IoRead8 (Base + UART_IIR);
  mAppBootServices->RestoreTPL (OldTpl);

  State->LineControl = LineControl;
  State->Divisor     = (UINT16)((High << 8) | Low);
}

/**
  Set the divisor latch of a UART, leaving its line control as it was.

  As in UartReadLineState, the latch is written at TPL_HIGH_LEVEL, so that
  the firmware's terminal cannot poll the UART while DLAB is set.

  @param[in]  Base     The UART's I/O base.
  @param[in]  Divisor  The divisor.
**/
VOID
UartWriteDivisor (
  IN UINT16  Base,
  IN UINT16  Divisor
  )
{
  EFI_TPL  OldTpl;
  UINT8    LineControl;

  OldTpl      = mAppBootServices->RaiseTPL (TPL_HIGH_LEVEL);
  LineControl = IoRead8 (Base + UART_LCR);
  IoWrite8 (Base + UART_LCR, LineControl | UART_LCR_DLAB);
  IoWrite8 (Base + UART_DLL, (UINT8)Divisor);
  IoWrite8 (Base + UART_DLM, (UINT8)(Divisor >> 8));
  IoWrite8 (Base + UART_LCR, LineControl);
  mAppBootServices->RestoreTPL (OldTpl);
}
