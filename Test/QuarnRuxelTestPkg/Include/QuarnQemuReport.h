/** @file
  What the QEMU test application and its runner agree on: the file names on
  the boot volume, the cases, the report lines and the console markers.

  Included by the test application (C) and by the runner (C++), so that the
  two sides cannot drift apart. Only macros, no code.

  The report goes to the QEMU debug console (I/O port 0x402), one line per
  record, each ending in a single line feed:

    QRX begin <number of cases>
    QRX case <case>                      a case starts
    QRX info <case> <label>: <text>      an observation, for the summary
    QRX check <case> ok|FAIL <text>      one expectation and its outcome
    QRX halt <case> <text>               the next step must stop the firmware
    QRX verdict <case> PASS|FAIL         the case's result
    QRX error <text>                     the application could not go on
    QRX end                              every case has reported

  Copyright (c) 2026, Quarn Firmware. All rights reserved.
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/

#ifndef __QUARN_QEMU_REPORT_H__
#define __QUARN_QEMU_REPORT_H__

//
// Files in the root directory of the boot volume.
//
#define QRX_CASE_FILE_NAME    "QuarnCases.txt"
#define QRX_DRIVER_FILE_NAME  "QuarnRuxelInterface.efi"
#define QRX_FV_FILE_NAME      "QuarnRuxelInterface.fv"
//
// The driver built with property mask 0x2F: a failed assertion enters the
// dead loop instead of the breakpoint. Only the dead-loop case loads it.
//
#define QRX_DEAD_LOOP_DRIVER_FILE_NAME  "QuarnRuxelInterface-props-2F.efi"
#define QRX_APP_FILE_PATH     "EFI/BOOT/BOOTX64.EFI"

//
// The debug console port QEMU's isa-debugcon device listens on.
//
#define QRX_REPORT_PORT  0x402

//
// Trace marks: single bytes the application writes to the report port
// right before and right after each StartImage of the driver and each
// Dispatch of the DXE dispatcher. QEMU's access trace holds them in order
// with every port and MMIO access, so the runner takes the driver's
// accesses from between them. They are control bytes that no report line
// carries; the report parser drops them.
//
#define QRX_TRACE_MARK_START  0x02
#define QRX_TRACE_MARK_END    0x03

//
// Report line words.
//
#define QRX_REPORT_PREFIX  "QRX"
#define QRX_KIND_BEGIN     "begin"
#define QRX_KIND_CASE      "case"
#define QRX_KIND_INFO      "info"
#define QRX_KIND_CHECK     "check"
#define QRX_KIND_HALT      "halt"
#define QRX_KIND_VERDICT   "verdict"
#define QRX_KIND_ERROR     "error"
#define QRX_KIND_END       "end"
#define QRX_CHECK_OK       "ok"
#define QRX_CHECK_FAILED   "FAIL"
#define QRX_VERDICT_PASS   "PASS"
#define QRX_VERDICT_FAIL   "FAIL"

//
// The dead-loop case's observation of where the firmware loaded the image
// it starts second, right before that start:
//   QRX info dead-loop second image base: 0x<16 hex digits>
// The runner takes the address of the loop's index from it and the link map.
//
#define QRX_SECOND_IMAGE_BASE_LABEL  "second image base"

//
// The load and dispatch cases' observation of how the firmware protects
// the started driver image's pages, read through the memory attribute
// protocol:
//   QRX info <case> image memory: <n> pages: <n> read-only, <n> no-execute,
//     <n> writable and executable, <n> unreadable
// or, on a firmware without the protocol,
//   QRX info <case> image memory: no memory attribute protocol
//
#define QRX_IMAGE_MEMORY_LABEL   "image memory"
#define QRX_IMAGE_MEMORY_ABSENT  "no memory attribute protocol"

//
// Lines the application prints through the firmware console (ConOut) in
// the alive case, before and after the driver starts. The firmware mirrors
// them to both serial ports.
//
#define QRX_ALIVE_MARKER_BEFORE  "QuarnRuxel alive: firmware console before driver start"
#define QRX_ALIVE_MARKER_AFTER   "QuarnRuxel alive: firmware console after driver start"

//
// The cases, in the order of their implementation:
//   X (Name, Function, HaltsFirmware, ReadsFirmwareVolume, NeedsDebugger)
// A case that halts the firmware must be the last one of its boot. A case
// that reads the firmware volume needs QRX_FV_FILE_NAME on the boot volume;
// every case needs QRX_DRIVER_FILE_NAME. A case that needs the debugger
// loads QRX_DEAD_LOOP_DRIVER_FILE_NAME and waits in the driver's dead loop
// until the runner's debugger releases it.
//
#define QRX_CASE_LIST(X)                                     \
  X ("load",             CaseLoad,              0, 0, 0)     \
  X ("level-cmos",       CaseLevelCmos,         0, 0, 0)     \
  X ("level-tpl-notify", CaseLevelTplNotify,    0, 0, 0)     \
  X ("baud-04",          CaseBaud04,            0, 0, 0)     \
  X ("baud-06",          CaseBaud06,            0, 0, 0)     \
  X ("baud-02",          CaseBaud02,            0, 0, 0)     \
  X ("baud-f9",          CaseBaudF9,            0, 0, 0)     \
  X ("alive",            CaseAlive,             0, 0, 0)     \
  X ("install-fails",    CaseInstallFails,      0, 0, 0)     \
  X ("pool-fails",       CasePoolFails,         0, 0, 0)     \
  X ("double-load",      CaseDoubleLoad,        1, 0, 0)     \
  X ("dispatch",         CaseDispatch,          0, 1, 0)     \
  X ("dead-loop",        CaseDeadLoop,          0, 0, 1)

#endif
