/** @file
  Every build-time setting that the driver and its libraries read, with the
  values they work with.

  A platform copies the driver's component block and sets its own values.
  The driver's build refuses a value outside this list with a static
  assertion that names the setting and the values it takes. A library is
  compiled once for every module and does not see this driver's block, so
  the check stands in the driver's own source. The run-time error analysis
  of the modules takes each setting as an input over exactly these values.

  Copyright (c) 2026, Quarn Firmware. All rights reserved.
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/

#ifndef QUARN_RUXEL_SETTINGS_H_
#define QUARN_RUXEL_SETTINGS_H_

//
// The widest register spacing the serial port library accepts. The base
// and the stride are bounded one by one: register 5 (line status), the
// highest one read at the configured base, of a UART at the highest
// accepted base and at this stride is the last I/O port. The mirror pair
// at 0x3F8 and 0x2F8 stays far below it.
//
#define QUARN_SERIAL_STRIDE_MAX  16
#define QUARN_SERIAL_BASE_MAX    (MAX_UINT16 - 5 * QUARN_SERIAL_STRIDE_MAX)

//
// The debug library formats each message into a buffer of this size.
//
#define QUARN_DEBUG_BUFFER_SIZE  0x100

//
// QUARN_RUXEL_SETTINGS (Any, Range, ZeroOrRange) expands, for each setting:
//   Any (Name)                        every value of its type works;
//   Range (Name, Low, High, Why)      it must lie in Low..High;
//   ZeroOrRange (Name, Low, High, Why) it must be 0 or lie in Low..High.
// Why is the build's message for a value outside them.
//
// - PcdSerialUseMmio: the console's UARTs are the legacy pair at I/O ports
//   0x3F8 and 0x2F8, placed in I/O space by the chipset's LPC decode and
//   the Super I/O, and the serial port library reaches them by port I/O
//   alone. Their registers are nowhere in memory: a memory access at those
//   addresses would land in the real-mode interrupt vectors.
// - PcdSerialRegisterStride: 0 puts every register on the base port.
// - PcdSerialRegisterBase: 0 means no console; a base above the bound puts
//   a register past the I/O space.
// - PcdSerialExtendedTxFifoSize: with the 64-byte FIFO selected, a write
//   sends this many bytes between two waits for the transmitter; 0 would
//   send none, and the write would never end.
// - PcdMaximumAsciiStringLength: 0 is no limit. A limit below the debug
//   library's buffer makes the formatter refuse that buffer with an
//   assertion, whose report is formatted into a buffer of the same size:
//   the report would recurse until the stack runs out.
//
#define QUARN_RUXEL_SETTINGS(Any, Range, ZeroOrRange) \
  Any (PcdDebugPropertyMask) \
  Any (PcdDebugClearMemoryValue) \
  Any (PcdDebugPrintErrorLevel) \
  Any (PcdFixedDebugPrintErrorLevel) \
  Any (PcdDebugLevelOverride) \
  ZeroOrRange ( \
    PcdMaximumAsciiStringLength, QUARN_DEBUG_BUFFER_SIZE, MAX_UINT32, \
    "PcdMaximumAsciiStringLength must be 0 or 0x100 to 0xFFFFFFFF: the debug library formats into 256 bytes" \
    ) \
  Range (PcdSerialUseMmio, FALSE, FALSE, "PcdSerialUseMmio must be FALSE: the UARTs are I/O ports") \
  Any (PcdSerialUseHardwareFlowControl) \
  Any (PcdSerialDetectCable) \
  Range ( \
    PcdSerialRegisterBase, 0, QUARN_SERIAL_BASE_MAX, \
    "PcdSerialRegisterBase must be 0 to 0xFFAF: every register in I/O space at every accepted stride" \
    ) \
  Range ( \
    PcdSerialRegisterStride, 1, QUARN_SERIAL_STRIDE_MAX, \
    "PcdSerialRegisterStride must be 1 to 16" \
    ) \
  Any (PcdSerialLineControl) \
  Any (PcdSerialFifoControl) \
  Range ( \
    PcdSerialExtendedTxFifoSize, 1, MAX_UINT32, \
    "PcdSerialExtendedTxFifoSize must be 1 to 0xFFFFFFFF: a FIFO of 0 bytes never takes one" \
    )

//
// Low <= Value <= High, in 64 bits, as one unsigned comparison.
//
#define QUARN_SETTING_IN_RANGE(Value, Low, High) \
  ((UINT64)(Value) - (UINT64)(Low) <= (UINT64)(High) - (UINT64)(Low))

//
// The build's checks, for the driver's source; they need PcdLib.h and the
// module's AutoGen.h.
//
#define QUARN_SETTING_ANY_CHECK(Name)
#define QUARN_SETTING_RANGE_CHECK(Name, Low, High, Why) \
  STATIC_ASSERT (QUARN_SETTING_IN_RANGE (FixedPcdGet64 (Name), Low, High), Why);
#define QUARN_SETTING_ZERO_OR_RANGE_CHECK(Name, Low, High, Why) \
  STATIC_ASSERT ((FixedPcdGet64 (Name) == 0) || QUARN_SETTING_IN_RANGE (FixedPcdGet64 (Name), Low, High), Why);

#endif
