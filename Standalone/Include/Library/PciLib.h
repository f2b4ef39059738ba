/** @file
  PCI configuration access by PciLib address.

  Copyright (c) 2026, Quarn Firmware. All rights reserved.
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/

#ifndef __PCI_LIB_H__
#define __PCI_LIB_H__

/**
  Build a PciLib address: bus in bits 20-27, device in bits 15-19, function
  in bits 12-14 and the register in bits 0-11.
**/
#define PCI_LIB_ADDRESS(Bus, Device, Function, Register) \
  ((((UINTN) (Bus)) << 20) | (((UINTN) (Device)) << 15) | \
   (((UINTN) (Function)) << 12) | ((UINTN) (Register)))

UINT8  EFIAPI PciRead8 (IN UINTN Address);

#endif
