/** @file
  The report channel of the test application: text lines on QEMU's debug
  console port. The port only takes bytes; it needs no setup and never
  holds the writer back, and nothing else in the firmware writes to it.

  Copyright (c) 2026, Quarn Firmware. All rights reserved.
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/

#include "QuarnQemuTestApp.h"
#include <Library/IoLib.h>
#include <Library/PrintLib.h>

//
// Longest formatted text of one report line.
//
#define REPORT_TEXT_SIZE  256

//
// Longest hex dump, in bytes.
//
#define REPORT_DUMP_MAX  64

/**
  Write a zero-terminated string to the debug console.

  @param[in]  Text  The string.
**/
STATIC
VOID
WriteReportText (
  IN CONST CHAR8  *Text
  )
{
  for ( ; *Text != '\0'; Text++) {
    IoWrite8 (QRX_REPORT_PORT, (UINT8)*Text);
  }
}

/**
  Format into a bounded buffer and write the result to the debug console.

  @param[in]  Format  ASCII format.
  @param[in]  Marker  Its arguments.
**/
STATIC
VOID
WriteReportFormatted (
  IN CONST CHAR8  *Format,
  IN VA_LIST      Marker
  )
{
  CHAR8  Text[REPORT_TEXT_SIZE];

  AsciiVSPrint (Text, sizeof (Text), Format, Marker);
  WriteReportText (Text);
}

/**
  Write the start of a line that belongs to a case: prefix, kind and the
  case's name.

  @param[in]  Kind  The line's kind word.
  @param[in]  Case  The case.
**/
STATIC
VOID
WriteCaseLineStart (
  IN CONST CHAR8      *Kind,
  IN CONST TEST_CASE  *Case
  )
{
  WriteReportText (QRX_REPORT_PREFIX " ");
  WriteReportText (Kind);
  WriteReportText (" ");
  WriteReportText (Case->Name);
  WriteReportText (" ");
}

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
  )
{
  VA_LIST  Marker;

  WriteReportText (QRX_REPORT_PREFIX " ");
  VA_START (Marker, Format);
  WriteReportFormatted (Format, Marker);
  VA_END (Marker);
  WriteReportText ("\n");
}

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
  )
{
  VA_LIST  Marker;

  WriteCaseLineStart (QRX_KIND_INFO, Case);
  VA_START (Marker, Format);
  WriteReportFormatted (Format, Marker);
  VA_END (Marker);
  WriteReportText ("\n");
}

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
  )
{
  VA_LIST  Marker;

  if (!Passed) {
    Case->Failed = TRUE;
  }

  WriteCaseLineStart (QRX_KIND_CHECK, Case);
  WriteReportText (Passed ? QRX_CHECK_OK " " : QRX_CHECK_FAILED " ");
  VA_START (Marker, Format);
  WriteReportFormatted (Format, Marker);
  VA_END (Marker);
  WriteReportText ("\n");
  return Passed;
}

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
  )
{
  STATIC CONST CHAR8  HexDigits[] = "0123456789ABCDEF";
  CHAR8               Dump[REPORT_DUMP_MAX * 3];
  CONST UINT8         *Byte;
  UINTN               Index;

  if (Length > REPORT_DUMP_MAX) {
    Length = REPORT_DUMP_MAX;
  }

  Byte = (CONST UINT8 *)Bytes;
  for (Index = 0; Index < Length; Index++) {
    Dump[Index * 3]     = HexDigits[Byte[Index] >> 4];
    Dump[Index * 3 + 1] = HexDigits[Byte[Index] & 0x0F];
    Dump[Index * 3 + 2] = ' ';
  }

  //
  // The last separator becomes the terminator.
  //
  Dump[(Length == 0) ? 0 : Length * 3 - 1] = '\0';
  ReportInfo (Case, "%a: %a", Label, Dump);
}

/**
  Write one trace mark to the report port, so that QEMU's access trace
  shows where the driver's accesses start or end.

  @param[in]  Mark  QRX_TRACE_MARK_START or QRX_TRACE_MARK_END.
**/
VOID
ReportTraceMark (
  IN UINT8  Mark
  )
{
  IoWrite8 (QRX_REPORT_PORT, Mark);
}
