/** @file
  The cases: each sets up what the driver reads, loads and starts the
  driver (or has the firmware's DXE dispatcher do so), checks what it
  installed and programmed, and leaves the boot in a state where the next
  case can start the driver again.

  Copyright (c) 2026, Quarn Firmware. All rights reserved.
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/

#include "QuarnQemuTestApp.h"
#include <Library/BaseMemoryLib.h>
#include <Protocol/LoadedImage.h>
#include <Protocol/SimpleTextOut.h>

//
// CMOS bytes the driver reads: the debug level, least significant byte
// first, and the baud selector.
//
#define CMOS_DEBUG_LEVEL       0x7A
#define CMOS_DEBUG_LEVEL_SIZE  4
#define CMOS_BAUD_SELECTOR     0x6F

//
// The two UARTs the driver programs, in the order it programs them, and
// the line settings it gives them.
//
#define UART_COM1_BASE           0x3F8
#define UART_COM2_BASE           0x2F8
#define UART_LINE_8N1            0x03
#define UART_IIR_FIFOS_ENABLED   0xC0

#define RECORD_SIZE           sizeof (QUARN_RUXEL_INTERFACE_PROTOCOL)
#define RECORD_HEADER_SIZE    16

STATIC CONST UINT16  mUartBases[] = { UART_COM1_BASE, UART_COM2_BASE };

//
// The published record, byte for byte.
//
STATIC CONST UINT8  mExpectedRecord[RECORD_SIZE] = {
  0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,   // Revision
  0x20, 0x00,                                       // Word0
  0x20,                                             // Byte0
  0xFF,                                             // Byte1
  0x4A,                                             // Byte2
  0x0A,                                             // Byte3
  0x07, 0x00,                                       // Word1
  0xA8, 0x0C,                                       // Word2
  0xA0, 0x0C,                                       // Word3
  0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,   // Pair
  0x00,                                             // Byte4
  0x00,                                             // Byte5
  0x00,                                             // Byte6
  0x00,                                             // alignment
  0x00, 0x00,                                       // Word4
  0x00, 0x00, 0x00, 0x00, 0x00, 0x00                // tail
};

//
// The private record's signature, "RXL0" in the low half of a UINTN.
//
STATIC CONST UINT8  mExpectedSignature[sizeof (UINT64)] = {
  0x52, 0x58, 0x4C, 0x30, 0x00, 0x00, 0x00, 0x00
};

//
// CMOS debug level 0x80000040, least significant byte first.
//
STATIC CONST UINT8  mCmosDebugLevel[CMOS_DEBUG_LEVEL_SIZE] = { 0x40, 0x00, 0x00, 0x80 };

#define CMOS_DEBUG_LEVEL_VALUE  0x80000040

/**
  Write CMOS bytes from Offset on, keeping what they held.

  @param[in]  Offset  The first CMOS offset.
  @param[in]  Values  The bytes to write.
  @param[out] Saved   The bytes they replace.
  @param[in]  Count   The number of bytes.
**/
STATIC
VOID
ReplaceCmosBytes (
  IN  UINT8        Offset,
  IN  CONST UINT8  *Values,
  OUT UINT8        *Saved,
  IN  UINTN        Count
  )
{
  UINTN  Index;

  for (Index = 0; Index < Count; Index++) {
    if (Saved != NULL) {
      Saved[Index] = CmosRead ((UINT8)(Offset + Index));
    }

    CmosWrite ((UINT8)(Offset + Index), Values[Index]);
  }
}

/**
  Check that no handle carries the interface protocol before a case loads
  the driver.

  @param[in, out] Case  The running case.

  @retval TRUE   None does.
  @retval FALSE  One does; reported.
**/
STATIC
BOOLEAN
CheckNoRecordInstalled (
  IN OUT TEST_CASE  *Case
  )
{
  UINTN  Count;

  Count = CountProtocolHandles (&gQuarnRuxelInterfaceProtocolGuid, NULL);
  return ReportCheck (Case, Count == 0, "no handle carries the interface protocol (found %ld)", Count);
}

/**
  Check what a successful start published: one new handle carries the
  interface protocol and nothing else, and the record and the private
  header before it hold the published bytes.

  @param[in, out] Case  The running case.
**/
STATIC
VOID
CheckPublishedRecord (
  IN OUT TEST_CASE  *Case
  )
{
  EFI_STATUS  Status;
  EFI_HANDLE  Handle;
  EFI_HANDLE  StoredHandle;
  EFI_GUID    **Protocols;
  UINTN       ProtocolCount;
  UINTN       Count;
  UINT8       *Interface;

  Count = CountProtocolHandles (&gQuarnRuxelInterfaceProtocolGuid, &Handle);
  ReportInfo (Case, "handle: 0x%p", Handle);
  if (!ReportCheck (Case, Count == 1, "exactly one new handle carries the interface protocol (found %ld)", Count)) {
    return;
  }

  Status = mAppBootServices->ProtocolsPerHandle (Handle, &Protocols, &ProtocolCount);
  if (ReportCheck (Case, !EFI_ERROR (Status), "ProtocolsPerHandle on the new handle (%r)", Status)) {
    ReportCheck (
      Case,
      (ProtocolCount == 1) && CompareGuid (Protocols[0], &gQuarnRuxelInterfaceProtocolGuid),
      "the new handle carries the interface protocol only (%ld protocols)",
      ProtocolCount
      );
    mAppBootServices->FreePool (Protocols);
  }

  Status = mAppBootServices->HandleProtocol (Handle, &gQuarnRuxelInterfaceProtocolGuid, (VOID **)&Interface);
  if (ReportCheck (Case, !EFI_ERROR (Status), "HandleProtocol finds the record (%r)", Status)) {
    ReportInfo (Case, "interface: 0x%p", Interface);
    ReportBytes (Case, "record", Interface, RECORD_SIZE);
    ReportBytes (Case, "16 bytes before", Interface - RECORD_HEADER_SIZE, RECORD_HEADER_SIZE);
    CopyMem (&StoredHandle, Interface - sizeof (EFI_HANDLE), sizeof (StoredHandle));
    ReportCheck (Case, CompareMem (Interface, mExpectedRecord, RECORD_SIZE) == 0, "the 40 record bytes are the published values");
    ReportCheck (Case, StoredHandle == Handle, "the 8 bytes before the record hold its handle (0x%p)", StoredHandle);
    ReportCheck (
      Case,
      CompareMem (Interface - RECORD_HEADER_SIZE, mExpectedSignature, sizeof (mExpectedSignature)) == 0,
      "the 8 bytes before the handle hold the signature 52 58 4C 30 00 00 00 00"
      );
  }
}

/**
  Find the debug-mask protocol on the driver's image handle, check its
  revision and read its mask once.

  @param[in, out] Case         The running case.
  @param[in]      DriverImage  The driver's image handle.
  @param[out]     Mask         The mask GetDebugMask gave; it starts as a
                               value the driver never sets, so a call that
                               does not store one shows.
  @param[out]     Status       The status of GetDebugMask.

  @return The protocol, or NULL (reported as a failure).
**/
STATIC
EFI_DEBUG_MASK_PROTOCOL *
ReadDriverDebugMask (
  IN OUT TEST_CASE   *Case,
  IN     EFI_HANDLE  DriverImage,
  OUT    UINTN       *Mask,
  OUT    EFI_STATUS  *Status
  )
{
  EFI_DEBUG_MASK_PROTOCOL  *DebugMask;

  DebugMask = FindDebugMask (Case, DriverImage);
  if (DebugMask != NULL) {
    ReportCheck (Case, DebugMask->Revision == EFI_DEBUG_MASK_REVISION, "Revision is 0x00010000 (0x%lx)", DebugMask->Revision);

    *Mask   = MAX_UINTN;
    *Status = DebugMask->GetDebugMask (DebugMask, Mask);
    ReportInfo (Case, "mask: 0x%lx", *Mask);
  }

  return DebugMask;
}

/**
  Successful start: one new handle carries the interface protocol and
  nothing else, and the record and the private header before it hold the
  published bytes.

  @param[in, out] Case  The running case.
**/
VOID
CaseLoad (
  IN OUT TEST_CASE  *Case
  )
{
  EFI_HANDLE  DriverImage;

  if (CheckNoRecordInstalled (Case) && LoadAndStartDriver (Case, &DriverImage)) {
    CheckPublishedRecord (Case);
    ReportImageMemory (Case, DriverImage);
  }

  RemoveInterfaceRecords (Case);
}

/**
  Debug level from CMOS: with CMOS 0x7A..0x7D set, the driver's
  debug-mask protocol answers that mask and takes a new one.

  @param[in, out] Case  The running case.
**/
VOID
CaseLevelCmos (
  IN OUT TEST_CASE  *Case
  )
{
  EFI_STATUS               Status;
  EFI_HANDLE               DriverImage;
  EFI_DEBUG_MASK_PROTOCOL  *DebugMask;
  UINT8                    Saved[CMOS_DEBUG_LEVEL_SIZE];
  UINTN                    Mask;

  ReplaceCmosBytes (CMOS_DEBUG_LEVEL, mCmosDebugLevel, Saved, CMOS_DEBUG_LEVEL_SIZE);
  if (CheckNoRecordInstalled (Case) && LoadAndStartDriver (Case, &DriverImage)) {
    DebugMask = ReadDriverDebugMask (Case, DriverImage, &Mask, &Status);
    if (DebugMask != NULL) {
      ReportCheck (Case, !EFI_ERROR (Status) && (Mask == CMOS_DEBUG_LEVEL_VALUE), "GetDebugMask gives 0x80000040 from CMOS (%r, 0x%lx)", Status, Mask);

      Status = DebugMask->GetDebugMask (DebugMask, NULL);
      ReportCheck (Case, Status == EFI_INVALID_PARAMETER, "GetDebugMask (NULL) returns EFI_INVALID_PARAMETER (%r)", Status);

      Status = DebugMask->SetDebugMask (DebugMask, 0x123456789ULL);
      ReportCheck (Case, Status == EFI_SUCCESS, "SetDebugMask (0x123456789) returns EFI_SUCCESS (%r)", Status);
      Mask   = 0;
      Status = DebugMask->GetDebugMask (DebugMask, &Mask);
      ReportCheck (Case, !EFI_ERROR (Status) && (Mask == 0x23456789), "GetDebugMask then gives the low 32 bits 0x23456789 (%r, 0x%lx)", Status, Mask);
    }
  }

  ReplaceCmosBytes (CMOS_DEBUG_LEVEL, Saved, NULL, CMOS_DEBUG_LEVEL_SIZE);
  RemoveInterfaceRecords (Case);
}

/**
  Debug level at TPL_NOTIFY: started above TPL_CALLBACK, the driver leaves
  its mask at 0 and does not read CMOS, though CMOS holds a level.

  @param[in, out] Case  The running case.
**/
VOID
CaseLevelTplNotify (
  IN OUT TEST_CASE  *Case
  )
{
  EFI_STATUS  Status;
  EFI_HANDLE  DriverImage;
  EFI_TPL     OldTpl;
  UINT8       Saved[CMOS_DEBUG_LEVEL_SIZE];
  UINTN       Mask;

  ReplaceCmosBytes (CMOS_DEBUG_LEVEL, mCmosDebugLevel, Saved, CMOS_DEBUG_LEVEL_SIZE);
  if (CheckNoRecordInstalled (Case) && LoadDriver (Case, &DriverImage)) {
    OldTpl = mAppBootServices->RaiseTPL (TPL_NOTIFY);
    Status = StartDriver (Case, DriverImage);
    mAppBootServices->RestoreTPL (OldTpl);
    if (ReportCheck (Case, Status == EFI_SUCCESS, "StartImage at TPL_NOTIFY returns EFI_SUCCESS")) {
      if (ReadDriverDebugMask (Case, DriverImage, &Mask, &Status) != NULL) {
        ReportCheck (Case, !EFI_ERROR (Status) && (Mask == 0), "GetDebugMask gives 0: CMOS not read during start-up (%r, 0x%lx)", Status, Mask);
      }
    }
  }

  ReplaceCmosBytes (CMOS_DEBUG_LEVEL, Saved, NULL, CMOS_DEBUG_LEVEL_SIZE);
  RemoveInterfaceRecords (Case);
}

/**
  Baud rate from CMOS: with the selector byte set, both UARTs end up at the
  selected divisor, 8N1, FIFOs on. The divisors are put back afterwards.

  @param[in, out] Case      The running case.
  @param[in]      Selector  The CMOS 0x6F byte.
  @param[in]      Divisor   The divisor it selects.
**/
STATIC
VOID
CheckBaud (
  IN OUT TEST_CASE  *Case,
  IN     UINT8      Selector,
  IN     UINT16     Divisor
  )
{
  EFI_HANDLE       DriverImage;
  UART_LINE_STATE  State;
  UINT16           SavedDivisor[ARRAY_SIZE (mUartBases)];
  UINT8            Saved;
  UINTN            Index;

  for (Index = 0; Index < ARRAY_SIZE (mUartBases); Index++) {
    UartReadLineState (mUartBases[Index], &State);
    SavedDivisor[Index] = State.Divisor;
  }

  ReplaceCmosBytes (CMOS_BAUD_SELECTOR, &Selector, &Saved, 1);
  if (CheckNoRecordInstalled (Case) && LoadAndStartDriver (Case, &DriverImage)) {
    for (Index = 0; Index < ARRAY_SIZE (mUartBases); Index++) {
      UartReadLineState (mUartBases[Index], &State);
      ReportInfo (
        Case,
        "uart 0x%x: lcr 0x%x, divisor %d, iir 0x%x",
        mUartBases[Index],
        State.LineControl,
        State.Divisor,
        State.InterruptId
        );
      ReportCheck (Case, State.Divisor == Divisor, "uart 0x%x divisor is %d (%d)", mUartBases[Index], Divisor, State.Divisor);
      ReportCheck (Case, State.LineControl == UART_LINE_8N1, "uart 0x%x line control is 0x03 (0x%x)", mUartBases[Index], State.LineControl);
      ReportCheck (
        Case,
        (State.InterruptId & UART_IIR_FIFOS_ENABLED) == UART_IIR_FIFOS_ENABLED,
        "uart 0x%x FIFOs enabled, IIR bits 0xC0 set (0x%x)",
        mUartBases[Index],
        State.InterruptId
        );
    }
  }

  //
  // The next case's driver start finds the divisors the firmware set, as
  // the first one did.
  //
  for (Index = 0; Index < ARRAY_SIZE (mUartBases); Index++) {
    UartWriteDivisor (mUartBases[Index], SavedDivisor[Index]);
  }

  ReplaceCmosBytes (CMOS_BAUD_SELECTOR, &Saved, NULL, 1);
  RemoveInterfaceRecords (Case);
}

/**
  Selector 0x04: 19200 baud.

  @param[in, out] Case  The running case.
**/
VOID
CaseBaud04 (
  IN OUT TEST_CASE  *Case
  )
{
  CheckBaud (Case, 0x04, 6);
}

/**
  Selector 0x06: 9600 baud.

  @param[in, out] Case  The running case.
**/
VOID
CaseBaud06 (
  IN OUT TEST_CASE  *Case
  )
{
  CheckBaud (Case, 0x06, 12);
}

/**
  Selector 0x02: 57600 baud.

  @param[in, out] Case  The running case.
**/
VOID
CaseBaud02 (
  IN OUT TEST_CASE  *Case
  )
{
  CheckBaud (Case, 0x02, 2);
}

/**
  Selector 0xF9: bits 1 and 2 clear, 115200 baud.

  @param[in, out] Case  The running case.
**/
VOID
CaseBaudF9 (
  IN OUT TEST_CASE  *Case
  )
{
  CheckBaud (Case, 0xF9, 1);
}

/**
  The firmware keeps running after the driver started: its console still
  works. The runner finds both markers on both serial ports.

  @param[in, out] Case  The running case.
**/
VOID
CaseAlive (
  IN OUT TEST_CASE  *Case
  )
{
  EFI_STATUS  Status;
  EFI_HANDLE  DriverImage;

  Status = mAppSystemTable->ConOut->OutputString (mAppSystemTable->ConOut, L"" QRX_ALIVE_MARKER_BEFORE L"\r\n");
  ReportCheck (Case, !EFI_ERROR (Status), "ConOut takes the marker before the driver starts (%r)", Status);
  if (CheckNoRecordInstalled (Case) && LoadAndStartDriver (Case, &DriverImage)) {
    Status = mAppSystemTable->ConOut->OutputString (mAppSystemTable->ConOut, L"" QRX_ALIVE_MARKER_AFTER L"\r\n");
    ReportCheck (Case, !EFI_ERROR (Status), "ConOut takes the marker after the driver started (%r)", Status);
  }

  RemoveInterfaceRecords (Case);
}

/**
  Load the driver with the boot-services hooks in place for its start.

  @param[in, out] Case             The running case.
  @param[in]      Fault            The fault to inject.
  @param[out]     Observation      What the hooks saw.
  @param[out]     DebugMaskBefore  Handles carrying the debug-mask protocol
                                   before the start.
  @param[out]     Status           The status of StartImage.

  @retval TRUE   The driver was started.
  @retval FALSE  It could not be loaded; reported.
**/
STATIC
BOOLEAN
StartDriverWithFault (
  IN OUT TEST_CASE                  *Case,
  IN     BOOT_SERVICES_FAULT        Fault,
  OUT    BOOT_SERVICES_OBSERVATION  *Observation,
  OUT    UINTN                      *DebugMaskBefore,
  OUT    EFI_STATUS                 *Status
  )
{
  EFI_HANDLE  DriverImage;

  if (!CheckNoRecordInstalled (Case) || !LoadDriver (Case, &DriverImage)) {
    return FALSE;
  }

  *DebugMaskBefore = CountProtocolHandles (&gEfiDebugMaskProtocolGuid, NULL);
  HookBootServices (Fault, Observation);
  *Status = StartDriver (Case, DriverImage);
  UnhookBootServices ();
  ReportCheck (Case, !Observation->UninstallTooManyPairs, "every multiple-uninstall during the start was forwarded");
  return TRUE;
}

/**
  Check that a failed start left no debug-mask protocol and no record.

  @param[in, out] Case             The running case.
  @param[in]      DebugMaskBefore  Handles carrying the debug-mask protocol
                                   before the start.
**/
STATIC
VOID
CheckNothingLeftInstalled (
  IN OUT TEST_CASE  *Case,
  IN     UINTN      DebugMaskBefore
  )
{
  UINTN  DebugMaskAfter;

  DebugMaskAfter = CountProtocolHandles (&gEfiDebugMaskProtocolGuid, NULL);
  ReportCheck (
    Case,
    DebugMaskAfter == DebugMaskBefore,
    "no extra handle carries the debug-mask protocol (%ld before, %ld after)",
    DebugMaskBefore,
    DebugMaskAfter
    );
  CheckNoRecordInstalled (Case);
}

/**
  Record install fails: the driver frees the record it allocated, removes
  its debug-mask protocol again and returns EFI_DEVICE_ERROR.

  @param[in, out] Case  The running case.
**/
VOID
CaseInstallFails (
  IN OUT TEST_CASE  *Case
  )
{
  BOOT_SERVICES_OBSERVATION  Seen;
  UINTN                      DebugMaskBefore;
  EFI_STATUS                 Status;

  if (StartDriverWithFault (Case, BootServicesFailRecordInstall, &Seen, &DebugMaskBefore, &Status)) {
    ReportInfo (Case, "record buffer: 0x%p, interface installed: 0x%p", Seen.RecordBuffer, Seen.RecordInterface);
    ReportCheck (Case, Status == EFI_DEVICE_ERROR, "StartImage returns EFI_DEVICE_ERROR");
    ReportCheck (Case, Seen.RecordAllocations == 1, "one 56-byte record allocation (%ld)", Seen.RecordAllocations);
    ReportCheck (Case, Seen.RecordInstalls == 1, "one install of the interface protocol, failed on purpose (%ld)", Seen.RecordInstalls);
    ReportCheck (
      Case,
      (Seen.RecordBuffer != NULL) && (Seen.RecordInterface == (UINT8 *)Seen.RecordBuffer + RECORD_HEADER_SIZE),
      "the installed interface is the record 16 bytes into the allocation"
      );
    ReportCheck (Case, Seen.RecordBufferFrees == 1, "FreePool got the allocated record pointer once (%ld)", Seen.RecordBufferFrees);
    ReportCheck (
      Case,
      (Seen.DebugMaskUninstalls == 1) && (Seen.DebugMaskUninstallStatus == EFI_SUCCESS),
      "the debug-mask protocol was uninstalled once, successfully (%ld, %r)",
      Seen.DebugMaskUninstalls,
      Seen.DebugMaskUninstallStatus
      );
    CheckNothingLeftInstalled (Case, DebugMaskBefore);
  }

  RemoveInterfaceRecords (Case);
}

/**
  Record allocation fails: the driver returns EFI_OUT_OF_RESOURCES and
  nothing stays installed.

  @param[in, out] Case  The running case.
**/
VOID
CasePoolFails (
  IN OUT TEST_CASE  *Case
  )
{
  BOOT_SERVICES_OBSERVATION  Seen;
  UINTN                      DebugMaskBefore;
  EFI_STATUS                 Status;

  if (StartDriverWithFault (Case, BootServicesFailRecordAllocation, &Seen, &DebugMaskBefore, &Status)) {
    ReportCheck (Case, Status == EFI_OUT_OF_RESOURCES, "StartImage returns EFI_OUT_OF_RESOURCES");
    ReportCheck (Case, Seen.FailedAllocations == 1, "one 56-byte record allocation, failed on purpose (%ld)", Seen.FailedAllocations);
    ReportCheck (Case, Seen.RecordInstalls == 0, "no install of the interface protocol attempted (%ld)", Seen.RecordInstalls);
    CheckNothingLeftInstalled (Case, DebugMaskBefore);
  }

  RemoveInterfaceRecords (Case);
}

/**
  Second load while the record is installed: the driver's already-installed
  assertion breaks, and the firmware stops for good. The runner checks the
  assertion line on both UARTs and the breakpoint report on COM1.

  @param[in, out] Case  The running case.
**/
VOID
CaseDoubleLoad (
  IN OUT TEST_CASE  *Case
  )
{
  EFI_STATUS  Status;
  EFI_HANDLE  FirstImage;
  EFI_HANDLE  SecondImage;
  UINTN       Count;

  if (CheckNoRecordInstalled (Case) && LoadAndStartDriver (Case, &FirstImage)) {
    Count = CountProtocolHandles (&gQuarnRuxelInterfaceProtocolGuid, NULL);
    if (ReportCheck (Case, Count == 1, "the first load installed the record (%ld handles)", Count) &&
        LoadDriver (Case, &SecondImage))
    {
      ReportLine ("%a %a the second start must stop at the already-installed assertion", QRX_KIND_HALT, Case->Name);
      Status = StartDriver (Case, SecondImage);
      ReportCheck (Case, FALSE, "the firmware stops in the second start, but StartImage returned %r", Status);
    }
  }

  RemoveInterfaceRecords (Case);
}

/**
  Dispatch from a firmware volume: the driver's one-file volume, handed to
  the DXE core, is dispatched by the firmware's own dispatcher. The driver
  publishes the same record as when it is loaded directly, and its image
  handle, the one the dispatcher made, carries its debug-mask protocol.

  @param[in, out] Case  The running case.
**/
VOID
CaseDispatch (
  IN OUT TEST_CASE  *Case
  )
{
  EFI_STATUS  Status;
  EFI_HANDLE  FvHandle;
  EFI_HANDLE  DriverImage;
  EFI_HANDLE  *DebugMaskBefore;
  UINTN       DebugMaskBeforeCount;
  UINTN       NewCount;
  UINTN       Mask;

  //
  // The dispatcher starts the driver inside Dispatch, so the record must
  // be absent before it, or the driver's already-installed assertion stops
  // the firmware.
  //
  if (CheckNoRecordInstalled (Case)) {
    DebugMaskBeforeCount = ListProtocolHandles (&gEfiDebugMaskProtocolGuid, &DebugMaskBefore);
    if (DispatchDriverVolume (Case, &FvHandle)) {
      CheckPublishedRecord (Case);
      NewCount = CountNewProtocolHandles (&gEfiDebugMaskProtocolGuid, DebugMaskBefore, DebugMaskBeforeCount, &DriverImage);
      ReportInfo (Case, "driver image handle: 0x%p", DriverImage);
      if (ReportCheck (Case, NewCount == 1, "exactly one new handle carries the debug-mask protocol (found %ld)", NewCount)) {
        CheckDispatchedImage (Case, DriverImage, FvHandle);
        if (ReadDriverDebugMask (Case, DriverImage, &Mask, &Status) != NULL) {
          ReportCheck (Case, Status == EFI_SUCCESS, "GetDebugMask returns EFI_SUCCESS (%r)", Status);
        }
      }
    }

    if (DebugMaskBefore != NULL) {
      mAppBootServices->FreePool (DebugMaskBefore);
    }
  }

  RemoveInterfaceRecords (Case);
}

/**
  Load and start the dead-loop driver a second time while its record is
  installed, reporting where the firmware loaded it first.

  The second start fails the already-installed assertion, which reports
  on both UARTs and enters the dead loop; it returns only once the runner's
  debugger has set the loop's index.

  @param[in, out] Case    The running case.
  @param[in]      Buffer  The dead-loop driver file.
  @param[in]      Size    Its number of bytes.
**/
STATIC
VOID
StartSecondDeadLoopDriver (
  IN OUT TEST_CASE  *Case,
  IN     VOID       *Buffer,
  IN     UINTN      Size
  )
{
  EFI_STATUS                 Status;
  EFI_HANDLE                 SecondImage;
  EFI_LOADED_IMAGE_PROTOCOL  *LoadedImage;
  UINTN                      Count;

  if (!LoadDriverImage (Case, Buffer, Size, &SecondImage)) {
    return;
  }

  Status = mAppBootServices->HandleProtocol (SecondImage, &gEfiLoadedImageProtocolGuid, (VOID **)&LoadedImage);
  if (!ReportCheck (Case, !EFI_ERROR (Status), "the second image carries the loaded-image protocol (%r)", Status)) {
    mAppBootServices->UnloadImage (SecondImage);
    return;
  }

  ReportInfo (Case, QRX_SECOND_IMAGE_BASE_LABEL ": 0x%p", LoadedImage->ImageBase);
  Status = StartDriver (Case, SecondImage);
  ReportCheck (Case, Status == EFI_SUCCESS, "the second StartImage returns EFI_SUCCESS once the debugger released the dead loop (%r)", Status);
  Count = CountProtocolHandles (&gQuarnRuxelInterfaceProtocolGuid, NULL);
  ReportCheck (Case, Count == 2, "a second record exists: two handles carry the interface protocol (found %ld)", Count);
}

/**
  Second load of the driver built with property mask 0x2F: the
  already-installed assertion reports on both UARTs and enters the dead
  loop, which signals on port 0xE8. The runner's debugger sets the loop's
  index; the assertion policy then returns to its caller, and the second
  start installs a second record.

  @param[in, out] Case  The running case.
**/
VOID
CaseDeadLoop (
  IN OUT TEST_CASE  *Case
  )
{
  EFI_STATUS  Status;
  EFI_HANDLE  FirstImage;
  VOID        *Buffer;
  UINTN       Size;

  Status = ReadBootVolumeFile (L"\\" QRX_DEAD_LOOP_DRIVER_FILE_NAME, &Buffer, &Size);
  if (!ReportCheck (Case, !EFI_ERROR (Status), "the dead-loop driver " QRX_DEAD_LOOP_DRIVER_FILE_NAME " is read (%r)", Status)) {
    return;
  }

  if (CheckNoRecordInstalled (Case) && LoadDriverImage (Case, Buffer, Size, &FirstImage)) {
    Status = StartDriver (Case, FirstImage);
    if (ReportCheck (Case, Status == EFI_SUCCESS, "the first StartImage returns EFI_SUCCESS")) {
      StartSecondDeadLoopDriver (Case, Buffer, Size);
    }
  }

  mAppBootServices->FreePool (Buffer);
  RemoveInterfaceRecords (Case);
}
