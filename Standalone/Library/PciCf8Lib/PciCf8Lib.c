/** @file
  PCI configuration access through configuration mechanism #1: an address
  written to port 0xCF8 selects a dword of configuration space, which then
  reads and writes through the data ports 0xCFC to 0xCFF.

  The address port is shared with every other user of the mechanism, so
  each access runs with interrupts disabled and puts back the address that
  0xCF8 held before.

  Copyright (c) 2026, Quarn Firmware. All rights reserved.
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/

#include <Base.h>
#include <Library/BaseLib.h>
#include <Library/IoLib.h>
#include <Library/PciLib.h>

#define PCI_CONFIGURATION_ADDRESS_PORT  0xCF8
#define PCI_CONFIGURATION_DATA_PORT     0xCFC

//
// Configuration address: enable bit 31, bus 23:16, device 15:11,
// function 10:8, dword-aligned register 7:2.
//
#define PCI_CF8_ENABLE  0x80000000

/**
  Translate a PciLib address (bus 27:20, device 19:15, function 14:12,
  register 11:0) into the configuration address for port 0xCF8.

  @param[in]  Address  The PciLib address.

  @return The value to write to port 0xCF8.
**/
STATIC
UINT32
PciLibAddressToCf8 (
  IN UINTN  Address
  )
{
  return PCI_CF8_ENABLE |
         (UINT32)(((Address >> 20) & 0xFF) << 16) |
         (UINT32)(((Address >> 15) & 0x1F) << 11) |
         (UINT32)(((Address >> 12) & 0x07) << 8) |
         (UINT32)(Address & 0xFC);
}

/**
  Read one byte of configuration space.

  @param[in]  Address  The PciLib address of the byte.

  @return The byte read.
**/
UINT8
EFIAPI
PciRead8 (
  IN UINTN  Address
  )
{
  BOOLEAN  InterruptState;
  UINT32   SavedAddress;
  UINT8    Value;

  InterruptState = SaveAndDisableInterrupts ();
  SavedAddress   = IoRead32 (PCI_CONFIGURATION_ADDRESS_PORT);
  IoWrite32 (PCI_CONFIGURATION_ADDRESS_PORT, PciLibAddressToCf8 (Address));
  Value = IoRead8 (PCI_CONFIGURATION_DATA_PORT + (UINT16)(Address & 3));
  IoWrite32 (PCI_CONFIGURATION_ADDRESS_PORT, SavedAddress);
  SetInterruptState (InterruptState);
  return Value;
}
