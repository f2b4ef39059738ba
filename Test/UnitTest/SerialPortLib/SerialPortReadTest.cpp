// Input from the first UART of the pair (the configured base): Read waits
// for each byte and takes it from RBR, Poll reports LSR's data-ready bit;
// the second UART is never asked. Setting control bits or line attributes
// and reading control bits are unsupported and touch nothing.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "SerialImage.h"

namespace quarn::test {
namespace {

using model::Access;

constexpr UINT8 kUnwritten = 0xEE;

// The byte the tap hands to the UART on its LSR read of the same number
// (counting from 1): a line that delivers each byte only after the reader
// has been waiting for it.
TappedUart::Tap DeliverOnLsrRead(std::vector<std::pair<std::size_t, char>> deliveries) {
  return [deliveries = std::move(deliveries), reads = std::size_t{0}](const Access& access,
                                                                     model::Uart16550& uart) mutable {
    if (access.kind != model::AccessKind::IoRead || access.address != kCom1 + 5u) {
      return;
    }
    ++reads;
    for (const auto& [read, byte] : deliveries) {
      if (read == reads) {
        uart.Receive(std::string(1, byte));
      }
    }
  };
}

TEST(SerialRead, WaitsForEachByteOnTheFirstUartOnly) {
  TappedMirror mirror("default");
  mirror.Com1().SetTap(DeliverOnLsrRead({{3, 'h'}, {5, 'i'}}));
  mirror.Com2().Uart().Receive("xy");
  mirror.Image().Mark();
  std::array<UINT8, 3> buffer;
  buffer.fill(kUnwritten);

  EXPECT_EQ(mirror.Image().Read(buffer.data(), 2), 2u);

  EXPECT_EQ(buffer, (std::array<UINT8, 3>{'h', 'i', kUnwritten}));
  EXPECT_EQ(mirror.Image().SinceMark(),
            (std::vector<Access>{UartRead(kCom1, kLsr, 0x60), UartRead(kCom1, kLsr, 0x60),
                                 UartRead(kCom1, kLsr, 0x61), UartRead(kCom1, kRbr, 'h'),
                                 UartRead(kCom1, kLsr, 0x60), UartRead(kCom1, kLsr, 0x61),
                                 UartRead(kCom1, kRbr, 'i')}));
  EXPECT_EQ(mirror.Com2().Uart().PendingReceived(), 2u);
}

// Nothing to read into, nothing asked for, or no serial port configured:
// the result is 0 and no register is touched, whatever waits on the line.
TEST(SerialRead, ReturnsZeroAndTouchesNothing) {
  struct Case {
    const char* name;
    const char* variant;
    bool nullBuffer;
    UINTN numberOfBytes;
  };
  for (const Case& c : {Case{"NULL buffer", "default", true, 2}, Case{"no bytes asked for", "default", false, 0},
                        Case{"no serial port base", "no-serial-base", false, 2}}) {
    SCOPED_TRACE(c.name);
    SerialImage image(c.variant);
    image.Platform().Uart(kCom1).Receive("ab");
    std::array<UINT8, 2> buffer;
    buffer.fill(kUnwritten);

    EXPECT_EQ(image.Read(c.nullBuffer ? nullptr : buffer.data(), c.numberOfBytes), 0u);

    EXPECT_EQ(buffer, (std::array<UINT8, 2>{kUnwritten, kUnwritten}));
    EXPECT_EQ(image.Trace().Entries(), std::vector<Access>{});
    EXPECT_EQ(image.Platform().Uart(kCom1).PendingReceived(), 2u);
  }
}

// Poll reads LSR of the first UART once and takes nothing from it.
TEST(SerialPoll, ReportsDataReadyOfTheFirstUart) {
  struct Case {
    const char* name;
    const char* variant;
    std::string com1Line;
    std::string com2Line;
    bool ready;
    std::vector<Access> accesses;
  };
  const std::vector<Case> cases = {
      {"byte waiting on COM1", "default", "a", "", true, {UartRead(kCom1, kLsr, 0x61)}},
      {"nothing on COM1", "default", "", "", false, {UartRead(kCom1, kLsr, 0x60)}},
      {"byte waiting on COM2 only", "default", "", "b", false, {UartRead(kCom1, kLsr, 0x60)}},
      {"no serial port base", "no-serial-base", "a", "", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SerialImage image(c.variant);
    image.Platform().Uart(kCom1).Receive(c.com1Line);
    image.Platform().Uart(kCom2).Receive(c.com2Line);

    EXPECT_EQ(image.Poll(), c.ready);

    EXPECT_EQ(image.Trace().Entries(), c.accesses);
    EXPECT_EQ(image.Platform().Uart(kCom1).PendingReceived(), c.com1Line.size());
  }
}

// Each unsupported function says so, writes none of its parameters and
// reaches no hardware.
TEST(SerialUnsupported, ControlAndAttributesChangeNothing) {
  struct Parameters {
    UINT32 control = 0xA5A5A5A5;
    UINT64 baudRate = 9600;
    UINT32 receiveFifoDepth = 7;
    UINT32 timeout = 1234;
    EFI_PARITY_TYPE parity = OddParity;
    UINT8 dataBits = 7;
    EFI_STOP_BITS_TYPE stopBits = TwoStopBits;

    bool operator==(const Parameters&) const = default;
  };
  struct Case {
    const char* name;
    std::function<RETURN_STATUS(SerialImage&, Parameters&)> call;
  };
  const std::vector<Case> cases = {
      {"SetControl", [](SerialImage& image, Parameters& p) { return image.SetControl(p.control); }},
      {"GetControl", [](SerialImage& image, Parameters& p) { return image.GetControl(&p.control); }},
      {"SetAttributes",
       [](SerialImage& image, Parameters& p) {
         return image.SetAttributes(&p.baudRate, &p.receiveFifoDepth, &p.timeout, &p.parity, &p.dataBits,
                                    &p.stopBits);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SerialImage image;
    Parameters parameters;

    EXPECT_EQ(c.call(image, parameters), RETURN_UNSUPPORTED);

    EXPECT_EQ(parameters, Parameters{});
    EXPECT_EQ(image.Trace().Entries(), std::vector<Access>{});
  }
}

}  // namespace
}  // namespace quarn::test
