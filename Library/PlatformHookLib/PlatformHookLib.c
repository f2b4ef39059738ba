/** @file
  Serial platform initialization: before the two UARTs at 0x3F8 and 0x2F8
  can be reached, the chipset's LPC bridge must forward the legacy COM
  ranges to the LPC bus, and the Super I/O must have its two UART logical
  devices placed at those bases and activated.

  The chipset steps use the PCI configuration ports directly, without the
  interrupt masking and the save and restore of 0xCF8 of the PCI library,
  and leave 0xCF8 holding the LPC bridge's decode register address.

  Copyright (c) 2026, Quarn Firmware. All rights reserved.
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/

#include <Base.h>
#include <Library/IoLib.h>
#include <Library/PlatformHookLib.h>

#include "PlatformHookLibInternal.h"

#define PCI_CONFIGURATION_ADDRESS_PORT  0xCF8
#define PCI_CONFIGURATION_DATA_PORT     0xCFC

//
// Configuration addresses (mechanism #1) of the registers used:
// bus 0, device 31, function 1, register 0x10: the base of the chipset's
// private register window; bus 0, device 31, function 0, register 0x80:
// the LPC bridge's I/O decode (bits 15:0) and I/O enable (bits 31:16).
//
#define PRIVATE_WINDOW_BASE_CONFIG_ADDRESS  0x8000F910
#define LPC_IO_DECODE_CONFIG_ADDRESS        0x8000F880

//
// The window register's low byte holds type bits, not address bits.
//
#define PRIVATE_WINDOW_BASE_MASK  0xFFFFFF00

//
// Mirrors of the LPC decode and enable registers inside the window.
//
#define PRIVATE_WINDOW_LPC_DECODE_MIRROR  0x00EF2770
#define PRIVATE_WINDOW_LPC_ENABLE_MIRROR  0x00EF2774

//
// Decode: COM A at 0x3F8-0x3FF, COM B at 0x2F8-0x2FF, floppy at 0x370. The
// mask covers the COM A, COM B, parallel and floppy fields.
//
#define LPC_IO_DECODE_VALUE  0x1010
#define LPC_IO_DECODE_MASK   0x1377

//
// Enable: COM A, COM B, floppy, keyboard controller (0x60/0x64) and the
// configuration port pairs 0x2E/0x2F and 0x4E/0x4F. The mirror update
// touches bits 0 to 3 only.
//
#define LPC_IO_ENABLE_VALUE  0x340B
#define LPC_IO_ENABLE_MASK   0x000F

//
// Super I/O configuration ports and its Plug and Play registers.
//
#define SIO_INDEX_PORT               0x4E
#define SIO_DATA_PORT                0x4F
#define SIO_REGISTER_LOGICAL_DEVICE  0x07
#define SIO_REGISTER_ACTIVATE        0x30
#define SIO_REGISTER_IO_BASE_HIGH    0x60
#define SIO_REGISTER_IO_BASE_LOW     0x61
#define SIO_REGISTER_INTERRUPT       0x70
#define SIO_LOGICAL_DEVICE_UART_A    0x03
#define SIO_LOGICAL_DEVICE_UART_B    0x02
#define SIO_ACTIVE                   0x01

typedef struct {
  UINT8    Register;
  UINT8    Value;
} SIO_REGISTER_SETTING;

///
/// Places logical device 3 at 0x3F8 on IRQ 4 and logical device 2 at
/// 0x2F8 on IRQ 3, activating each.
///
STATIC CONST SIO_REGISTER_SETTING  mSioUartTable[] = {
  { SIO_REGISTER_LOGICAL_DEVICE, SIO_LOGICAL_DEVICE_UART_A },
  { SIO_REGISTER_IO_BASE_HIGH,   0x03                      },
  { SIO_REGISTER_IO_BASE_LOW,    0xF8                      },
  { SIO_REGISTER_INTERRUPT,      0x04                      },
  { SIO_REGISTER_ACTIVATE,       SIO_ACTIVE                },
  { SIO_REGISTER_LOGICAL_DEVICE, SIO_LOGICAL_DEVICE_UART_B },
  { SIO_REGISTER_IO_BASE_HIGH,   0x02                      },
  { SIO_REGISTER_IO_BASE_LOW,    0xF8                      },
  { SIO_REGISTER_INTERRUPT,      0x03                      },
  { SIO_REGISTER_ACTIVATE,       SIO_ACTIVE                }
};

/**
  Write one Super I/O register: its number to the index port, then the
  value to the data port.

  @param[in]  Register  The register number.
  @param[in]  Value     The value.
**/
STATIC
VOID
SioWrite (
  IN UINT8  Register,
  IN UINT8  Value
  )
{
  IoWrite8 (SIO_INDEX_PORT, Register);
  IoWrite8 (SIO_DATA_PORT, Value);
}

/**
  Select a logical device and read its activate register.

  @param[in]  LogicalDevice  The logical device number.

  @return The activate byte.
**/
STATIC
UINT8
SioReadActivate (
  IN UINT8  LogicalDevice
  )
{
  SioWrite (SIO_REGISTER_LOGICAL_DEVICE, LogicalDevice);
  IoWrite8 (SIO_INDEX_PORT, SIO_REGISTER_ACTIVATE);
  return IoRead8 (SIO_DATA_PORT);
}

/**
  Read-modify-write one 32-bit register of the private window: clear the
  bits of Mask, then set those of Value inside Mask.

  @param[in]  Address  The register's physical address.
  @param[in]  Value    The bits to set.
  @param[in]  Mask     The field being updated.
**/
STATIC
VOID
WindowUpdate32 (
  IN UINT32  Address,
  IN UINT32  Value,
  IN UINT32  Mask
  )
{
  MmioWrite32 (Address, (MmioRead32 (Address) & ~Mask) | (Value & Mask));
}

/**
  Place and activate the Super I/O's two UARTs, unless earlier firmware has
  activated either of them already.

  No configuration-mode entry or exit sequence is sent.
**/
STATIC
VOID
ProgramSioUarts (
  VOID
  )
{
  UINT8  ActivateUartA;
  UINT8  ActivateUartB;
  UINTN  Index;

  ActivateUartA = SioReadActivate (SIO_LOGICAL_DEVICE_UART_A);
  ActivateUartB = SioReadActivate (SIO_LOGICAL_DEVICE_UART_B);
  if ((ActivateUartA == SIO_ACTIVE) || (ActivateUartB == SIO_ACTIVE)) {
    return;
  }

  for (Index = 0; Index < ARRAY_SIZE (mSioUartTable); Index++) {
    SioWrite (mSioUartTable[Index].Register, mSioUartTable[Index].Value);
  }
}

/**
  Open the LPC bridge's decode of the legacy COM ranges, then program the
  Super I/O.

  The decode is opened in the window's mirrors (when the window exists) and
  in the bridge itself.
**/
VOID
ProgramLpcDecode (
  VOID
  )
{
  UINT32  WindowBase;

  IoWrite32 (PCI_CONFIGURATION_ADDRESS_PORT, PRIVATE_WINDOW_BASE_CONFIG_ADDRESS);
  WindowBase = IoRead32 (PCI_CONFIGURATION_DATA_PORT) & PRIVATE_WINDOW_BASE_MASK;

  //
  // The mirrors are 32-bit physical addresses. A base of zero was never
  // assigned, and from a base too high for the enable mirror, the highest
  // register used, to lie below 4 GiB the addresses would wrap round into
  // ordinary memory: either way the mirrors are left alone. A hidden or
  // absent window function reads all ones, which gives a base too high.
  //
  if ((WindowBase != 0) && (WindowBase <= (MAX_UINT32 - PRIVATE_WINDOW_LPC_ENABLE_MIRROR))) {
    WindowUpdate32 (WindowBase + PRIVATE_WINDOW_LPC_DECODE_MIRROR, LPC_IO_DECODE_VALUE, LPC_IO_DECODE_MASK);
    WindowUpdate32 (WindowBase + PRIVATE_WINDOW_LPC_ENABLE_MIRROR, LPC_IO_ENABLE_VALUE, LPC_IO_ENABLE_MASK);
  }

  IoWrite32 (PCI_CONFIGURATION_ADDRESS_PORT, LPC_IO_DECODE_CONFIG_ADDRESS);
  IoWrite32 (PCI_CONFIGURATION_DATA_PORT, ((UINT32)LPC_IO_ENABLE_VALUE << 16) | LPC_IO_DECODE_VALUE);

  ProgramSioUarts ();
}

/**
  Make the board's two legacy UARTs reachable.

  @retval RETURN_SUCCESS  Always.
**/
RETURN_STATUS
EFIAPI
PlatformHookSerialPortInitialize (
  VOID
  )
{
  ProgramLpcDecode ();
  return RETURN_SUCCESS;
}
