// Output to the mirrored UART pair: the strict-FIFO switch read on each call,
// the FIFO status test before each chunk, one transmitter-empty wait per UART
// per chunk, and every byte to 0x3F8 and then 0x2F8.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "SerialImage.h"

namespace quarn::test {
namespace {

using model::Access;

constexpr std::uint8_t kFifoOn = 0xC1;  // IIR: both FIFO status bits, no interrupt pending
constexpr std::uint8_t kFcrEnableAndReset = 0x07;
constexpr std::string_view kTwenty = "0123456789ABCDEFGHIJ";
constexpr std::string_view kForty = "The quick brown fox jumps over the lazy!";

// One chunk as the default variant sends it: FIFO status at the configured
// base, the transmitter-empty waits, then each byte to COM1 and then COM2.
std::vector<Access> Chunk(std::string_view bytes, std::uint8_t iir = kFifoOn) {
  std::vector<Access> accesses = {UartRead(kCom1, kIir, iir), UartRead(kCom1, kLsr, 0x60),
                                  UartRead(kCom2, kLsr, 0x60)};
  for (const char byte : bytes) {
    accesses.push_back(UartWrite(kCom1, kThr, static_cast<std::uint8_t>(byte)));
    accesses.push_back(UartWrite(kCom2, kThr, static_cast<std::uint8_t>(byte)));
  }
  return accesses;
}

void SetStrictSwitch(model::Platform& platform, std::uint8_t value) {
  platform.Pci().Write8(model::board::kHostBridge, model::board::kStrictFifoRegister, value);
}

// The board with both UARTs as SerialPortInitialize leaves them (FIFO on).
// Table rows each take a fresh one; the one before goes first, since only
// one image of a variant may be loaded at a time.
class SerialWrite : public ::testing::Test {
 protected:
  SerialWrite() { Fresh(); }

  SerialImage& Fresh() {
    image_.reset();
    image_.emplace();
    for (const std::uint16_t base : {kCom1, kCom2}) {
      Uart(base).SetFifoControl(0x01);
    }
    image_->Mark();
    return *image_;
  }

  SerialImage& Image() { return *image_; }
  model::Uart16550& Uart(std::uint16_t base) { return image_->Platform().Uart(base); }

 private:
  std::optional<SerialImage> image_;
};

TEST_F(SerialWrite, TwentyBytesGoOutInTwoChunksMirroredByteByByte) {
  EXPECT_EQ(Image().Write(kTwenty), kTwenty.size());

  std::vector<Access> expected = StrictSwitchRead(0x00);
  Append(expected, Chunk(kTwenty.substr(0, 16)));
  Append(expected, Chunk(kTwenty.substr(16)));
  EXPECT_EQ(Image().SinceMark(), expected);
  EXPECT_EQ(Image().Harness().Com1Text(), kTwenty);
  EXPECT_EQ(Image().Harness().Com2Text(), kTwenty);
}

// The chunk waits for the transmitter to be empty (LSR bit 0x40) on each
// UART; the holding register bit alone neither holds it nor lets it go.
TEST_F(SerialWrite, ChunkWaitsForTransmitterEmptyOnEachUart) {
  struct Case {
    std::uint16_t base;
    std::size_t busyReads;
    std::uint8_t clearedBits;
    std::size_t lsrReads;  // on that UART, for the two chunks
  };
  for (const Case& c : {Case{kCom1, 3, 0x40, 5}, Case{kCom1, 3, 0x60, 5}, Case{kCom1, 1, 0x20, 2},
                        Case{kCom2, 2, 0x40, 4}, Case{kCom2, 1, 0x20, 2}}) {
    SCOPED_TRACE("UART " + model::Hex(c.base) + " busy for " + std::to_string(c.busyReads) +
                 " reads, bits " + model::Hex(c.clearedBits) + " clear");
    SerialImage& image = Fresh();
    model::Uart16550& held = Uart(c.base);
    model::Uart16550& other = Uart(c.base == kCom1 ? kCom2 : kCom1);
    held.HoldTransmitterBusy(c.busyReads, c.clearedBits);

    EXPECT_EQ(image.Write(kTwenty), kTwenty.size());

    EXPECT_EQ(held.LsrReads(), c.lsrReads);
    EXPECT_EQ(other.LsrReads(), 2u);
    if ((c.clearedBits & 0x40) != 0) {
      EXPECT_EQ(held.OverrunWrites(), 0u);
    }
    EXPECT_EQ(image.Harness().Com1Text(), kTwenty);
    EXPECT_EQ(image.Harness().Com2Text(), kTwenty);
  }
}

// The chunk is the FIFO's depth as PcdSerialFifoControl gives it: 1 with
// the FIFO off (bit 0 clear), 16 with it on, PcdSerialExtendedTxFifoSize
// (64) with the 64-byte FIFO (bit 5) too. Programming writes the enable and
// size bits alone. A FIFO this library programs off reads FIFO status 0,
// so every write after it is abandoned; a UART that earlier firmware left
// set up with its FIFO on is not programmed, and takes one byte a chunk.
TEST(SerialWriteFifo, ChunkIsTheConfiguredFifoDepth) {
  struct Row {
    const char* variant;
    std::size_t chunk;
    std::uint8_t programmedFcr;
  };
  const std::string seventy = std::string(kForty) + std::string(kForty.substr(0, 30));
  for (const Row& row : {Row{"default", 16, 0x01}, Row{"fifo-off", 1, 0x00}, Row{"fifo-64", 64, 0x21}}) {
    SCOPED_TRACE(row.variant);
    {
      SerialImage image(row.variant);
      for (const std::uint16_t base : {kCom1, kCom2}) {
        image.Platform().Uart(base).SetFifoControl(0x01);
      }
      image.Mark();
      EXPECT_EQ(image.Write(seventy), seventy.size());
      std::vector<Access> expected = StrictSwitchRead(0x00);
      for (std::size_t at = 0; at < seventy.size(); at += row.chunk) {
        Append(expected, Chunk(std::string_view(seventy).substr(at, row.chunk)));
      }
      EXPECT_EQ(image.SinceMark(), expected);
      EXPECT_EQ(image.Harness().Com1Text(), seventy);
      EXPECT_EQ(image.Harness().Com2Text(), seventy);
    }
    {
      SerialImage image(row.variant);
      ASSERT_EQ(image.Initialize(), RETURN_SUCCESS);
      for (const std::uint16_t base : {kCom1, kCom2}) {
        EXPECT_EQ(CountOf(image.Trace().Entries(), UartWrite(base, kFcr, row.programmedFcr)),
                  row.programmedFcr == 0 ? 2u : 1u);
      }
      image.Mark();
      EXPECT_EQ(image.Write(kTwenty), row.programmedFcr == 0 ? 0u : kTwenty.size());
      EXPECT_EQ(image.Harness().Com1Text(), row.programmedFcr == 0 ? "" : kTwenty);
    }
  }
}

TEST_F(SerialWrite, NullBufferTouchesNothing) {
  for (const UINTN length : {UINTN{5}, UINTN{0}}) {
    EXPECT_EQ(Image().WriteNull(length), 0u);
  }
  EXPECT_EQ(Image().SinceMark(), std::vector<Access>{});
}

// A flush reads the switch but does not act on it; each UART must show both
// LSR empty bits, COM1 first.
TEST_F(SerialWrite, FlushWaitsUntilBothUartsAreIdle) {
  SetStrictSwitch(Image().Platform(), 0x04);
  Uart(kCom1).HoldTransmitterBusy(2, model::Uart16550::kLsrTransmitterEmpty);
  Uart(kCom2).HoldTransmitterBusy(1, model::Uart16550::kLsrThrEmpty);
  Image().Mark();

  EXPECT_EQ(Image().Write(""), 0u);

  std::vector<Access> expected = StrictSwitchRead(0x04);
  Append(expected, {UartRead(kCom1, kLsr, 0x20), UartRead(kCom1, kLsr, 0x20),
                    UartRead(kCom1, kLsr, 0x60), UartRead(kCom2, kLsr, 0x40),
                    UartRead(kCom2, kLsr, 0x60)});
  EXPECT_EQ(Image().SinceMark(), expected);
}

// The switch is on only when host bridge byte 0xFC is exactly 4; it resets
// the FIFOs at the configured base once and then asks for both FIFO status
// bits. Without it any non-zero FIFO status passes.
TEST_F(SerialWrite, StrictSwitchAndFifoStatus) {
  struct Case {
    std::uint8_t strictSwitch;
    std::uint8_t fifoBits;
    bool sent;
  };
  for (const Case& c : {Case{0x04, 0x80, false}, Case{0x04, 0x40, false}, Case{0x04, 0x00, false},
                        Case{0x04, 0xC0, true}, Case{0x00, 0x80, true}, Case{0x00, 0x40, true},
                        Case{0x00, 0xC0, true}, Case{0x00, 0x00, false}, Case{0x05, 0x80, true},
                        Case{0x84, 0x80, true}}) {
    SCOPED_TRACE("switch " + model::Hex(c.strictSwitch) + ", FIFO bits " + model::Hex(c.fifoBits));
    SerialImage& image = Fresh();
    SetStrictSwitch(image.Platform(), c.strictSwitch);
    Uart(kCom1).ForceIirFifoBits(c.fifoBits);
    const bool strict = c.strictSwitch == 0x04;
    const auto iir = static_cast<std::uint8_t>(c.fifoBits | 0x01);

    EXPECT_EQ(image.Write(kTwenty), c.sent ? kTwenty.size() : 0u);

    std::vector<Access> expected = StrictSwitchRead(c.strictSwitch);
    if (strict) {
      expected.push_back(UartWrite(kCom1, kIir, kFcrEnableAndReset));
    }
    if (c.sent) {
      Append(expected, Chunk(kTwenty.substr(0, 16), iir));
      Append(expected, Chunk(kTwenty.substr(16), iir));
    } else {
      expected.push_back(UartRead(kCom1, kIir, iir));
    }
    EXPECT_EQ(image.SinceMark(), expected);
    EXPECT_EQ(image.Harness().Com1Text(), c.sent ? kTwenty : "");
    EXPECT_EQ(image.Harness().Com2Text(), c.sent ? kTwenty : "");
    EXPECT_EQ(Uart(kCom2).FcrWrites(), std::vector<std::uint8_t>{});
  }
}

// The FIFO status is tested before every chunk: when it goes bad after the
// first chunk, the rest is abandoned and the result is 0.
TEST(SerialWriteAbandon, FifoStatusGoingBadAfterAChunkAbandonsTheRest) {
  struct Case {
    std::uint8_t strictSwitch;
    std::uint8_t fifoBitsAfterFirstChunk;
    bool abandoned;
  };
  for (const Case& c : {Case{0x00, 0x00, true}, Case{0x04, 0x80, true}, Case{0x04, 0x40, true},
                        Case{0x04, 0x00, true}, Case{0x00, 0x80, false}}) {
    SCOPED_TRACE("switch " + model::Hex(c.strictSwitch) + ", FIFO bits then " +
                 model::Hex(c.fifoBitsAfterFirstChunk));
    TappedMirror mirror("default");
    SetStrictSwitch(mirror.Image().Platform(), c.strictSwitch);
    mirror.Com1().SetTap([&c](const Access& access, model::Uart16550& uart) {
      if (access.kind == model::AccessKind::IoRead && access.address == kCom1 + 2 &&
          uart.Transmitted().size() >= 16) {
        uart.ForceIirFifoBits(c.fifoBitsAfterFirstChunk);
      }
    });

    EXPECT_EQ(mirror.Image().Write(kForty), c.abandoned ? 0u : kForty.size());

    const std::string sent(c.abandoned ? kForty.substr(0, 16) : kForty);
    EXPECT_EQ(mirror.Com1().Uart().TransmittedText(), sent);
    EXPECT_EQ(mirror.Com2().Uart().TransmittedText(), sent);
    EXPECT_EQ(mirror.Image().Trace().PortReadCount(kCom1 + 2), c.abandoned ? 2u : 3u);
  }
}

TEST_F(SerialWrite, SwitchIsReadOncePerCallFirstThing) {
  const model::Access switchSelect = model::PortWrite(kCf8, 4, 0x800000FC);
  for (const std::size_t length : {0, 1, 16, 17, 40}) {
    SCOPED_TRACE("length " + std::to_string(length));
    Image().Mark();

    Image().Write(kForty.substr(0, length));

    const std::vector<Access> call = Image().SinceMark();
    const std::vector<Access> switchRead = StrictSwitchRead(0x00);
    EXPECT_EQ(CountOf(call, switchSelect), 1u);
    ASSERT_GE(call.size(), switchRead.size());
    EXPECT_EQ(std::vector<Access>(call.begin(), call.begin() + static_cast<std::ptrdiff_t>(switchRead.size())),
              switchRead);
  }
}

TEST(SerialWriteNoBase, NothingIsTouched) {
  SerialImage image("no-serial-base");
  for (const std::uint16_t base : {kCom1, kCom2}) {
    image.Platform().Uart(base).SetFifoControl(0x01);
  }

  EXPECT_EQ(image.Write(kTwenty), 0u);
  EXPECT_EQ(image.Write(""), 0u);

  EXPECT_EQ(image.Trace().Entries(), std::vector<Access>{});
}

// ---- Hardware flow control

TEST(SerialWritable, ModemStatusAsEachVariantReadsIt) {
  struct Case {
    std::string variant;
    std::uint8_t msr;
    bool writable;
  };
  for (const Case& c : {
           Case{"default", 0x20, true},            Case{"default", 0x00, true},
           Case{"flow-control", 0x00, true},       Case{"flow-control", 0x10, true},
           Case{"flow-control", 0x20, false},      Case{"flow-control", 0x30, true},
           Case{"flow-control", 0xEF, false},      Case{"flow-control", 0xCF, true},
           Case{"flow-control-cable", 0x00, false}, Case{"flow-control-cable", 0x10, false},
           Case{"flow-control-cable", 0x20, false}, Case{"flow-control-cable", 0x30, true},
           Case{"flow-control-cable", 0xCF, false}, Case{"flow-control-cable", 0xFF, true},
       }) {
    SCOPED_TRACE(c.variant + ", MSR " + model::Hex(c.msr));
    SerialImage image(c.variant);
    image.Platform().Uart(kCom2).SetMsr(c.msr);

    EXPECT_EQ(image.Writable(kCom2), c.writable);

    const std::vector<Access> msrRead = {UartRead(kCom2, kMsr, c.msr)};
    EXPECT_EQ(image.Trace().Entries(), c.variant == "default" ? std::vector<Access>{} : msrRead);
  }
}

// Before each byte COM1 is asked first; COM2 only after COM1 refused, and
// the byte goes to both once either accepts.
TEST(SerialWriteFlowControl, SecondUartIsAskedOnlyAfterTheFirstRefused) {
  struct Poll {
    std::uint16_t base;
    std::uint8_t msr;
  };
  struct Case {
    std::string name;
    std::string variant;
    std::uint8_t com1Msr, com2Msr;
    TappedUart::Tap com1Tap, com2Tap;
    std::vector<Poll> firstByte, secondByte;
  };
  const std::vector<Case> cases = {
      {"COM1 ready", "flow-control", 0x30, 0x20, {}, {}, {{kCom1, 0x30}}, {{kCom1, 0x30}}},
      {"COM1 refuses, COM2 ready", "flow-control", 0x20, 0x30, {}, {},
       {{kCom1, 0x20}, {kCom2, 0x30}}, {{kCom1, 0x20}, {kCom2, 0x30}}},
      {"both refuse until COM2's third answer", "flow-control", 0x20, 0x20, {}, ModemStatusAfter(3, 0x30),
       {{kCom1, 0x20}, {kCom2, 0x20}, {kCom1, 0x20}, {kCom2, 0x20}, {kCom1, 0x20}, {kCom2, 0x30}},
       {{kCom1, 0x20}, {kCom2, 0x30}}},
      {"both refuse until COM1's second answer", "flow-control", 0x20, 0x20, ModemStatusAfter(2, 0x00), {},
       {{kCom1, 0x20}, {kCom2, 0x20}, {kCom1, 0x00}}, {{kCom1, 0x00}}},
      {"cable: COM1 without DSR, COM2 ready", "flow-control-cable", 0x10, 0x30, {}, {},
       {{kCom1, 0x10}, {kCom2, 0x30}}, {{kCom1, 0x10}, {kCom2, 0x30}}},
      {"cable: COM1 ready", "flow-control-cable", 0x30, 0x00, {}, {}, {{kCom1, 0x30}}, {{kCom1, 0x30}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TappedMirror mirror(c.variant);
    mirror.Com1().Uart().SetMsr(c.com1Msr);
    mirror.Com2().Uart().SetMsr(c.com2Msr);
    mirror.Com1().SetTap(c.com1Tap);
    mirror.Com2().SetTap(c.com2Tap);
    mirror.Image().Mark();

    EXPECT_EQ(mirror.Image().Write("ok"), 2u);

    std::vector<Access> expected = StrictSwitchRead(0x00);
    Append(expected, Chunk(""));
    for (const auto& [polls, byte] : {std::pair{c.firstByte, 'o'}, std::pair{c.secondByte, 'k'}}) {
      for (const Poll& poll : polls) {
        expected.push_back(UartRead(poll.base, kMsr, poll.msr));
      }
      expected.push_back(UartWrite(kCom1, kThr, byte));
      expected.push_back(UartWrite(kCom2, kThr, byte));
    }
    EXPECT_EQ(mirror.Image().SinceMark(), expected);
  }
}

// A flush waits for each UART to be writable in turn, after both are idle.
TEST(SerialWriteFlowControl, FlushWaitsForEachUartToBeWritable) {
  TappedMirror mirror("flow-control");
  mirror.Com1().Uart().SetMsr(0x20);
  mirror.Com1().SetTap(ModemStatusAfter(3, 0x30));
  mirror.Com2().Uart().SetMsr(0x20);
  mirror.Com2().SetTap(ModemStatusAfter(2, 0x10));
  mirror.Image().Mark();

  EXPECT_EQ(mirror.Image().Write(""), 0u);

  std::vector<Access> expected = StrictSwitchRead(0x00);
  Append(expected, {UartRead(kCom1, kLsr, 0x60), UartRead(kCom2, kLsr, 0x60),
                    UartRead(kCom1, kMsr, 0x20), UartRead(kCom1, kMsr, 0x20),
                    UartRead(kCom1, kMsr, 0x30), UartRead(kCom2, kMsr, 0x20),
                    UartRead(kCom2, kMsr, 0x10)});
  EXPECT_EQ(mirror.Image().SinceMark(), expected);
}

}  // namespace
}  // namespace quarn::test
