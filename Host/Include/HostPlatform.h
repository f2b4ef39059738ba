/** @file
  The boundary between a host image and the platform model that hosts it.
  The host image's port and MMIO accesses (Host/Library/IoLib) and its
  processor instructions (Host/Library/BaseLib), which stand where EDK II's
  IoLib and BaseLib execute them, call these functions; the platform model
  (Host/Platform) implements them for the platform that is current when the
  call is made.

  Copyright (c) 2026, Quarn Firmware. All rights reserved.
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/

#ifndef HOST_PLATFORM_H_
#define HOST_PLATFORM_H_

#include <Base.h>

#ifdef __cplusplus
extern "C" {
#endif

//
// Port I/O. Width is 1, 2 or 4 bytes. A port where no device answers reads
// all ones.
//
UINT32 HostPlatformIoRead (UINT16 Port, UINT8 Width);
VOID   HostPlatformIoWrite (UINT16 Port, UINT8 Width, UINT32 Value);

//
// Memory-mapped I/O. Width is 1, 2, 4 or 8 bytes. An address where no
// register is mapped reads all ones and ignores writes.
//
UINT64 HostPlatformMmioRead (UINT64 Address, UINT8 Width);
VOID   HostPlatformMmioWrite (UINT64 Address, UINT8 Width, UINT64 Value);

//
// The processor's interrupt flag and its breakpoint instruction. A
// breakpoint returns at once, as a debugger that resumes would.
//
BOOLEAN HostPlatformGetInterruptState (VOID);
VOID    HostPlatformSetInterruptFlag (BOOLEAN Enabled);
VOID    HostPlatformCpuBreakpoint (VOID);

//
// The processor's pause instruction, the spin-loop hint that a wait loop
// executes on each pass (BaseLib's CpuDeadLoop does). It returns at once.
//
VOID  HostPlatformCpuPause (VOID);

#ifdef __cplusplus
}
#endif

#endif
