// Host tests of the base layer's bounded ASCII formatter: every conversion,
// the line-break rules of format text, the exact debug report lines, and
// what is kept when the text does not fit.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "DriverHarness.h"

extern "C" {
#include <Uefi.h>
#include <Library/PrintLib.h>
}

namespace {

// EDK II's BasePrintLib as the driver's host image links it, with the
// image's build-time values: the formatter every report goes through.
template <typename... Args>
UINTN AsciiSPrintOfTheImage(CHAR8 *buffer, UINTN bufferSize, const CHAR8 *format, Args... args) {
  static quarn::test::DriverHarness harness;
  static const auto print = harness.Symbol<decltype(&AsciiSPrint)>("AsciiSPrint");
  return print(buffer, bufferSize, format, args...);
}

// The size of the debug library's message buffer.
constexpr UINTN kMessageBufferSize = 256;

// Bytes past the buffer size handed to the formatter, which it must never
// touch.
constexpr std::size_t kGuardSize = 64;
constexpr CHAR8 kUntouched = '\x7F';

struct Printed {
  UINTN count = 0;
  std::string text;        // the stored characters, up to the terminating zero
  bool terminated = false; // a zero follows the stored characters
  bool guardIntact = true; // nothing written at or past bufferSize (besides the zero)
};

// Formats into a buffer of bufferSize bytes that is followed by guard bytes.
template <typename... Args>
Printed PrintInto(UINTN bufferSize, const char *format, Args... args) {
  std::array<CHAR8, kMessageBufferSize + kGuardSize> storage;
  storage.fill(kUntouched);
  if (bufferSize > kMessageBufferSize) {
    ADD_FAILURE() << "buffer size " << bufferSize << " is larger than the test storage";
    return {};
  }

  Printed printed;
  printed.count = AsciiSPrintOfTheImage(storage.data(), bufferSize, format, args...);
  if (printed.count >= bufferSize && bufferSize != 0) {
    ADD_FAILURE() << "returned count " << printed.count << " does not fit a buffer of "
                  << bufferSize << " bytes";
    return printed;
  }

  if (bufferSize != 0) {
    printed.text.assign(storage.data(), printed.count);
    printed.terminated = storage[printed.count] == '\0';
  }

  printed.guardIntact = std::all_of(storage.begin() + static_cast<std::ptrdiff_t>(bufferSize),
                                    storage.end(), [](CHAR8 c) { return c == kUntouched; });
  return printed;
}

// Formats into the debug library's 256-byte buffer and returns the text.
template <typename... Args>
std::string Print(const char *format, Args... args) {
  const Printed printed = PrintInto(kMessageBufferSize, format, args...);
  EXPECT_TRUE(printed.terminated) << "no terminating zero after the text";
  EXPECT_TRUE(printed.guardIntact) << "wrote past the buffer";
  EXPECT_EQ(printed.count, printed.text.size());
  return printed.text;
}

struct Row {
  std::string format;
  std::string actual;
  std::string expected;
};

template <typename... Args>
Row Case(std::string_view expected, const char *format, Args... args) {
  return {format, Print(format, args...), std::string(expected)};
}

void ExpectRows(std::span<const Row> rows) {
  for (const Row &row : rows) {
    EXPECT_EQ(row.actual, row.expected) << "format " << testing::PrintToString(row.format);
  }
}

TEST(AsciiSPrint, ConvertsEachArgumentType) {
  const Row rows[] = {
      Case("Quarn", "%a", "Quarn"),
      Case("<null string>", "%a", static_cast<const CHAR8 *>(nullptr)),
      Case("OK", "%c%c", 'O', 'K'),
      Case("0", "%d", 0),
      Case("-42", "%d", -42),
      // %i is no conversion of EDK II's: its character alone, no argument taken.
      Case("i", "%i", INT32_MAX),
      Case("-2147483648", "%d", INT32_MIN),
      // Without 'l' only the low 32 bits of the argument slot count.
      Case("5", "%d", UINT64{0xFFFFFFFF00000005}),
      Case("-9223372036854775808", "%ld", INT64_MIN),
      Case("i", "%Li", INT64{-1}),
      Case("4294967295", "%u", UINT32_MAX),
      Case("18446744073709551615", "%lu", UINT64_MAX),
      // Hexadecimal digits are upper case for %x as for %X.
      Case("DEADBEEF", "%x", 0xDEADBEEFu),
      Case("DEADBEEF", "%X", 0xDEADBEEFu),
      Case("AB", "%x", UINT64{0x12345678000000AB}),
      Case("123456789ABCDEF", "%lx", UINT64{0x0123456789ABCDEF}),
      Case("123456789ABCDEF", "%LX", UINT64{0x0123456789ABCDEF}),
      // A pointer without a width has no leading zeros.
      Case("ABCD", "%p", reinterpret_cast<const void *>(UINTN{0xABCD})),
      Case("FEDCBA9876543210", "%p", reinterpret_cast<const void *>(UINTN{0xFEDCBA9876543210})),
      Case("100%", "100%%"),
  };
  ExpectRows(rows);
}

TEST(AsciiSPrint, PadsFieldsToTheirWidth) {
  const Row rows[] = {
      Case("[   42]", "[%5d]", 42),
      Case("[42   ]", "[%-5d]", 42),
      Case("[00042]", "[%05d]", 42),
      Case("[-0042]", "[%05d]", -42),
      Case("[  -42]", "[%5d]", -42),
      Case("[42   ]", "[%-05d]", 42),
      Case("[12345]", "[%2d]", 12345),
      Case("0000BEEF", "%08X", 0xBEEFu),
      Case("0000000000000001", "%016lx", UINT64{1}),
      // A pointer is zero-padded to any width.
      Case("[0000000000000000ABCD]", "[%20p]", reinterpret_cast<const void *>(UINTN{0xABCD})),
      Case("[     abc]", "[%8a]", "abc"),
      Case("[abc     ]", "[%-8a]", "abc"),
      // Zero padding is for numbers only.
      Case("[     abc]", "[%08a]", "abc"),
      Case("[    x]", "[%05c]", 'x'),
      Case("[ Not Found]", "[%10r]", EFI_NOT_FOUND),
  };
  ExpectRows(rows);
}

// An unknown conversion prints its character in the field, a conversion
// cut off by the end of the format prints its field alone, and neither
// takes an argument.
TEST(AsciiSPrint, PrintsUnknownConversionsAsTheirCharacterAndTakesNoArgumentForThem) {
  const Row rows[] = {
      Case("q", "%q"),
      Case("[q    ]", "[%-5q]"),
      Case("q7", "%q%d", 7),
      Case("50", "50%"),
      Case("   ", "%-3"),
      Case("", "%l"),
      // A line feed ends it and is still a console line break.
      Case("\r\n", "%\n"),
  };
  ExpectRows(rows);
}

TEST(AsciiSPrint, NamesEveryKnownStatus) {
  struct StatusRow {
    EFI_STATUS status;
    std::string_view name;
  };
  const StatusRow rows[] = {
      {EFI_SUCCESS, "Success"},
      {EFI_LOAD_ERROR, "Load Error"},
      {EFI_INVALID_PARAMETER, "Invalid Parameter"},
      {EFI_UNSUPPORTED, "Unsupported"},
      {EFI_BAD_BUFFER_SIZE, "Bad Buffer Size"},
      {EFI_BUFFER_TOO_SMALL, "Buffer Too Small"},
      {EFI_NOT_READY, "Not Ready"},
      {EFI_DEVICE_ERROR, "Device Error"},
      {EFI_WRITE_PROTECTED, "Write Protected"},
      {EFI_OUT_OF_RESOURCES, "Out of Resources"},
      {EFI_VOLUME_CORRUPTED, "Volume Corrupt"},
      {EFI_VOLUME_FULL, "Volume Full"},
      {EFI_NO_MEDIA, "No Media"},
      {EFI_MEDIA_CHANGED, "Media changed"},
      {EFI_NOT_FOUND, "Not Found"},
      {EFI_ACCESS_DENIED, "Access Denied"},
      {EFI_NO_RESPONSE, "No Response"},
      {EFI_NO_MAPPING, "No mapping"},
      {EFI_TIMEOUT, "Time out"},
      {EFI_NOT_STARTED, "Not started"},
      {EFI_ALREADY_STARTED, "Already started"},
      {EFI_ABORTED, "Aborted"},
      {EFI_ICMP_ERROR, "ICMP Error"},
      {EFI_TFTP_ERROR, "TFTP Error"},
      {EFI_PROTOCOL_ERROR, "Protocol Error"},
      {EFI_INCOMPATIBLE_VERSION, "Incompatible Version"},
      {EFI_SECURITY_VIOLATION, "Security Violation"},
      {EFI_CRC_ERROR, "CRC Error"},
      {EFI_END_OF_MEDIA, "End of Media"},
      {ENCODE_ERROR(29), "Reserved (29)"},
      {ENCODE_ERROR(30), "Reserved (30)"},
      {EFI_END_OF_FILE, "End of File"},
      {EFI_INVALID_LANGUAGE, "Invalid Language"},
      {EFI_COMPROMISED_DATA, "Compromised Data"},
      {EFI_WARN_UNKNOWN_GLYPH, "Warning Unknown Glyph"},
      {EFI_WARN_DELETE_FAILURE, "Warning Delete Failure"},
      {EFI_WARN_WRITE_FAILURE, "Warning Write Failure"},
      {EFI_WARN_BUFFER_TOO_SMALL, "Warning Buffer Too Small"},
      {EFI_WARN_STALE_DATA, "Warning Stale Data"},
  };
  for (const StatusRow &row : rows) {
    EXPECT_EQ(Print("%r", row.status), row.name) << "status 0x" << std::hex << row.status;
  }
}

// As the EDK II build prints it: the low 32 bits, eight upper-case digits.
TEST(AsciiSPrint, PrintsStatusWithoutANameAsItsLow32BitsInHex) {
  const Row rows[] = {
      Case("00000000", "%r", ENCODE_ERROR(0)),
      Case("00000024", "%r", ENCODE_ERROR(36)),
      Case("00000008", "%r", ENCODE_WARNING(8)),
      // Codes this release of EDK II has no name for.
      Case("00000022", "%r", ENCODE_ERROR(34)),
      Case("00000023", "%r", ENCODE_ERROR(35)),
      Case("00000006", "%r", ENCODE_WARNING(6)),
      Case("00000007", "%r", ENCODE_WARNING(7)),
      Case("00000001", "%r", EFI_STATUS{0x4000000000000001}),
      Case("00000001", "%r", EFI_STATUS{0xC000000000000001}),
      Case("DEADBEEF", "%r", EFI_STATUS{0x80000000DEADBEEF}),
      Case("[  00000024]", "[%10r]", ENCODE_ERROR(36)),
      Case("[  00000024]", "[%010r]", ENCODE_ERROR(36)),
  };
  ExpectRows(rows);
}

TEST(AsciiSPrint, TurnsFormatLineBreaksIntoConsoleLineBreaks) {
  const Row rows[] = {
      Case("a\r\nb", "a\nb"),
      Case("a\r\nb", "a\r\nb"),
      Case("a\r\nb", "a\n\rb"),
      Case("a\rb", "a\rb"),
      Case("\r\n\r\n", "\n\n"),
      Case("\r\r", "\r\r"),
      Case("\r\n\r\n", "\n\r\n"),
      Case("\r\n\r", "\r\n\r"),
      // Inserted text is never converted.
      Case("<x\ny\rz\n\r>", "<%a>", "x\ny\rz\n\r"),
      Case("<\n>", "<%c>", '\n'),
  };
  ExpectRows(rows);
}

TEST(AsciiSPrint, FormatsTheDebugReportLines) {
  EXPECT_EQ(Print("ASSERT [%a] %a(%d): %a\n", "QuarnRuxelInterface",
                  "Feature/QuarnRuxelInterfaceDxe/QuarnRuxelInterfaceDxe.c", UINTN{118},
                  "!EFI_ERROR (Status)"),
            "ASSERT [QuarnRuxelInterface] Feature/QuarnRuxelInterfaceDxe/"
            "QuarnRuxelInterfaceDxe.c(118): !EFI_ERROR (Status)\r\n");
  EXPECT_EQ(Print("\nASSERT_EFI_ERROR (Status = %r)\n", EFI_OUT_OF_RESOURCES),
            "\r\nASSERT_EFI_ERROR (Status = Out of Resources)\r\n");
}

// A 256-byte buffer keeps 255 characters: a text that reaches the end loses
// its closing line break, whole or in part.
TEST(AsciiSPrint, CutsLongTextAfter255Characters) {
  struct LengthRow {
    std::size_t textLength;
    std::string_view tail; // what follows the text, as stored
  };
  const LengthRow rows[] = {
      {252, "\r\n"},
      {253, "\r\n"},
      {254, "\r"},
      {255, ""},
      {300, ""},
  };
  for (const LengthRow &row : rows) {
    SCOPED_TRACE(testing::Message() << "text of " << row.textLength << " characters");
    // Letters in turn, so that a cut in the wrong place shows.
    std::string text;
    for (std::size_t i = 0; i < row.textLength; ++i) {
      text.push_back(static_cast<char>('A' + i % 26));
    }

    const Printed printed = PrintInto(kMessageBufferSize, "%a\n", text.c_str());
    const std::string kept = text.substr(0, std::min<std::size_t>(row.textLength, 255));
    EXPECT_EQ(printed.text, kept + std::string(row.tail));
    EXPECT_EQ(printed.count, printed.text.size());
    EXPECT_TRUE(printed.terminated);
    EXPECT_TRUE(printed.guardIntact);
  }

  // Padding stops where the buffer ends, however wide the field; the last
  // width is past MAX_UINTN and stays at its largest. A loop that padded on
  // to the width would not end before the suite's CTest TIMEOUT.
  struct WidthRow {
    const char *format;
    std::string expected;
  };
  const WidthRow widths[] = {
      {"%300d", std::string(255, ' ')},
      {"%99999999999d", std::string(255, ' ')},
      {"%-99999999999d", "7" + std::string(254, ' ')},
      {"%099999999999d", std::string(255, '0')},
      {"%99999999999999999999999d", std::string(255, ' ')},
  };
  for (const WidthRow &row : widths) {
    SCOPED_TRACE(row.format);
    const Printed padded = PrintInto(kMessageBufferSize, row.format, 7);
    EXPECT_EQ(padded.text, row.expected);
    EXPECT_TRUE(padded.terminated);
    EXPECT_TRUE(padded.guardIntact);
  }
}

TEST(AsciiSPrint, StoresOnlyWhatFitsSmallBuffers) {
  // "ab\n%d" with 12345 gives "ab\r\n12345".
  struct SizeRow {
    UINTN bufferSize;
    std::string_view expected;
  };
  const SizeRow rows[] = {
      {0, ""},      {1, ""},        {2, "a"},          {3, "ab"},
      {4, "ab\r"},  {5, "ab\r\n"},  {7, "ab\r\n12"},   {9, "ab\r\n1234"},
      {10, "ab\r\n12345"},          {64, "ab\r\n12345"},
  };
  for (const SizeRow &row : rows) {
    SCOPED_TRACE(testing::Message() << "buffer of " << row.bufferSize << " bytes");
    const Printed printed = PrintInto(row.bufferSize, "ab\n%d", 12345);
    EXPECT_EQ(printed.count, row.expected.size());
    EXPECT_EQ(printed.text, row.expected);
    EXPECT_EQ(printed.terminated, row.bufferSize != 0);
    EXPECT_TRUE(printed.guardIntact);
  }
}

// Once the buffer is full the formatter reads no more of the format and its
// arguments. The second %a points at characters with no terminating zero:
// measuring them reads past their buffer, which AddressSanitizer reports.
TEST(AsciiSPrint, ReadsNoArgumentOnceTheBufferIsFull) {
  struct FullRow {
    const char *first;
    std::string_view expected;
  };
  const FullRow rows[] = {
      {"0123456789", "0123456"}, // the buffer fills during the first %a
      {"0123456", "0123456"},    // and with its last character
  };
  auto unterminated = std::make_unique<CHAR8[]>(4);
  std::fill_n(unterminated.get(), 4, 'x');
  for (const FullRow &row : rows) {
    SCOPED_TRACE(row.first);
    const Printed printed = PrintInto(8, "%a%a", row.first, unterminated.get());
    EXPECT_EQ(printed.text, row.expected);
    EXPECT_TRUE(printed.terminated);
    EXPECT_TRUE(printed.guardIntact);
  }
}

TEST(AsciiSPrint, StoresNothingWithoutABufferOrWithoutAFormat) {
  EXPECT_EQ(AsciiSPrintOfTheImage(nullptr, 16, "text %d", 1), 0u);

  std::array<CHAR8, 8> buffer;
  buffer.fill(kUntouched);
  EXPECT_EQ(AsciiSPrintOfTheImage(buffer.data(), buffer.size(), nullptr), 0u);
  EXPECT_EQ(buffer[0], kUntouched);
}

} // namespace
