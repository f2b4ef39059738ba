// Initialization of the mirrored UART pair: the platform hook first, the baud
// selector from CMOS once, then for each UART the already-set-up test and,
// only when it fails, the programming sequence.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SerialImage.h"

namespace quarn::test {
namespace {

using model::Access;


// One CMOS read is two port accesses: the index goes out on 0x70 and the data comes back on 0x71.
// The value given must be the byte the test stored at kBaudSelectOffset, since the trace records
// what was read.
std::vector<Access> BaudSelectRead(std::uint8_t value) {
  return {model::PortWrite(0x70, 1, kBaudSelectOffset), model::PortRead(0x71, 1, value)};
}

// The already-set-up test: LCR for the comparison, then the divisor latch
// read under DLAB, each LCR write computed from a fresh LCR read.
std::vector<Access> LatchRead(std::uint16_t base, std::uint8_t lcr, std::uint16_t latch) {
  // With lcr 0x03 this is 0x83, and the last write masks it back to 0x03. An lcr of 0x83 also ends
  // at 0x03, so the test by itself clears a DLAB that was left set, while 0x43 goes to 0xC3 and
  // back to 0x43.
  const auto withDlab = static_cast<std::uint8_t>(lcr | 0x80);
  // The two equal LCR reads are both expected: the first feeds the comparison, the second is the
  // read half of setting DLAB.
  return {UartRead(base, kLcr, lcr),
          UartRead(base, kLcr, lcr),
          UartWrite(base, kLcr, withDlab),
          UartRead(base, kDlm, static_cast<std::uint8_t>(latch >> 8)),
          UartRead(base, kDll, static_cast<std::uint8_t>(latch & 0xFF)),
          UartRead(base, kLcr, withDlab),
          UartWrite(base, kLcr, static_cast<std::uint8_t>(withDlab & 0x7F))};
}

// Programming one UART: the idle wait (one LSR read per value given), the
// divisor, 8N1, the FIFO reset and 16-byte enable, modem control off.
std::vector<Access> Programming(std::uint16_t base, std::uint16_t divisor,
                                const std::vector<std::uint8_t>& lsrReads = {0x60}) {
  std::vector<Access> accesses;
  for (const std::uint8_t lsr : lsrReads) {
    accesses.push_back(UartRead(base, kLsr, lsr));
  }
  // DLAB has to be set first, because the divisor bytes share their offsets with the data and
  // interrupt enable registers. The 0x03 write then sets the frame format and clears DLAB in one
  // go. Divisor 6 gives DLM 0x00 and DLL 0x06.
  Append(accesses, {UartWrite(base, kLcr, 0x80),
                    UartWrite(base, kDlm, static_cast<std::uint8_t>(divisor >> 8)),
                    UartWrite(base, kDll, static_cast<std::uint8_t>(divisor & 0xFF)),
                    UartWrite(base, kLcr, 0x03), UartWrite(base, kFcr, 0x00),
                    UartWrite(base, kFcr, 0x01), UartWrite(base, kMcr, 0x00)});
  return accesses;
}

// Both ends of each range count, so a UART's eight registers are covered. The platform hook's
// accesses to other ports drop out of the comparison.
bool IsConsolePort(const Access& access) {
  return IsPortAccess(access, 0x70, 0x71) || IsPortAccess(access, kCom2, kCom2 + 7) ||
         IsPortAccess(access, kCom1, kCom1 + 7);
}

// The CMOS and UART accesses since the image's mark, in order.
std::vector<Access> ConsoleAccesses(SerialImage& image) {
  std::vector<Access> accesses;
  for (const Access& access : image.SinceMark()) {
    if (IsConsolePort(access)) {
      accesses.push_back(access);
    }
  }
  return accesses;
}

// What earlier firmware left in one UART.
struct UartState {
  std::uint8_t lcr;
  std::uint16_t latch;
};

// Tests call this before Mark, so that the compared accesses are those of Initialize alone.
void Leave(model::Uart16550& uart, const UartState& state) {
  uart.SetLcr(state.lcr);
  uart.SetDivisor(state.latch);
}

TEST(SerialInitialize, ProgramsBothUartsAtTheCmosBaudInOrder) {
  SerialImage image;
  model::Platform& platform = image.Platform();
  // Selector 0x04 asks for divisor 6 while both latches hold 1, so each UART fails the set-up test
  // and is programmed.
  platform.Cmos().SetByte(kBaudSelectOffset, 0x04);
  for (const std::uint16_t base : {kCom1, kCom2}) {
    Leave(platform.Uart(base), {0x03, 1});
  }
  // Each UART lacks a different empty bit: COM1 shows 0x40 twice and COM2 shows 0x20 once before
  // 0x60. A wait that looked at just one of the bits would end too early on one of them.
  platform.Uart(kCom1).HoldTransmitterBusy(2, model::Uart16550::kLsrThrEmpty);
  platform.Uart(kCom2).HoldTransmitterBusy(1, model::Uart16550::kLsrTransmitterEmpty);

  image.Mark();
  ASSERT_EQ(image.Initialize(), RETURN_SUCCESS);

  std::vector<Access> expected = BaudSelectRead(0x04);
  Append(expected, LatchRead(kCom1, 0x03, 1));
  Append(expected, Programming(kCom1, 6, {0x40, 0x40, 0x60}));
  Append(expected, LatchRead(kCom2, 0x03, 1));
  Append(expected, Programming(kCom2, 6, {0x20, 0x60}));
  EXPECT_EQ(ConsoleAccesses(image), expected);
  // A single data read for two programmed UARTs shows that the selector is not fetched again for
  // the second.
  EXPECT_EQ(platform.Cmos().DataReads(), (std::vector<model::Cmos::DataRead>{{kBaudSelectOffset, 0x04}}));
  for (const std::uint16_t base : {kCom1, kCom2}) {
    SCOPED_TRACE("UART " + model::Hex(base));
    EXPECT_EQ(platform.Uart(base).Divisor(), 6);
    EXPECT_EQ(platform.Uart(base).Lcr(), 0x03);
    EXPECT_TRUE(platform.Uart(base).FifoEnabled());
  }

  // The platform hook ran to completion before the first console access.
  const std::vector<Access> all = image.SinceMark();
  // Zero doubles as "no hook access found", which the assertion below rejects before the index is
  // used. The loop keeps the last match, so a hook access after the console work had begun would
  // move the index and fail the comparison with the CMOS index write.
  std::size_t lastHookAccess = 0;
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (all[i].address == 0x4F || all[i].address == kCfc) {
      lastHookAccess = i;
    }
  }
  ASSERT_NE(lastHookAccess, 0u);
  EXPECT_EQ(all[lastHookAccess + 1], BaudSelectRead(0x04).front());

  // Run again: both UARTs are found set up; only the latch reads write LCR.
  image.Mark();
  ASSERT_EQ(image.Initialize(), RETURN_SUCCESS);
  expected = BaudSelectRead(0x04);
  Append(expected, LatchRead(kCom1, 0x03, 6));
  Append(expected, LatchRead(kCom2, 0x03, 6));
  EXPECT_EQ(ConsoleAccesses(image), expected);
}

// The set-up test compares LCR bits 0 to 5 and the whole latch. Each row's
// LCR differs from 0x03 in its own bits: DLAB (7) and break (6) are not
// compared; stop bits (2), word length and parity (0 to 4), and stick
// parity (5, alone in 0x23) are.
TEST(SerialInitialize, SetUpTestComparesLineControlAndTheWholeLatch) {
  struct Case {
    std::string name;
    std::uint8_t selector;
    UartState left;
    bool programmed;
    UartState after;
  };
  for (const Case& c : {
           Case{"8N1 at 57600, 57600 selected", 0x02, {0x03, 2}, false, {0x03, 2}},
           Case{"8N1 at 57600, 115200 selected", 0x00, {0x03, 2}, true, {0x03, 1}},
           Case{"DLAB still set", 0x00, {0x83, 1}, false, {0x03, 1}},
           Case{"break set", 0x00, {0x43, 1}, false, {0x43, 1}},
           Case{"two stop bits", 0x00, {0x07, 1}, true, {0x03, 1}},
           Case{"7E1", 0x00, {0x1A, 1}, true, {0x03, 1}},
           Case{"stick parity (bit 5 alone)", 0x00, {0x23, 1}, true, {0x03, 1}},
           Case{"latch high byte differs", 0x00, {0x03, 0x0101}, true, {0x03, 1}},
           Case{"as at reset", 0x06, {0x00, 0}, true, {0x03, 12}},
       }) {
    SCOPED_TRACE(c.name);
    SerialImage image;
    model::Platform& platform = image.Platform();
    platform.Cmos().SetByte(kBaudSelectOffset, c.selector);
    for (const std::uint16_t base : {kCom1, kCom2}) {
      Leave(platform.Uart(base), c.left);
    }

    image.Mark();
    ASSERT_EQ(image.Initialize(), RETURN_SUCCESS);

    std::vector<Access> expected = BaudSelectRead(c.selector);
    for (const std::uint16_t base : {kCom1, kCom2}) {
      Append(expected, LatchRead(base, c.left.lcr, c.left.latch));
      if (c.programmed) {
        Append(expected, Programming(base, c.after.latch));
      }
    }
    EXPECT_EQ(ConsoleAccesses(image), expected);
    for (const std::uint16_t base : {kCom1, kCom2}) {
      EXPECT_EQ(platform.Uart(base).Lcr(), c.after.lcr);
      EXPECT_EQ(platform.Uart(base).Divisor(), c.after.latch);
    }
  }
}

TEST(SerialInitialize, DivisorFollowsBitsOneAndTwoOfTheSelector) {
  struct Case {
    std::uint8_t selector;
    std::uint16_t divisor;
  };
  // The rows from 0xF9 on set bits that must be ignored: 0xFB & 0x06 is 0x02, giving divisor 2,
  // and 0xFD & 0x06 is 0x04, giving 6.
  for (const Case& c : {Case{0x00, 1}, Case{0x02, 2}, Case{0x04, 6}, Case{0x06, 12}, Case{0xF9, 1},
                        Case{0x01, 1}, Case{0xFB, 2}, Case{0xFD, 6}, Case{0xFF, 12}}) {
    SCOPED_TRACE("CMOS 0x6F = " + model::Hex(c.selector));
    SerialImage image;
    image.Platform().Cmos().SetByte(kBaudSelectOffset, c.selector);

    ASSERT_EQ(image.Initialize(), RETURN_SUCCESS);

    EXPECT_EQ(image.Platform().Uart(kCom1).Divisor(), c.divisor);
    EXPECT_EQ(image.Platform().Uart(kCom2).Divisor(), c.divisor);
    EXPECT_EQ(image.Platform().Cmos().DataReads().size(), 1u);
  }
}

TEST(SerialInitialize, OnlyTheUartThatNeedsItIsProgrammed) {
  // Selector 0x02 asks for divisor 2, so the two states differ only in whether the latch matches.
  constexpr UartState kSetUp{0x03, 2};
  constexpr UartState kWrongLatch{0x03, 1};
  for (const bool com1SetUp : {true, false}) {
    SCOPED_TRACE(com1SetUp ? "COM1 set up" : "COM2 set up");
    SerialImage image;
    model::Platform& platform = image.Platform();
    platform.Cmos().SetByte(kBaudSelectOffset, 0x02);
    Leave(platform.Uart(kCom1), com1SetUp ? kSetUp : kWrongLatch);
    Leave(platform.Uart(kCom2), com1SetUp ? kWrongLatch : kSetUp);

    image.Mark();
    ASSERT_EQ(image.Initialize(), RETURN_SUCCESS);

    // COM1 is tested and, if needed, programmed before COM2 is looked at, so the programming
    // sequence lands between the two latch reads or after both.
    std::vector<Access> expected = BaudSelectRead(0x02);
    Append(expected, LatchRead(kCom1, 0x03, com1SetUp ? 2 : 1));
    if (!com1SetUp) {
      Append(expected, Programming(kCom1, 2));
    }
    Append(expected, LatchRead(kCom2, 0x03, com1SetUp ? 1 : 2));
    if (com1SetUp) {
      Append(expected, Programming(kCom2, 2));
    }
    EXPECT_EQ(ConsoleAccesses(image), expected);
  }
}

TEST(SerialInitialize, UartsAsOvmfLeavesThemAreKept) {
  // Nothing is stored in CMOS or the UARTs here; the preset supplies the state. Selector 0x00 asks
  // for divisor 1, which the latches already hold, so no programming is expected.
  SerialImage image("default", model::Preset::Q35);

  image.Mark();
  ASSERT_EQ(image.Initialize(), RETURN_SUCCESS);

  std::vector<Access> expected = BaudSelectRead(0x00);
  Append(expected, LatchRead(kCom1, 0x03, 1));
  Append(expected, LatchRead(kCom2, 0x03, 1));
  EXPECT_EQ(ConsoleAccesses(image), expected);
}

TEST(SerialInitialize, PlatformHookErrorReturnsBeforeAnyAccess) {
  SerialImage image("hook-fails");

  image.Mark();
  EXPECT_EQ(image.Initialize(), RETURN_NOT_READY);

  // The whole trace is compared, not just the console ports, so a PCI access would fail this too.
  EXPECT_EQ(image.SinceMark(), std::vector<Access>{});
}

TEST(SerialInitialize, NoConfiguredBaseIsADeviceErrorAfterTheHook) {
  SerialImage image("no-serial-base");

  image.Mark();
  EXPECT_EQ(image.Initialize(), RETURN_DEVICE_ERROR);

  // This register value is the evidence that the hook ran before the error was returned; the empty
  // console trace then shows that neither CMOS nor a UART was reached.
  EXPECT_EQ(image.Platform().Pci().Read32(model::board::kLpcBridge, 0x80), 0x340B1010u);
  EXPECT_EQ(ConsoleAccesses(image), std::vector<Access>{});
}

}  // namespace
}  // namespace quarn::test
