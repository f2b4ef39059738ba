/** @file
  QEMU test application for the Ruxel interface driver.

  OVMF boots it as the removable-media boot file. It reads the names of the
  cases to run from a text file on its boot volume, runs them in that order
  against the driver image (and, for the dispatcher case, the driver's
  firmware volume) on the same volume, reports each check on the debug
  console, and powers the machine off.

  Copyright (c) 2026, Quarn Firmware. All rights reserved.
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/

#include "QuarnQemuTestApp.h"
#include <Library/BaseMemoryLib.h>
#include <Guid/DxeServices.h>
#include <Protocol/FirmwareVolume2.h>
#include <Protocol/LoadedImage.h>
#include <Protocol/MemoryAttribute.h>
#include <Protocol/SimpleFileSystem.h>

//
// Most cases one boot can run.
//
#define CASES_PER_BOOT_MAX  32

EFI_HANDLE         mAppImageHandle;
EFI_SYSTEM_TABLE   *mAppSystemTable;
EFI_BOOT_SERVICES  *mAppBootServices;
VOID               *mDriverFileBuffer;
UINTN              mDriverFileSize;

///
/// A case as the case file names it.
///
typedef struct {
  CONST CHAR8           *Name;
  TEST_CASE_FUNCTION    Function;
} TEST_CASE_ENTRY;

#define QRX_CASE_ENTRY(Name, Function, Halts, ReadsFv, Debugger)  { Name, Function },

STATIC CONST TEST_CASE_ENTRY  mCases[] = {
  QRX_CASE_LIST (QRX_CASE_ENTRY)
};

#undef QRX_CASE_ENTRY

/**
  Compare two ASCII strings.

  @retval TRUE   They are equal.
  @retval FALSE  They differ.
**/
STATIC
BOOLEAN
AsciiStringsEqual (
  IN CONST CHAR8  *First,
  IN CONST CHAR8  *Second
  )
{
  while ((*First != '\0') && (*First == *Second)) {
    First++;
    Second++;
  }

  return (BOOLEAN)(*First == *Second);
}

/**
  Find a case by name.

  @param[in]  Name  The name from the case file.

  @return The case, or NULL when no case has that name.
**/
STATIC
CONST TEST_CASE_ENTRY *
FindCase (
  IN CONST CHAR8  *Name
  )
{
  UINTN  Index;

  for (Index = 0; Index < ARRAY_SIZE (mCases); Index++) {
    if (AsciiStringsEqual (mCases[Index].Name, Name)) {
      return &mCases[Index];
    }
  }

  return NULL;
}

/**
  Tell whether Character separates names in the case file.

  @retval TRUE   Character separates names in the case file.
  @retval FALSE  It belongs to a name.
**/
STATIC
BOOLEAN
IsSeparator (
  IN CHAR8  Character
  )
{
  return (BOOLEAN)((Character == ' ') || (Character == '\t') || (Character == '\r') || (Character == '\n'));
}

/**
  Split the case file into names and look each one up. The names are
  terminated in place.

  @param[in, out] Text   The case file, zero-terminated.
  @param[out]     Cases  The cases, in file order.
  @param[out]     Count  Their number.

  @retval TRUE   Every name is a known case.
  @retval FALSE  A name is unknown or there are too many; reported.
**/
STATIC
BOOLEAN
ParseCaseFile (
  IN OUT CHAR8                  *Text,
  OUT    CONST TEST_CASE_ENTRY  **Cases,
  OUT    UINTN                  *Count
  )
{
  CHAR8  *Name;

  *Count = 0;
  while (*Text != '\0') {
    if (IsSeparator (*Text)) {
      Text++;
      continue;
    }

    Name = Text;
    while ((*Text != '\0') && !IsSeparator (*Text)) {
      Text++;
    }

    if (*Text != '\0') {
      *Text++ = '\0';
    }

    if (*Count == CASES_PER_BOOT_MAX) {
      ReportLine ("%a more than %d cases in " QRX_CASE_FILE_NAME, QRX_KIND_ERROR, CASES_PER_BOOT_MAX);
      return FALSE;
    }

    Cases[*Count] = FindCase (Name);
    if (Cases[*Count] == NULL) {
      ReportLine ("%a unknown case '%a' in " QRX_CASE_FILE_NAME, QRX_KIND_ERROR, Name);
      return FALSE;
    }

    (*Count)++;
  }

  return TRUE;
}

/**
  Read the driver image and the case list from the boot volume and run the
  cases.
**/
STATIC
VOID
RunCases (
  VOID
  )
{
  EFI_STATUS             Status;
  CHAR8                  *CaseFile;
  UINTN                  CaseFileSize;
  CONST TEST_CASE_ENTRY  *Cases[CASES_PER_BOOT_MAX];
  UINTN                  Count;
  UINTN                  Index;
  TEST_CASE              Case;

  Status = ReadBootVolumeFile (L"\\" QRX_DRIVER_FILE_NAME, &mDriverFileBuffer, &mDriverFileSize);
  if (EFI_ERROR (Status)) {
    ReportLine ("%a cannot read \\" QRX_DRIVER_FILE_NAME " from the boot volume: %r", QRX_KIND_ERROR, Status);
    return;
  }

  Status = ReadBootVolumeFile (L"\\" QRX_CASE_FILE_NAME, (VOID **)&CaseFile, &CaseFileSize);
  if (EFI_ERROR (Status)) {
    ReportLine ("%a cannot read \\" QRX_CASE_FILE_NAME " from the boot volume: %r", QRX_KIND_ERROR, Status);
    return;
  }

  if (ParseCaseFile (CaseFile, Cases, &Count)) {
    ReportLine ("%a %ld", QRX_KIND_BEGIN, Count);
    for (Index = 0; Index < Count; Index++) {
      Case.Name   = Cases[Index]->Name;
      Case.Failed = FALSE;
      ReportLine ("%a %a", QRX_KIND_CASE, Case.Name);
      Cases[Index]->Function (&Case);
      ReportLine ("%a %a %a", QRX_KIND_VERDICT, Case.Name, Case.Failed ? QRX_VERDICT_FAIL : QRX_VERDICT_PASS);
    }

    ReportLine (QRX_KIND_END);
  }

  mAppBootServices->FreePool (CaseFile);
}

/**
  Entry point of the test application.

  @param[in]  ImageHandle  This application's image handle.
  @param[in]  SystemTable  The system table.

  @retval EFI_DEVICE_ERROR  The machine did not power off.
**/
EFI_STATUS
EFIAPI
QuarnQemuTestAppEntry (
  IN EFI_HANDLE        ImageHandle,
  IN EFI_SYSTEM_TABLE  *SystemTable
  )
{
  mAppImageHandle  = ImageHandle;
  mAppSystemTable  = SystemTable;
  mAppBootServices = SystemTable->BootServices;

  //
  // The boot manager arms a watchdog for every boot option it starts; the
  // runner's time limit is the one that counts here.
  //
  mAppBootServices->SetWatchdogTimer (0, 0, 0, NULL);

  RunCases ();

  SystemTable->RuntimeServices->ResetSystem (EfiResetShutdown, EFI_SUCCESS, 0, NULL);
  ReportLine ("%a ResetSystem did not power the machine off", QRX_KIND_ERROR);
  return EFI_DEVICE_ERROR;
}
