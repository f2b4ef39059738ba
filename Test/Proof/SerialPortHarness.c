/** @file
  Every function of the serial port library, in any order and any number of
  times, before and after SerialPortInitialize, under any UART and host
  bridge state.

  Copyright (c) 2026, Quarn Firmware. All rights reserved.
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/

#include <Uefi.h>
#include <Library/SerialPortLib.h>

#include "Harness.h"

//
// What a caller guarantees: a buffer that is not NULL holds NumberOfBytes
// bytes.
//
/*@ requires Buffer == \null || \valid_read (Buffer + (0 .. NumberOfBytes - 1)); */
UINTN
EFIAPI
SerialPortWrite (
  IN UINT8  *Buffer,
  IN UINTN  NumberOfBytes
  );

/*@ requires Buffer == \null || \valid (Buffer + (0 .. NumberOfBytes - 1)); */
UINTN
EFIAPI
SerialPortRead (
  OUT UINT8  *Buffer,
  IN  UINTN  NumberOfBytes
  );

STATIC UINT32              mProofControl;
STATIC UINT64              mProofBaudRate;
STATIC UINT32              mProofFifoDepth;
STATIC UINT32              mProofTimeout;
STATIC EFI_PARITY_TYPE     mProofParity;
STATIC UINT8               mProofDataBits;
STATIC EFI_STOP_BITS_TYPE  mProofStopBits;

/**
  SerialPortWrite of NULL with any length, or of a buffer with a length
  that fits it.
**/
STATIC
VOID
ProofSerialWrite (
  VOID
  )
{
  UINT8  *Buffer;
  UINTN  NumberOfBytes;

  if (ProofChoice ()) {
    SerialPortWrite (NULL, (UINTN)ProofAny64 ());
    return;
  }

  Buffer        = ProofBuffer ();
  NumberOfBytes = (UINTN)Frama_C_interval (0, PROOF_BUFFER_SIZE);
  SerialPortWrite (Buffer, NumberOfBytes);
}

/**
  SerialPortRead into NULL with any length, or into a buffer with a length
  that fits it.
**/
STATIC
VOID
ProofSerialRead (
  VOID
  )
{
  UINT8  *Buffer;
  UINTN  NumberOfBytes;

  if (ProofChoice ()) {
    SerialPortRead (NULL, (UINTN)ProofAny64 ());
    return;
  }

  Buffer        = ProofBuffer ();
  NumberOfBytes = (UINTN)Frama_C_interval (0, PROOF_BUFFER_SIZE);
  SerialPortRead (Buffer, NumberOfBytes);
}

VOID
ProofSerialPort (
  VOID
  )
{
  UINTN  SettingZeros;

  //
  // Every build-time setting any value the build accepts, each 0 that the
  // build keeps apart from the values above it a state of its own.
  //
  SettingZeros = ProofBuildSettings ();
  //@ split SettingZeros;

  while (ProofChoice ()) {
    switch (Frama_C_interval (0, 6)) {
      case 0:
        SerialPortInitialize ();
        break;
      case 1:
        ProofSerialWrite ();
        break;
      case 2:
        ProofSerialRead ();
        break;
      case 3:
        SerialPortPoll ();
        break;
      case 4:
        SerialPortSetControl ((UINT32)ProofAny64 ());
        break;
      case 5:
        SerialPortGetControl (ProofChoice () ? NULL : &mProofControl);
        break;
      default:
        SerialPortSetAttributes (
          ProofChoice () ? NULL : &mProofBaudRate,
          ProofChoice () ? NULL : &mProofFifoDepth,
          ProofChoice () ? NULL : &mProofTimeout,
          ProofChoice () ? NULL : &mProofParity,
          ProofChoice () ? NULL : &mProofDataBits,
          ProofChoice () ? NULL : &mProofStopBits
          );
        break;
    }
  }
}
