/** @file
  Serial port library for a mirrored pair of 16550-compatible UARTs.

  The first UART sits at 0x3F8, the second at 0x2F8; every operation that
  touches both handles 0x3F8 first. Both are programmed at the baud rate
  that CMOS byte 0x6F selects against a 115200 reference, and every byte of
  output goes to 0x3F8 and then to 0x2F8. Output is polled: the transmitter
  is waited for once per FIFO-sized chunk, and the chunk is then written
  without polling, relying on the emptied FIFO. The host bridge's
  configuration byte 0xFC equal to 4 switches on a strict check of the FIFO
  state before each write.

  The UARTs are the legacy pair that the chipset's LPC decode and the
  Super I/O place in I/O space, so their registers are I/O ports only; the
  driver's build refuses PcdSerialUseMmio TRUE.

  Input comes from the configured base (0x3F8) alone. The line settings are
  fixed at build time and the control bits are not managed, so setting
  attributes or control bits, and reading control bits, are unsupported.

  Copyright (c) 2026, Quarn Firmware. All rights reserved.
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/

#include <Base.h>
#include <Library/BaseLib.h>
#include <Library/IoLib.h>
#include <Library/PciLib.h>
#include <Library/PcdLib.h>
#include <Library/PlatformHookLib.h>
#include <Library/SerialPortLib.h>

#include "SerialPortLibInternal.h"

//
// 16550 registers, by offset from the base, each with the bits of it that
// this library uses.
//
#define R_UART_RBR              0             // receive buffer (read)
#define R_UART_THR              0             // transmit holding (write)
#define R_UART_DLL              0             // divisor latch low (with DLAB)
#define R_UART_DLM              1             // divisor latch high (with DLAB)
#define R_UART_IIR              2             // interrupt identification (read)
#define   B_UART_IIR_FIFOS      (BIT7 | BIT6) // FIFO status: both set while the FIFOs are on
#define R_UART_FCR              2             // FIFO control (write)
#define   B_UART_FCR_FIFOE      BIT0          // FIFO enable
#define   B_UART_FCR_RXRST      BIT1          // receive FIFO reset
#define   B_UART_FCR_TXRST      BIT2          // transmit FIFO reset
#define   B_UART_FCR_FIFO64     BIT5          // 64-byte FIFO
#define R_UART_LCR              3             // line control
#define   B_UART_LCR_LINE_MASK  0x3F          // bits 5:0: word length, stop bits, parity
#define   B_UART_LCR_DLAB       BIT7          // divisor latch access
#define R_UART_MCR              4             // modem control
#define R_UART_LSR              5             // line status
#define   B_UART_LSR_RXRDY      BIT0          // received data ready
#define   B_UART_LSR_TXRDY      BIT5          // transmit holding register empty
#define   B_UART_LSR_TEMT       BIT6          // transmitter empty
#define R_UART_MSR              6             // modem status
#define   B_UART_MSR_CTS        BIT4          // clear to send
#define   B_UART_MSR_DSR        BIT5          // data set ready

//
// FIFO on with both FIFOs reset (0x07): written before each write when the
// strict FIFO check is on.
//
#define B_UART_FCR_ENABLE_AND_RESET  (B_UART_FCR_FIFOE | B_UART_FCR_RXRST | B_UART_FCR_TXRST)

//
// The bits of PcdSerialFifoControl that programming a UART writes (0x21):
// FIFO enable and 64-byte FIFO, not the resets.
//
#define B_UART_FCR_ENABLE_AND_SIZE  (B_UART_FCR_FIFOE | B_UART_FCR_FIFO64)

//
// The baud selector: bits 1 and 2 of CMOS byte 0x6F.
//
#define CMOS_INDEX_PORT          0x70
#define CMOS_DATA_PORT           0x71
#define CMOS_BAUD_SELECT_OFFSET  0x6F
#define CMOS_BAUD_SELECT_MASK    0x06

#define SERIAL_REFERENCE_BAUD  115200

//
// The host bridge's configuration byte 0xFC; the value 4 asks for the
// strict FIFO check.
//
#define HOST_BRIDGE_FIFO_SWITCH  PCI_LIB_ADDRESS (0, 0, 0, 0xFC)
#define STRICT_FIFO_ON           4

///
/// Baud rates by selector value (CMOS 0x6F & 0x06) >> 1.
///
STATIC CONST UINT32  mSerialBaudRates[] = { 115200, 57600, 19200, 9600 };

///
/// The mirror pair, in the order every operation handles it.
///
STATIC CONST UINTN  mSerialMirrorBases[] = { 0x3F8, 0x2F8 };

/**
  Read a UART register, an I/O port.

  @param[in]  Base    The UART's base.
  @param[in]  Offset  The register's offset.

  @return The register's value.
**/
STATIC
UINT8
SerialPortReadRegister (
  IN UINTN  Base,
  IN UINTN  Offset
  )
{
  return IoRead8 (Base + (Offset * PcdGet32 (PcdSerialRegisterStride)));
}

/**
  Write a UART register, an I/O port.

  @param[in]  Base    The UART's base.
  @param[in]  Offset  The register's offset.
  @param[in]  Value   The value.

  @return Value.
**/
STATIC
UINT8
SerialPortWriteRegister (
  IN UINTN  Base,
  IN UINTN  Offset,
  IN UINT8  Value
  )
{
  return IoWrite8 (Base + (Offset * PcdGet32 (PcdSerialRegisterStride)), Value);
}

/**
  Return the configured base of the serial port.

  No PCI-attached UART is configured, so the configured base is the
  register base.

  @return The configured base; 0 when none is configured.
**/
STATIC
UINTN
GetSerialRegisterBase (
  VOID
  )
{
  return (UINTN)PcdGet64 (PcdSerialRegisterBase);
}

/**
  Tell whether the UART may be written, as hardware flow control sees it.

  @param[in]  Base  The UART's base.

  @retval TRUE   The UART may be written.
  @retval FALSE  The peer holds the line.
**/
BOOLEAN
SerialPortWritable (
  IN UINTN  Base
  )
{
  UINT8  ModemStatus;

  if (!PcdGetBool (PcdSerialUseHardwareFlowControl)) {
    return TRUE;
  }

  ModemStatus = SerialPortReadRegister (Base, R_UART_MSR) & (B_UART_MSR_DSR | B_UART_MSR_CTS);
  if (PcdGetBool (PcdSerialDetectCable)) {
    //
    // A cable must be present (DSR) and the peer ready (CTS).
    //
    return (BOOLEAN)(ModemStatus == (B_UART_MSR_DSR | B_UART_MSR_CTS));
  }

  //
  // Without cable detection only a present peer that is not ready holds
  // the line.
  //
  return (BOOLEAN)(ModemStatus != B_UART_MSR_DSR);
}

/**
  Wait until both the holding register and the transmitter are empty.

  @param[in]  Base  The UART's base.
**/
STATIC
VOID
SerialPortWaitIdle (
  IN UINTN  Base
  )
{
  while ((SerialPortReadRegister (Base, R_UART_LSR) & (B_UART_LSR_TEMT | B_UART_LSR_TXRDY)) !=
         (B_UART_LSR_TEMT | B_UART_LSR_TXRDY))
  {
  }
}

/**
  Read the baud selector from CMOS and return the divisor it asks for.

  @return The divisor latch value.
**/
STATIC
UINT32
SerialPortDivisorFromCmos (
  VOID
  )
{
  UINT8  Select;

  IoWrite8 (CMOS_INDEX_PORT, CMOS_BAUD_SELECT_OFFSET);
  Select = IoRead8 (CMOS_DATA_PORT) & CMOS_BAUD_SELECT_MASK;
  return (UINT32)DivU64x32 (SERIAL_REFERENCE_BAUD, mSerialBaudRates[Select >> 1]);
}

/**
  Tell whether earlier firmware left the UART at the configured line control
  and the given divisor.

  The divisor latch is read whatever the line control showed, and DLAB is
  clear again afterwards.

  @param[in]  Base     The UART's base.
  @param[in]  Divisor  The divisor wanted.

  @retval TRUE   The UART is set up.
  @retval FALSE  It needs programming.
**/
STATIC
BOOLEAN
SerialPortIsSetUp (
  IN UINTN   Base,
  IN UINT32  Divisor
  )
{
  BOOLEAN  LineControlMatches;
  UINT32   Latch;

  LineControlMatches = (BOOLEAN)((SerialPortReadRegister (Base, R_UART_LCR) & B_UART_LCR_LINE_MASK) ==
                                 (PcdGet8 (PcdSerialLineControl) & B_UART_LCR_LINE_MASK));

  //
  // Setting DLAB turns offsets 0 and 1 into the divisor latch. Each LCR
  // write starts from a fresh read, so the line settings stay as they are
  // and only DLAB changes.
  //
  SerialPortWriteRegister (Base, R_UART_LCR, (UINT8)(SerialPortReadRegister (Base, R_UART_LCR) | B_UART_LCR_DLAB));
  Latch  = (UINT32)SerialPortReadRegister (Base, R_UART_DLM) << 8;
  Latch |= SerialPortReadRegister (Base, R_UART_DLL);
  SerialPortWriteRegister (Base, R_UART_LCR, (UINT8)(SerialPortReadRegister (Base, R_UART_LCR) & ~B_UART_LCR_DLAB));

  return (BOOLEAN)(LineControlMatches && (Latch == Divisor));
}

/**
  Program one UART: divisor, line control, FIFO and modem control. The
  interrupt-enable register is left as it is.

  @param[in]  Base     The UART's base.
  @param[in]  Divisor  The divisor latch value.
**/
STATIC
VOID
SerialPortProgram (
  IN UINTN   Base,
  IN UINT32  Divisor
  )
{
  //
  // A character still in the transmitter would go out garbled once the
  // divisor changes: wait until the UART has sent everything.
  //
  SerialPortWaitIdle (Base);

  //
  // With DLAB set, offsets 0 and 1 are the divisor latch. The write that
  // sets the line control clears DLAB, which closes the latch again.
  //
  SerialPortWriteRegister (Base, R_UART_LCR, B_UART_LCR_DLAB);
  SerialPortWriteRegister (Base, R_UART_DLM, (UINT8)(Divisor >> 8));
  SerialPortWriteRegister (Base, R_UART_DLL, (UINT8)(Divisor & 0xFF));
  SerialPortWriteRegister (Base, R_UART_LCR, (UINT8)(PcdGet8 (PcdSerialLineControl) & B_UART_LCR_LINE_MASK));

  //
  // Only the enable and size bits of the configured value are written, not
  // its reset bits. Turning the FIFOs off first empties both, so they come
  // back on empty whatever earlier firmware left in them.
  //
  SerialPortWriteRegister (Base, R_UART_FCR, 0x00);
  SerialPortWriteRegister (Base, R_UART_FCR, (UINT8)(PcdGet8 (PcdSerialFifoControl) & B_UART_FCR_ENABLE_AND_SIZE));

  //
  // The console is polled and uses no flow control. All modem control bits
  // clear: DTR and RTS inactive; OUT2 off, which on PC-compatible boards
  // keeps the UART's interrupt away from the interrupt controller; and
  // loopback off, so the transmitter drives the line and not its own
  // receiver.
  //
  SerialPortWriteRegister (Base, R_UART_MCR, 0x00);
}

/**
  Prepare the platform and program both UARTs of the mirror pair at the
  baud rate CMOS selects. A UART that earlier firmware already set up that
  way is left alone.

  @retval RETURN_SUCCESS       Both UARTs are ready.
  @retval RETURN_DEVICE_ERROR  No serial port base is configured.
  @return The error of the platform's preparation, unchanged.
**/
RETURN_STATUS
EFIAPI
SerialPortInitialize (
  VOID
  )
{
  RETURN_STATUS  Status;
  UINT32         Divisor;
  UINTN          Index;

  Status = PlatformHookSerialPortInitialize ();
  if (RETURN_ERROR (Status)) {
    return Status;
  }

  if (GetSerialRegisterBase () == 0) {
    return RETURN_DEVICE_ERROR;
  }

  Divisor = SerialPortDivisorFromCmos ();

  for (Index = 0; Index < ARRAY_SIZE (mSerialMirrorBases); Index++) {
    if (!SerialPortIsSetUp (mSerialMirrorBases[Index], Divisor)) {
      SerialPortProgram (mSerialMirrorBases[Index], Divisor);
    }
  }

  return RETURN_SUCCESS;
}

/**
  Write NumberOfBytes bytes of Buffer to both UARTs, 0x3F8 first for each
  byte. NumberOfBytes 0 waits until both transmitters are idle.

  The FIFO state is checked at the configured base before each chunk: FIFO
  status bits of zero (FIFO off or absent), or with the strict switch on
  anything but both bits set, abandon the write.

  A Buffer that is not NULL must hold NumberOfBytes bytes.

  @param[in]  Buffer         The bytes to send.
  @param[in]  NumberOfBytes  How many to send.

  @return NumberOfBytes when all were sent; 0 for a flush, a NULL Buffer, no
          configured base, or an abandoned write.
**/
UINTN
EFIAPI
SerialPortWrite (
  IN UINT8  *Buffer,
  IN UINTN  NumberOfBytes
  )
{
  UINTN    Base;
  BOOLEAN  StrictFifo;
  UINTN    FifoSize;
  UINTN    Result;
  UINTN    Index;
  UINT8    FifoStatus;

  if (Buffer == NULL) {
    return 0;
  }

  Base = GetSerialRegisterBase ();
  if (Base == 0) {
    return 0;
  }

  StrictFifo = (BOOLEAN)(PciRead8 (HOST_BRIDGE_FIFO_SWITCH) == STRICT_FIFO_ON);

  if (NumberOfBytes == 0) {
    for (Index = 0; Index < ARRAY_SIZE (mSerialMirrorBases); Index++) {
      SerialPortWaitIdle (mSerialMirrorBases[Index]);
    }

    for (Index = 0; Index < ARRAY_SIZE (mSerialMirrorBases); Index++) {
      while (!SerialPortWritable (mSerialMirrorBases[Index])) {
      }
    }

    return 0;
  }

  if ((PcdGet8 (PcdSerialFifoControl) & B_UART_FCR_FIFOE) == 0) {
    FifoSize = 1;
  } else if ((PcdGet8 (PcdSerialFifoControl) & B_UART_FCR_FIFO64) == 0) {
    FifoSize = 16;
  } else {
    FifoSize = PcdGet32 (PcdSerialExtendedTxFifoSize);
  }

  if (StrictFifo) {
    SerialPortWriteRegister (Base, R_UART_FCR, B_UART_FCR_ENABLE_AND_RESET);
  }

  Result = NumberOfBytes;
  while (NumberOfBytes != 0) {
    FifoStatus = SerialPortReadRegister (Base, R_UART_IIR) & B_UART_IIR_FIFOS;
    if ((FifoStatus == 0) || (StrictFifo && (FifoStatus != B_UART_IIR_FIFOS))) {
      return 0;
    }

    for (Index = 0; Index < ARRAY_SIZE (mSerialMirrorBases); Index++) {
      while ((SerialPortReadRegister (mSerialMirrorBases[Index], R_UART_LSR) & B_UART_LSR_TEMT) == 0) {
      }
    }

    for (Index = 0; (Index < FifoSize) && (NumberOfBytes != 0); Index++) {
      while (!SerialPortWritable (mSerialMirrorBases[0]) && !SerialPortWritable (mSerialMirrorBases[1])) {
      }

      SerialPortWriteRegister (mSerialMirrorBases[0], R_UART_THR, *Buffer);
      SerialPortWriteRegister (mSerialMirrorBases[1], R_UART_THR, *Buffer);
      Buffer++;
      NumberOfBytes--;
    }
  }

  return Result;
}

/**
  Read NumberOfBytes bytes from the UART at the configured base into
  Buffer, waiting for each until the UART reports received data. The
  modem control lines are not driven.

  A Buffer that is not NULL must have room for NumberOfBytes bytes.

  @param[out] Buffer         Receives the bytes.
  @param[in]  NumberOfBytes  How many to read.

  @return NumberOfBytes; 0 for a NULL Buffer or no configured base.
**/
UINTN
EFIAPI
SerialPortRead (
  OUT UINT8  *Buffer,
  IN  UINTN  NumberOfBytes
  )
{
  UINTN  Base;
  UINTN  Index;

  if (Buffer == NULL) {
    return 0;
  }

  Base = GetSerialRegisterBase ();
  if (Base == 0) {
    return 0;
  }

  for (Index = 0; Index < NumberOfBytes; Index++) {
    while ((SerialPortReadRegister (Base, R_UART_LSR) & B_UART_LSR_RXRDY) == 0) {
    }

    Buffer[Index] = SerialPortReadRegister (Base, R_UART_RBR);
  }

  return NumberOfBytes;
}

/**
  Tell whether the UART at the configured base holds a received byte.

  @retval TRUE   A byte is waiting to be read.
  @retval FALSE  None is, or no serial port base is configured.
**/
BOOLEAN
EFIAPI
SerialPortPoll (
  VOID
  )
{
  UINTN  Base;

  Base = GetSerialRegisterBase ();
  if (Base == 0) {
    return FALSE;
  }

  return (BOOLEAN)((SerialPortReadRegister (Base, R_UART_LSR) & B_UART_LSR_RXRDY) != 0);
}

/**
  Setting control bits is not supported: the modem control register keeps
  what SerialPortInitialize wrote. Touches no register.

  @param[in]  Control  Not used.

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
  Reading control bits is not supported. Touches no register and does not
  write Control.

  @param[out] Control  Not written.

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
  Setting line attributes is not supported: both UARTs keep the line
  control of the build and the baud rate CMOS selects. Touches no register
  and writes none of the parameters.

  @param[in,out]  BaudRate          Not used.
  @param[in,out]  ReceiveFifoDepth  Not used.
  @param[in,out]  Timeout           Not used.
  @param[in,out]  Parity            Not used.
  @param[in,out]  DataBits          Not used.
  @param[in,out]  StopBits          Not used.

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
