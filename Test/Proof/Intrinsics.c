/** @file
  What the analysis assumes of the processor and its buses: the contracts
  of the port and MMIO accessors (IoLib) and of BaseLib's processor
  intrinsics, which are instructions rather than C. Every read returns any
  value of its width; no access touches memory the C code can see.

  Copyright (c) 2026, Quarn Firmware. All rights reserved.
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/

#include <Base.h>
#include <Library/BaseLib.h>
#include <Library/IoLib.h>

#include "Harness.h"

//
// The devices' state: everything written goes here, every read comes from
// here, and nothing constrains what a read returns.
//
volatile UINT8  mProofDevices;
BOOLEAN         mProofInterruptFlag;

/*@ requires Port <= 0xFFFF;
    assigns \result \from Port, mProofDevices; */
UINT8 EFIAPI IoRead8 (IN UINTN Port);

/*@ requires Port <= 0xFFFF;
    assigns mProofDevices \from Port, Value;
    assigns \result \from Value;
    ensures \result == Value; */
UINT8 EFIAPI IoWrite8 (IN UINTN Port, IN UINT8 Value);

/*@ requires Port <= 0xFFFC && Port % 4 == 0;
    assigns \result \from Port, mProofDevices; */
UINT32 EFIAPI IoRead32 (IN UINTN Port);

/*@ requires Port <= 0xFFFC && Port % 4 == 0;
    assigns mProofDevices \from Port, Value;
    assigns \result \from Value;
    ensures \result == Value; */
UINT32 EFIAPI IoWrite32 (IN UINTN Port, IN UINT32 Value);

/*@ requires Address <= 0xFFFFFFFC && Address % 4 == 0;
    assigns \result \from Address, mProofDevices; */
UINT32 EFIAPI MmioRead32 (IN UINTN Address);

/*@ requires Address <= 0xFFFFFFFC && Address % 4 == 0;
    assigns mProofDevices \from Address, Value;
    assigns \result \from Value;
    ensures \result == Value; */
UINT32 EFIAPI MmioWrite32 (IN UINTN Address, IN UINT32 Value);

/*@ assigns mProofDevices \from mProofDevices; */
VOID EFIAPI CpuBreakpoint (VOID);

/*@ assigns mProofInterruptFlag \from \nothing;
    ensures mProofInterruptFlag == FALSE; */
VOID EFIAPI DisableInterrupts (VOID);

/*@ assigns mProofInterruptFlag \from \nothing;
    ensures mProofInterruptFlag == TRUE; */
VOID EFIAPI EnableInterrupts (VOID);

/*@ assigns \result \from mProofInterruptFlag; */
UINTN EFIAPI AsmReadEflags (VOID);
