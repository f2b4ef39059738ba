/** @file
  Bounded ASCII formatting for the debug reports of this image.

  A conversion is written as '%', then any of the flags '-' (left-justify)
  and '0' (pad numbers with zeros), then an optional decimal field width,
  then an optional 'l' or 'L' (64-bit argument), then one of:

    a  CHAR8 *, copied unchanged; NULL prints "<null string>"
    c  one character
    d  INT32 (INT64 with 'l'), signed decimal; i is the same
    u  UINT32 (UINT64 with 'l'), unsigned decimal
    x  UINT32 (UINT64 with 'l'), lower-case hexadecimal; X upper-case
    p  UINTN, always 16 upper-case hexadecimal digits
    r  RETURN_STATUS, its name ("Out of Resources"); a value without a name
       prints its low 32 bits as eight upper-case hexadecimal digits
       ("00000024" for 0x8000000000000024, "00000008" for 0x8)
    %  a percent sign

  The field width pads with spaces on the left, or on the right with '-';
  with '0' (and no '-') a number is padded with zeros after its sign. The
  '0' flag has no effect on a, c, r and %. Any other character after '%'
  ends the conversion: the text of the conversion up to that character is
  copied unchanged, and the character itself is then read as ordinary
  format text. No argument is taken for it.

  Line breaks in the format string go out as the console needs them: a line
  feed, a CR LF pair or an LF CR pair each become one CR LF, and a lone
  carriage return stays a CR. Text inserted by a conversion is never
  converted.

  Copyright (c) 2026, Quarn Firmware. All rights reserved.
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/

#include <Base.h>
#include <Library/BaseLib.h>
#include <Library/PrintLib.h>

//
// Digits of the longest value formatted here: UINT64 in decimal.
//
#define MAXIMUM_DIGITS  20

#define CHAR_LINE_FEED        '\n'
#define CHAR_CARRIAGE_RETURN  '\r'

//
// Where formatted text goes. Limit is the number of characters that fit
// before the terminating zero; characters past it are dropped.
//
typedef struct {
  CHAR8    *Buffer;
  UINTN    Limit;
  UINTN    Count;
} PRINT_OUTPUT;

//
// The flags, width and size prefix of one conversion.
//
typedef struct {
  BOOLEAN    LeftJustify;
  BOOLEAN    ZeroPad;
  BOOLEAN    Long;
  UINTN      Width;
} PRINT_FIELD;

//
// Names of RETURN_SUCCESS (index 0) and of the error codes 1 to 35, indexed
// by the code without its error bit. Each name is stored in place, padded
// with zeros to the longest, "Incompatible Version": a table of pointers
// would take as many bytes again, and a relocation for each.
//
STATIC CONST CHAR8  mStatusText[][sizeof ("Incompatible Version")] = {
  "Success",
  "Load Error",
  "Invalid Parameter",
  "Unsupported",
  "Bad Buffer Size",
  "Buffer Too Small",
  "Not Ready",
  "Device Error",
  "Write Protected",
  "Out of Resources",
  "Volume Corrupt",
  "Volume Full",
  "No Media",
  "Media changed",
  "Not Found",
  "Access Denied",
  "No Response",
  "No mapping",
  "Time out",
  "Not started",
  "Already started",
  "Aborted",
  "ICMP Error",
  "TFTP Error",
  "Protocol Error",
  "Incompatible Version",
  "Security Violation",
  "CRC Error",
  "End of Media",
  "Reserved (29)",
  "Reserved (30)",
  "End of File",
  "Invalid Language",
  "Compromised Data",
  "IP Address Conflict",
  "HTTP Error"
};

//
// Names of the warning codes 1 to 7, at index code - 1, each padded as
// above to the longest, "Warning Buffer Too Small".
//
STATIC CONST CHAR8  mWarningText[][sizeof ("Warning Buffer Too Small")] = {
  "Warning Unknown Glyph",
  "Warning Delete Failure",
  "Warning Write Failure",
  "Warning Buffer Too Small",
  "Warning Stale Data",
  "Warning File System",
  "Warning Reset Required"
};

/**
  Store one character if there is room for it.

  @param[in,out]  Output     The output buffer.
  @param[in]      Character  The character.
**/
STATIC
VOID
PutCharacter (
  IN OUT PRINT_OUTPUT  *Output,
  IN     CHAR8         Character
  )
{
  if (Output->Count < Output->Limit) {
    Output->Buffer[Output->Count] = Character;
    Output->Count++;
  }
}

/**
  Store a character a number of times, stopping when the buffer is full.

  @param[in,out]  Output     The output buffer.
  @param[in]      Character  The character.
  @param[in]      Count      How many times to store it.
**/
STATIC
VOID
PutRepeated (
  IN OUT PRINT_OUTPUT  *Output,
  IN     CHAR8         Character,
  IN     UINTN         Count
  )
{
  for ( ; Count > 0 && Output->Count < Output->Limit; Count--) {
    PutCharacter (Output, Character);
  }
}

/**
  Store Length characters of Text unchanged, as far as there is room.

  @param[in,out]  Output  The output buffer.
  @param[in]      Text    The characters.
  @param[in]      Length  How many of them.
**/
STATIC
VOID
PutText (
  IN OUT PRINT_OUTPUT  *Output,
  IN     CONST CHAR8   *Text,
  IN     UINTN         Length
  )
{
  UINTN  Index;

  for (Index = 0; Index < Length; Index++) {
    PutCharacter (Output, Text[Index]);
  }
}

/**
  Store one converted field, padded to the field width: spaces on the left,
  or on the right when left-justified, or zeros between the sign and the
  digits of a zero-padded number.

  @param[in,out]  Output      The output buffer.
  @param[in]      Field       Flags and width of the conversion.
  @param[in]      Negative    TRUE to put a minus sign ahead of Body.
  @param[in]      Body        The converted value.
  @param[in]      BodyLength  How many characters Body has.
**/
STATIC
VOID
PutField (
  IN OUT PRINT_OUTPUT       *Output,
  IN     CONST PRINT_FIELD  *Field,
  IN     BOOLEAN            Negative,
  IN     CONST CHAR8        *Body,
  IN     UINTN              BodyLength
  )
{
  UINTN  Length;
  UINTN  Padding;

  Length  = BodyLength + (Negative ? 1 : 0);
  Padding = (Field->Width > Length) ? Field->Width - Length : 0;

  if (!Field->LeftJustify && !Field->ZeroPad) {
    PutRepeated (Output, ' ', Padding);
  }

  if (Negative) {
    PutCharacter (Output, '-');
  }

  if (Field->ZeroPad) {
    PutRepeated (Output, '0', Padding);
  }

  PutText (Output, Body, BodyLength);
  if (Field->LeftJustify) {
    PutRepeated (Output, ' ', Padding);
  }
}

/**
  Write the digits of an unsigned value into the end of a buffer.

  @param[out]  Digits         A buffer of MAXIMUM_DIGITS characters.
  @param[in]   Value          The value.
  @param[in]   Base           10 or 16.
  @param[in]   UpperCase      TRUE for the digits A to F, FALSE for a to f.
  @param[in]   MinimumDigits  Leading zeros are added up to this many
                              digits; at most MAXIMUM_DIGITS.

  @return The number of digits, which end at the end of the buffer.
**/
STATIC
UINTN
ConvertToDigits (
  OUT CHAR8    *Digits,
  IN  UINT64   Value,
  IN  UINT32   Base,
  IN  BOOLEAN  UpperCase,
  IN  UINTN    MinimumDigits
  )
{
  UINTN  Length;

  Length = 0;
  do {
    Length++;
    Digits[MAXIMUM_DIGITS - Length] = (UpperCase ? "0123456789ABCDEF" : "0123456789abcdef")[Value % Base];
    Value                          /= Base;
  } while (Value != 0 || Length < MinimumDigits);

  return Length;
}

/**
  The name of a status code, as EDK II's print library names it.

  @param[in]  Status  The status code.

  @return Its name, or NULL when it has none.
**/
STATIC
CONST CHAR8 *
StatusText (
  IN RETURN_STATUS  Status
  )
{
  RETURN_STATUS  Code;

  Code = Status & ~MAX_BIT;
  if (Status == RETURN_SUCCESS) {
    return mStatusText[0];
  }

  if (RETURN_ERROR (Status)) {
    return ((Code != 0) && (Code < ARRAY_SIZE (mStatusText))) ? mStatusText[Code] : NULL;
  }

  return (Code <= ARRAY_SIZE (mWarningText)) ? mWarningText[Code - 1] : NULL;
}

/**
  Store one character of the format string, turning its line breaks into
  what the console needs.

  @param[in,out]  Output  The output buffer.
  @param[in]      Format  The format text at the character to store.

  @return The number of format characters used: 2 for a CR LF or LF CR
          pair, else 1.
**/
STATIC
UINTN
PutFormatCharacter (
  IN OUT PRINT_OUTPUT  *Output,
  IN     CONST CHAR8   *Format
  )
{
  BOOLEAN  Pair;

  if ((Format[0] != CHAR_LINE_FEED) && (Format[0] != CHAR_CARRIAGE_RETURN)) {
    PutCharacter (Output, Format[0]);
    return 1;
  }

  //
  // A line break: a CR, and an LF unless it is a lone CR.
  //
  Pair = (BOOLEAN)(((Format[1] == CHAR_LINE_FEED) || (Format[1] == CHAR_CARRIAGE_RETURN)) &&
                   (Format[1] != Format[0]));
  PutCharacter (Output, CHAR_CARRIAGE_RETURN);
  if (Pair || (Format[0] == CHAR_LINE_FEED)) {
    PutCharacter (Output, CHAR_LINE_FEED);
  }

  return Pair ? 2 : 1;
}

/**
  Read the flags, width and size prefix of a conversion.

  @param[in]   Format  The format text just after the '%'.
  @param[out]  Field   The flags, width and size prefix found. ZeroPad is
                       FALSE when LeftJustify is TRUE, which wins.

  @return The number of characters read; the conversion character follows
          them.
**/
STATIC
UINTN
ParseField (
  IN  CONST CHAR8  *Format,
  OUT PRINT_FIELD  *Field
  )
{
  UINTN  Index;

  Field->LeftJustify = FALSE;
  Field->ZeroPad     = FALSE;
  Field->Long        = FALSE;
  Field->Width       = 0;

  for (Index = 0; (Format[Index] == '-') || (Format[Index] == '0'); Index++) {
    if (Format[Index] == '-') {
      Field->LeftJustify = TRUE;
    } else {
      Field->ZeroPad = TRUE;
    }
  }

  if (Field->LeftJustify) {
    Field->ZeroPad = FALSE;
  }

  for ( ; (Format[Index] >= '0') && (Format[Index] <= '9'); Index++) {
    //
    // A width past what any buffer holds only pads text that is cut
    // anyway, so it stops growing instead of wrapping round.
    //
    if (Field->Width < MAX_UINTN / 10) {
      Field->Width = Field->Width * 10 + (UINTN)(Format[Index] - '0');
    }
  }

  for ( ; (Format[Index] == 'l') || (Format[Index] == 'L'); Index++) {
    Field->Long = TRUE;
  }

  return Index;
}

/**
  Format into StartOfBuffer, storing at most BufferSize - 1 characters and a
  terminating zero.

  Formatting stops once the buffer is full, so the arguments after that
  point are not read. A NULL FormatString is taken as an empty format.

  @param[out] StartOfBuffer  The output buffer.
  @param[in]  BufferSize     Its size in bytes.
  @param[in]  FormatString   The format.
  @param[in]  Marker         The arguments.

  @return The number of characters stored, without the terminating zero;
          0 when StartOfBuffer is NULL or BufferSize is 0, in which case
          nothing is stored.
**/
UINTN
EFIAPI
AsciiVSPrint (
  OUT CHAR8        *StartOfBuffer,
  IN  UINTN        BufferSize,
  IN  CONST CHAR8  *FormatString,
  IN  VA_LIST      Marker
  )
{
  PRINT_OUTPUT   Output;
  PRINT_FIELD    Field;
  CONST CHAR8    *Format;
  CONST CHAR8    *Conversion;
  CONST CHAR8    *Text;
  UINTN          Length;
  CHAR8          Digits[MAXIMUM_DIGITS];
  INT64          Signed;
  UINT64         Value;
  UINT32         Base;
  UINTN          MinimumDigits;
  BOOLEAN        Negative;
  RETURN_STATUS  Status;

  if ((StartOfBuffer == NULL) || (BufferSize == 0)) {
    return 0;
  }

  Output.Buffer = StartOfBuffer;
  Output.Limit  = BufferSize - 1;
  Output.Count  = 0;

  Format = (FormatString != NULL) ? FormatString : "";
  while ((*Format != '\0') && (Output.Count < Output.Limit)) {
    if (*Format != '%') {
      Format += PutFormatCharacter (&Output, Format);
      continue;
    }

    Conversion = Format;
    Format    += 1;
    Format    += ParseField (Format, &Field);

    //
    // A conversion gives its text, or a value to be written in digits.
    // Zero padding is for numbers only.
    //
    Text          = NULL;
    Length        = 0;
    Value         = 0;
    Base          = 16;
    MinimumDigits = 1;
    Negative      = FALSE;
    switch (*Format) {
      case 'a':
        Text = VA_ARG (Marker, CONST CHAR8 *);
        if (Text == NULL) {
          Text = "<null string>";
        }

        Length        = AsciiStrLen (Text);
        Field.ZeroPad = FALSE;
        break;

      case 'c':
        Digits[0]     = (CHAR8)VA_ARG (Marker, UINTN);
        Text          = Digits;
        Length        = 1;
        Field.ZeroPad = FALSE;
        break;

      case '%':
        Text          = Format;
        Length        = 1;
        Field.ZeroPad = FALSE;
        break;

      case 'd':
      case 'i':
        Signed = Field.Long ? VA_ARG (Marker, INT64) : VA_ARG (Marker, INT32);
        Base   = 10;
        //
        // Negate in unsigned arithmetic, which also holds the magnitude of
        // the most negative value.
        //
        Negative = (BOOLEAN)(Signed < 0);
        Value    = Negative ? 0 - (UINT64)Signed : (UINT64)Signed;
        break;

      case 'u':
      case 'x':
      case 'X':
        Value = Field.Long ? VA_ARG (Marker, UINT64) : VA_ARG (Marker, UINT32);
        if (*Format == 'u') {
          Base = 10;
        }

        break;

      case 'p':
        Value         = VA_ARG (Marker, UINTN);
        MinimumDigits = 16;
        break;

      case 'r':
        //
        // A status without a name prints the eight hexadecimal digits of
        // its low 32 bits, as EDK II's print library does.
        //
        Status = VA_ARG (Marker, RETURN_STATUS);
        Text   = StatusText (Status);
        if (Text != NULL) {
          Length = AsciiStrLen (Text);
        } else {
          Value         = (UINT32)Status;
          MinimumDigits = 8;
        }

        Field.ZeroPad = FALSE;
        break;

      default:
        //
        // Not a conversion: the text read so far goes out as written, and
        // the character that ended it (if any) is read again as format text.
        //
        PutText (&Output, Conversion, (UINTN)(Format - Conversion));
        continue;
    }

    if (Text == NULL) {
      Length = ConvertToDigits (Digits, Value, Base, (BOOLEAN)(*Format != 'x'), MinimumDigits);
      Text   = &Digits[MAXIMUM_DIGITS - Length];
    }

    PutField (&Output, &Field, Negative, Text, Length);
    Format++;
  }

  StartOfBuffer[Output.Count] = '\0';
  return Output.Count;
}

/**
  As AsciiVSPrint, with the arguments given directly.

  @param[out] StartOfBuffer  The output buffer.
  @param[in]  BufferSize     Its size in bytes.
  @param[in]  FormatString   The format.
  @param[in]  ...            The arguments.

  @return The number of characters stored, without the terminating zero.
**/
UINTN
EFIAPI
AsciiSPrint (
  OUT CHAR8        *StartOfBuffer,
  IN  UINTN        BufferSize,
  IN  CONST CHAR8  *FormatString,
  ...
  )
{
  VA_LIST  Marker;
  UINTN    Length;

  VA_START (Marker, FormatString);
  Length = AsciiVSPrint (StartOfBuffer, BufferSize, FormatString, Marker);
  VA_END (Marker);

  return Length;
}

/**
  As AsciiVSPrint, with the arguments in a BASE_LIST.

  In the firmware calling convention a VA_LIST is a pointer to consecutive
  8-byte argument slots, each argument of up to eight bytes in one slot and
  read as a whole slot: the layout of a BASE_LIST. No conversion takes a
  wider argument, so the list is formatted as that VA_LIST.

  @param[out] StartOfBuffer  The output buffer.
  @param[in]  BufferSize     Its size in bytes.
  @param[in]  FormatString   The format.
  @param[in]  Marker         The arguments.

  @return The number of characters stored, without the terminating zero.
**/
UINTN
EFIAPI
AsciiBSPrint (
  OUT CHAR8        *StartOfBuffer,
  IN  UINTN        BufferSize,
  IN  CONST CHAR8  *FormatString,
  IN  BASE_LIST    Marker
  )
{
  STATIC_ASSERT (sizeof (VA_LIST) == sizeof (BASE_LIST), "a VA_LIST is one pointer to argument slots");

  return AsciiVSPrint (StartOfBuffer, BufferSize, FormatString, (VA_LIST)Marker);
}
