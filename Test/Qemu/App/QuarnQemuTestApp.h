/** @file
  Internal interfaces of the QEMU test application: the report channel, the
  platform registers it looks at, driver loading, the DXE dispatcher, the
  boot-services hooks and the cases.

  Copyright (c) 2026, Quarn Firmware. All rights reserved.
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/

#ifndef __QUARN_QEMU_TEST_APP_H__
#define __QUARN_QEMU_TEST_APP_H__

#include <PiDxe.h>
#include <Guid/DebugMask.h>
#include <Protocol/QuarnRuxelInterface.h>
#include <QuarnQemuReport.h>

///
/// One running case: its name and whether any of its checks failed.
///
typedef struct {
  CONST CHAR8    *Name;
  BOOLEAN        Failed;
} TEST_CASE;

typedef
VOID
(*TEST_CASE_FUNCTION)(
  IN OUT TEST_CASE  *Case
  );

//
// Set once by the entry point.
//
extern EFI_HANDLE         mAppImageHandle;
extern EFI_SYSTEM_TABLE   *mAppSystemTable;
extern EFI_BOOT_SERVICES  *mAppBootServices;

//
// The driver image file, read once from the boot volume.
//
extern VOID   *mDriverFileBuffer;
extern UINTN  mDriverFileSize;

//
// Report channel (QuarnQemuReport.c).
//

/**
  Write one report line: the prefix, the formatted text and a line feed.

  @param[in]  Format  ASCII format of the text after the prefix.
  @param[in]  ...     Its arguments.
**/
VOID
EFIAPI
ReportLine (
  IN CONST CHAR8  *Format,
  ...
  );

/**
  Write an observation of Case for the runner's summary.

  @param[in]  Case    The running case.
  @param[in]  Format  ASCII format of the observation ("label: text").
  @param[in]  ...     Its arguments.
**/
VOID
EFIAPI
ReportInfo (
  IN CONST TEST_CASE  *Case,
  IN CONST CHAR8      *Format,
  ...
  );

/**
  Report one expectation of Case and remember a failure in it.

  @param[in, out] Case    The running case.
  @param[in]      Passed  Whether the expectation held.
  @param[in]      Format  ASCII format of what was expected.
  @param[in]      ...     Its arguments.

  @return Passed.
**/
BOOLEAN
EFIAPI
ReportCheck (
  IN OUT TEST_CASE    *Case,
  IN     BOOLEAN      Passed,
  IN     CONST CHAR8  *Format,
  ...
  );

/**
  Write Length bytes at Bytes as a hex dump observation labelled Label.

  @param[in]  Case    The running case.
  @param[in]  Label   What the bytes are.
  @param[in]  Bytes   The bytes.
  @param[in]  Length  Their number; at most 64.
**/
VOID
ReportBytes (
  IN CONST TEST_CASE  *Case,
  IN CONST CHAR8      *Label,
  IN CONST VOID       *Bytes,
  IN UINTN            Length
  );

/**
  Write one trace mark to the report port, so that QEMU's access trace
  shows where the driver's accesses start or end.

  @param[in]  Mark  QRX_TRACE_MARK_START or QRX_TRACE_MARK_END.
**/
VOID
ReportTraceMark (
  IN UINT8  Mark
  );

//
// Platform registers (QuarnQemuPlatform.c).
//

/**
  Read a CMOS byte.

  @param[in]  Offset  The CMOS offset, below 0x80.

  @return The byte.
**/
UINT8
CmosRead (
  IN UINT8  Offset
  );

/**
  Write a CMOS byte.

  @param[in]  Offset  The CMOS offset, below 0x80.
  @param[in]  Value   The byte.
**/
VOID
CmosWrite (
  IN UINT8  Offset,
  IN UINT8  Value
  );

///
/// What a 16550 UART's line settings read back as.
///
typedef struct {
  UINT8     LineControl;
  UINT16    Divisor;
  UINT8     InterruptId;
} UART_LINE_STATE;

/**
  Read line control, divisor latch and interrupt identification of a UART,
  leaving its line control as it was.

  @param[in]  Base   The UART's I/O base.
  @param[out] State  What was read.
**/
VOID
UartReadLineState (
  IN  UINT16           Base,
  OUT UART_LINE_STATE  *State
  );

/**
  Set the divisor latch of a UART, leaving its line control as it was.

  @param[in]  Base     The UART's I/O base.
  @param[in]  Divisor  The divisor.
**/
VOID
UartWriteDivisor (
  IN UINT16  Base,
  IN UINT16  Divisor
  );

//
// Boot volume and driver image (QuarnQemuDriver.c).
//

/**
  Read a whole file of the volume this application was booted from.

  @param[in]  Path    The file's path from the volume's root.
  @param[out] Buffer  Pool buffer with the contents and a zero byte after
                      them; the caller frees it.
  @param[out] Size    The number of bytes of the file.

  @retval EFI_SUCCESS  The file was read.
  @return              The status of the failing firmware call.
**/
EFI_STATUS
ReadBootVolumeFile (
  IN  CHAR16  *Path,
  OUT VOID    **Buffer,
  OUT UINTN   *Size
  );

/**
  Load the driver image from its file buffer, reporting the status.

  @param[in, out] Case         The running case.
  @param[out]     DriverImage  The new image handle.

  @retval TRUE   The image is loaded.
  @retval FALSE  LoadImage failed; the failure is reported.
**/
BOOLEAN
LoadDriver (
  IN OUT TEST_CASE   *Case,
  OUT    EFI_HANDLE  *DriverImage
  );

/**
  Load a driver image from a file buffer, reporting the status.

  @param[in, out] Case         The running case.
  @param[in]      Buffer       The image file's contents.
  @param[in]      Size         Their number of bytes.
  @param[out]     DriverImage  The new image handle.

  @retval TRUE   The image is loaded.
  @retval FALSE  LoadImage failed; the failure is reported.
**/
BOOLEAN
LoadDriverImage (
  IN OUT TEST_CASE   *Case,
  IN     VOID        *Buffer,
  IN     UINTN       Size,
  OUT    EFI_HANDLE  *DriverImage
  );

/**
  Start a loaded driver image and report the status it returned.

  @param[in]  Case         The running case.
  @param[in]  DriverImage  The loaded image.

  @return The status of StartImage.
**/
EFI_STATUS
StartDriver (
  IN CONST TEST_CASE  *Case,
  IN EFI_HANDLE       DriverImage
  );

/**
  Load and start the driver, expecting success.

  @param[in, out] Case         The running case.
  @param[out]     DriverImage  The driver's image handle.

  @retval TRUE   The driver started with EFI_SUCCESS.
  @retval FALSE  Loading or starting failed; the failure is reported.
**/
BOOLEAN
LoadAndStartDriver (
  IN OUT TEST_CASE   *Case,
  OUT    EFI_HANDLE  *DriverImage
  );

/**
  Count the handles that carry Protocol.

  @param[in]  Protocol  The protocol GUID.
  @param[out] First     The first such handle, or NULL when there is none.

  @return The number of handles.
**/
UINTN
CountProtocolHandles (
  IN  EFI_GUID    *Protocol,
  OUT EFI_HANDLE  *First OPTIONAL
  );

/**
  Report how the firmware protects the pages of a started driver image,
  through the memory attribute protocol if the firmware has one: how many
  of its pages are read-only, no-execute, writable and executable, or
  unreadable. Which images a firmware protects is its own policy, so the
  runner judges the numbers, knowing the firmware.

  @param[in, out] Case         The running case.
  @param[in]      DriverImage  The driver's image handle.
**/
VOID
ReportImageMemory (
  IN OUT TEST_CASE   *Case,
  IN     EFI_HANDLE  DriverImage
  );

/**
  List the handles that carry Protocol.

  @param[in]  Protocol  The protocol GUID.
  @param[out] Handles   Pool buffer with the handles, which the caller
                        frees; NULL when there is none.

  @return The number of handles.
**/
UINTN
ListProtocolHandles (
  IN  EFI_GUID    *Protocol,
  OUT EFI_HANDLE  **Handles
  );

/**
  Count the handles that carry Protocol now and are not in an earlier list
  of them.

  @param[in]  Protocol     The protocol GUID.
  @param[in]  Before       The earlier list (may be NULL when BeforeCount
                           is 0).
  @param[in]  BeforeCount  Its number of handles.
  @param[out] NewHandle    The first new handle, or NULL when there is none.

  @return The number of new handles.
**/
UINTN
CountNewProtocolHandles (
  IN  EFI_GUID          *Protocol,
  IN  CONST EFI_HANDLE  *Before OPTIONAL,
  IN  UINTN             BeforeCount,
  OUT EFI_HANDLE        *NewHandle
  );

/**
  Uninstall every installed interface record, so that the next load of the
  driver in this boot does not find one.

  @param[in, out] Case  The running case.
**/
VOID
RemoveInterfaceRecords (
  IN OUT TEST_CASE  *Case
  );

/**
  Find the debug-mask protocol on the driver's image handle.

  @param[in, out] Case         The running case.
  @param[in]      DriverImage  The driver's image handle.

  @return The protocol, or NULL (reported as a failure).
**/
EFI_DEBUG_MASK_PROTOCOL *
FindDebugMask (
  IN OUT TEST_CASE   *Case,
  IN     EFI_HANDLE  DriverImage
  );

//
// The driver's firmware volume and the DXE dispatcher (QuarnQemuDispatch.c).
//

/**
  Hand the driver's firmware volume from the boot volume to the DXE core
  and run the DXE dispatcher, reporting both statuses.

  @param[in, out] Case      The running case.
  @param[out]     FvHandle  The handle the DXE core made for the volume.

  @retval TRUE   ProcessFirmwareVolume and Dispatch both succeeded.
  @retval FALSE  A step failed; reported.
**/
BOOLEAN
DispatchDriverVolume (
  IN OUT TEST_CASE   *Case,
  OUT    EFI_HANDLE  *FvHandle
  );

/**
  Check that DriverImage is the image handle of a driver the dispatcher
  loaded from the volume on FvHandle.

  @param[in, out] Case         The running case.
  @param[in]      DriverImage  The handle to check.
  @param[in]      FvHandle     The volume's handle.
**/
VOID
CheckDispatchedImage (
  IN OUT TEST_CASE   *Case,
  IN     EFI_HANDLE  DriverImage,
  IN     EFI_HANDLE  FvHandle
  );

//
// Boot-services hooks (QuarnQemuHooks.c).
//

///
/// The fault the hooks inject while they are in place.
///
typedef enum {
  BootServicesFailRecordInstall,
  BootServicesFailRecordAllocation
} BOOT_SERVICES_FAULT;

///
/// What the hooks saw while they were in place.
///
typedef struct {
  UINTN         RecordAllocations;       ///< 56-byte boot-services-data requests
  VOID          *RecordBuffer;           ///< buffer returned for the last of them
  UINTN         FailedAllocations;       ///< of them failed on purpose
  UINTN         RecordInstalls;          ///< installs of the interface record
  VOID          *RecordInterface;        ///< interface passed to the last of them
  UINTN         RecordBufferFrees;       ///< FreePool calls with RecordBuffer
  UINTN         DebugMaskUninstalls;     ///< multiple-uninstalls naming the debug-mask GUID
  EFI_STATUS    DebugMaskUninstallStatus;
  BOOLEAN       UninstallTooManyPairs;   ///< a multiple-uninstall the hook could not forward
} BOOT_SERVICES_OBSERVATION;

/**
  Put the hooks into the boot-services table, with the table CRC redone.

  @param[in]  Fault        The fault to inject.
  @param[out] Observation  Where the hooks record what they see.
**/
VOID
HookBootServices (
  IN  BOOT_SERVICES_FAULT        Fault,
  OUT BOOT_SERVICES_OBSERVATION  *Observation
  );

/**
  Put the original services back, with the table CRC redone.
**/
VOID
UnhookBootServices (
  VOID
  );

//
// The cases (QuarnQemuCases.c).
//
#define QRX_DECLARE_CASE(Name, Function, Halts, ReadsFv, Debugger) \
  VOID Function (IN OUT TEST_CASE *Case);
QRX_CASE_LIST (QRX_DECLARE_CASE)
#undef QRX_DECLARE_CASE

#endif
