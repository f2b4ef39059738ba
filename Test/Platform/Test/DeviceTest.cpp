// The devices, driven through the bus as image code drives them.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Cmos.h"
#include "IoBus.h"
#include "PciConfig.h"
#include "PortSink.h"
#include "SuperIo.h"
#include "Uart16550.h"

namespace quarn::model {
namespace {

class BusFixture : public ::testing::Test {
 protected:
  // The trace must be declared before the bus, which is built on it. GoogleTest makes a new
  // fixture for each test, so no device or trace entry carries over.
  Trace trace;
  IoBus bus{trace};
};

// ---- CMOS

using CmosTest = BusFixture;

TEST_F(CmosTest, IndexBitSevenMasksNmiAndIsNotPartOfTheOffset) {
  Cmos cmos(bus);
  cmos.SetByte(0x7A, 0x40);
  cmos.SetByte(0x7B, 0x80);

  // 0xFA is bit 7 plus offset 0x7A, so the read below must return the byte at 0x7A while NMI is
  // masked.
  bus.Write(Cmos::kIndexPort, 1, 0xFA);
  EXPECT_TRUE(cmos.NmiMasked());
  EXPECT_EQ(bus.Read(Cmos::kDataPort, 1), 0x40u);
  bus.Write(Cmos::kIndexPort, 1, 0x7B);
  EXPECT_FALSE(cmos.NmiMasked());
  EXPECT_EQ(bus.Read(Cmos::kDataPort, 1), 0x80u);
  bus.Write(Cmos::kDataPort, 1, 0x99);

  EXPECT_EQ(cmos.Byte(0x7B), 0x99);
  // The index log keeps the raw bytes with bit 7, while the data log holds the offset without it.
  EXPECT_EQ(cmos.IndexWrites(), (std::vector<std::uint8_t>{0xFA, 0x7B}));
  EXPECT_EQ(cmos.DataReads(), (std::vector<Cmos::DataRead>{{0x7A, 0x40}, {0x7B, 0x80}}));
}

TEST_F(CmosTest, IndexPortIsWriteOnlyAndWideAccessesMissTheDevice) {
  Cmos cmos(bus);
  cmos.SetByte(0x00, 0x12);
  EXPECT_EQ(bus.Read(Cmos::kIndexPort, 1), 0xFFu);
  EXPECT_EQ(bus.Read(Cmos::kDataPort, 2), 0xFFFFu);
  // A two-byte write here would span the index and data ports; it must reach neither, so no index
  // write is logged.
  bus.Write(Cmos::kIndexPort, 2, 0x0000);
  EXPECT_TRUE(cmos.IndexWrites().empty());
  // Offsets are seven bits wide, which makes 0x80 the first one out of range.
  EXPECT_THROW(cmos.SetByte(0x80, 0), std::out_of_range);
}

// ---- UART

class UartTest : public BusFixture {
 protected:
  static constexpr std::uint16_t kBase = 0x3F8;
  std::uint8_t ReadReg(UartRegister reg) {
    // The enum value doubles as the offset from the base port, so the helpers turn a register name
    // into a one-byte bus access.
    return static_cast<std::uint8_t>(bus.Read(kBase + static_cast<std::uint8_t>(reg), 1));
  }
  void WriteReg(UartRegister reg, std::uint8_t value) {
    bus.Write(kBase + static_cast<std::uint8_t>(reg), 1, value);
  }
};

TEST_F(UartTest, DivisorLatchIsReachedOnlyUnderDlab) {
  Uart16550 uart(bus, kBase, {.lcr = 0x03, .divisor = 1});

  // 0x83 is the 0x03 from setup with DLAB set. Until it is cleared, the first two offsets show the
  // divisor, 0x0001, as 0x01 and 0x00.
  WriteReg(UartRegister::LineControl, 0x83);
  EXPECT_EQ(ReadReg(UartRegister::Data), 0x01);
  EXPECT_EQ(ReadReg(UartRegister::InterruptEnable), 0x00);
  WriteReg(UartRegister::Data, 0x0C);
  WriteReg(UartRegister::InterruptEnable, 0x01);
  WriteReg(UartRegister::LineControl, 0x03);
  // With DLAB clear again, the same two offsets reach the transmitter and the interrupt enable
  // register, so the divisor must stay at 0x010C.
  WriteReg(UartRegister::Data, 'Q');
  WriteReg(UartRegister::InterruptEnable, 0x00);

  EXPECT_EQ(uart.Divisor(), 0x010C);
  EXPECT_EQ(uart.Lcr(), 0x03);
  EXPECT_EQ(uart.Ier(), 0x00);
  EXPECT_EQ(uart.TransmittedText(), "Q");
}

// One run of the FIFO test: the state at construction, the writes that follow, an optional forced
// value and the byte expected back.
struct IirCase {
  const char* name;
  std::uint8_t setupFcr;
  // Serves as both the input and the expected log, since a value given through setup must not
  // count as a write.
  std::vector<std::uint8_t> fcrWrites;
  std::optional<std::uint8_t> forced;
  std::uint8_t iir;
};

class UartIirTest : public UartTest, public ::testing::WithParamInterface<IirCase> {};

TEST_P(UartIirTest, FifoStatusBitsFollowTheLastFcrWriteUnlessForced) {
  const IirCase& c = GetParam();
  Uart16550 uart(bus, kBase, {.fcr = c.setupFcr});
  for (const std::uint8_t fcr : c.fcrWrites) {
    WriteReg(UartRegister::InterruptId, fcr);
  }
  // Forcing comes after the writes, so a forced case shows that it overrides the state they left.
  uart.ForceIirFifoBits(c.forced);
  EXPECT_EQ(ReadReg(UartRegister::InterruptId), c.iir);
  EXPECT_EQ(uart.FcrWrites(), c.fcrWrites);
}

// An enabled FIFO reads 0xC1, the two FIFO bits plus no interrupt pending, and a disabled one
// 0x01. In ForcedHalfFifo the write of 0x07 alone would give 0xC1, but the forced 0x80 makes it
// 0x81.
INSTANTIATE_TEST_SUITE_P(
    Cases, UartIirTest,
    ::testing::Values(IirCase{"FifoOffAtReset", 0x00, {}, std::nullopt, 0x01},
                      IirCase{"FifoOnFromSetup", 0x07, {}, std::nullopt, 0xC1},
                      IirCase{"FifoTurnedOn", 0x00, {0x00, 0x01}, std::nullopt, 0xC1},
                      IirCase{"FifoTurnedOff", 0x00, {0x07, 0x00}, std::nullopt, 0x01},
                      IirCase{"ForcedHalfFifo", 0x00, {0x07}, std::uint8_t{0x80}, 0x81},
                      IirCase{"ForcedNoFifo", 0x07, {}, std::uint8_t{0x00}, 0x01}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UartTest, HeldTransmitterReadsBusyForTheGivenLsrReadsAndCountsOverruns) {
  Uart16550 uart(bus, kBase);
  // The default holds both transmitter bits, so the next two line status reads give 0x00 and the
  // third 0x60.
  uart.HoldTransmitterBusy(2);
  EXPECT_EQ(ReadReg(UartRegister::LineStatus), 0x00);
  WriteReg(UartRegister::Data, 'x');  // still busy: a real UART would drop it
  EXPECT_EQ(ReadReg(UartRegister::LineStatus), 0x00);
  EXPECT_EQ(ReadReg(UartRegister::LineStatus), 0x60);
  WriteReg(UartRegister::Data, 'y');

  // Holding only the transmitter-empty bit leaves the holding register empty: 0x60 without 0x40 is
  // 0x20.
  uart.HoldTransmitterBusy(1, Uart16550::kLsrTransmitterEmpty);
  EXPECT_EQ(ReadReg(UartRegister::LineStatus), 0x20);
  EXPECT_EQ(ReadReg(UartRegister::LineStatus), 0x60);

  // Three reads in the first hold and two in the second. Only the x was written during a hold, so
  // there is one overrun.
  EXPECT_EQ(uart.LsrReads(), 5u);
  EXPECT_EQ(uart.OverrunWrites(), 1u);
  EXPECT_EQ(uart.TransmittedText(), "xy");
}

// Received bytes come out of RBR in order while LSR shows data ready; the
// divisor latch under DLAB does not take one.
TEST_F(UartTest, ReceivedBytesAreReadThroughRbrWhileDataReadyIsSet) {
  Uart16550 uart(bus, kBase, {.lcr = 0x03, .divisor = 1});
  EXPECT_EQ(ReadReg(UartRegister::LineStatus), 0x60);
  EXPECT_EQ(ReadReg(UartRegister::Data), 0x00);

  uart.Receive("ab");
  // Data ready adds 0x01 to the idle 0x60, and it stays set until the last byte is read.
  EXPECT_EQ(ReadReg(UartRegister::LineStatus), 0x61);
  WriteReg(UartRegister::LineControl, 0x83);
  // This is the low half of the divisor, not a received byte, so both bytes must still be pending
  // afterwards.
  EXPECT_EQ(ReadReg(UartRegister::Data), 0x01);
  WriteReg(UartRegister::LineControl, 0x03);
  EXPECT_EQ(uart.PendingReceived(), 2u);
  EXPECT_EQ(ReadReg(UartRegister::Data), 'a');
  EXPECT_EQ(ReadReg(UartRegister::LineStatus), 0x61);
  EXPECT_EQ(ReadReg(UartRegister::Data), 'b');
  EXPECT_EQ(ReadReg(UartRegister::LineStatus), 0x60);
  EXPECT_EQ(ReadReg(UartRegister::Data), 0x00);
  EXPECT_EQ(uart.PendingReceived(), 0u);
  EXPECT_TRUE(uart.Transmitted().empty());
}

TEST_F(UartTest, SetupIsWhatEarlierFirmwareLeftAndOtherRegistersHoldTheirValues) {
  // DLAB is already set in this line control value, so the data port reads the divisor, 0x02,
  // without any write first.
  Uart16550 uart(bus, kBase, {.lcr = 0x83, .divisor = 2, .fcr = 0x07, .msr = 0x30});
  EXPECT_TRUE(uart.FifoEnabled());
  EXPECT_EQ(ReadReg(UartRegister::LineControl), 0x83);
  EXPECT_EQ(ReadReg(UartRegister::Data), 0x02);
  EXPECT_EQ(ReadReg(UartRegister::ModemStatus), 0x30);
  WriteReg(UartRegister::ModemControl, 0x00);
  WriteReg(UartRegister::Scratch, 0x5A);
  EXPECT_EQ(ReadReg(UartRegister::Scratch), 0x5A);
  EXPECT_EQ(uart.Mcr(), 0x00);
  // The FIFO was enabled through setup, so the log of control writes stays empty.
  EXPECT_TRUE(uart.FcrWrites().empty());
  EXPECT_TRUE(uart.Transmitted().empty());
}

// ---- Super I/O

using SuperIoTest = BusFixture;

TEST_F(SuperIoTest, LogicalDeviceSelectRoutesTheDeviceRegisters) {
  SuperIo sio(bus, {2, 3});
  // A register access takes two steps: its number goes to the index port, then its value to the
  // data port.
  auto write = [&](std::uint8_t reg, std::uint8_t value) {
    bus.Write(SuperIo::kIndexPort, 1, reg);
    bus.Write(SuperIo::kDataPort, 1, value);
  };
  // Register 0x07 selects the logical device, so the writes up to the next select belong to device
  // 3.
  write(0x07, 0x03);
  write(0x60, 0x03);
  write(0x61, 0xF8);
  write(0x70, 0x04);
  write(0x30, 0x01);
  write(0x07, 0x02);
  write(0x60, 0x02);

  EXPECT_EQ(sio.Activate(3), 0x01);
  // The base is built from two registers, 0x60 high and 0x61 low: 0x03 and 0xF8 give 0x3F8.
  EXPECT_EQ(sio.IoBase(3), 0x3F8);
  EXPECT_EQ(sio.Irq(3), 0x04);
  // Device 2 was selected later and given only register 0x60, so the activation of device 3 must
  // not show here.
  EXPECT_EQ(sio.Activate(2), 0x00);
  EXPECT_EQ(sio.Register(2, 0x60), 0x02);
  EXPECT_EQ(sio.SelectedDevice(), 2);

  bus.Write(SuperIo::kIndexPort, 1, 0x30);
  EXPECT_EQ(bus.Read(SuperIo::kIndexPort, 1), 0x30u);
  EXPECT_EQ(bus.Read(SuperIo::kDataPort, 1), 0x00u);
  bus.Write(SuperIo::kIndexPort, 1, 0x07);
  EXPECT_EQ(bus.Read(SuperIo::kDataPort, 1), 0x02u);
}

TEST_F(SuperIoTest, AnAbsentLogicalDeviceReadsOnesAndIgnoresWrites) {
  SuperIo sio(bus, {2, 3});
  sio.SetActivate(3, 0x01);
  bus.Write(SuperIo::kIndexPort, 1, 0x07);
  // Device 5 is not among those the chip was built with. The select itself is accepted, and the
  // registers behind it then read as ones.
  bus.Write(SuperIo::kDataPort, 1, 0x05);
  bus.Write(SuperIo::kIndexPort, 1, 0x30);
  EXPECT_EQ(bus.Read(SuperIo::kDataPort, 1), 0xFFu);
  bus.Write(SuperIo::kDataPort, 1, 0x01);
  // The write to absent device 5 must not fall through to a present one: device 3 keeps its 0x01
  // and device 2 its 0x00.
  EXPECT_EQ(sio.Activate(3), 0x01);
  EXPECT_EQ(sio.Activate(2), 0x00);
  EXPECT_THROW(sio.Activate(5), std::out_of_range);
  // The select register belongs to the whole chip, so asking for it per device throws.
  EXPECT_THROW(sio.Register(2, 0x07), std::out_of_range);
}

// ---- PCI configuration

class PciTest : public BusFixture {
 protected:
  void SetUp() override {
    pci.AddFunction({0, 0, 0});
    pci.AddFunction({0, 31, 1});
    // Each byte differs, so a read shows which lanes it took: 0x01 in lane 0 up to 0x04 in lane 3.
    pci.Write32({0, 0, 0}, 0xFC, 0x04030201);
    pci.Write32({0, 31, 1}, 0x10, 0xFD0000A5);
  }
  // Base members are built first, so the bus already exists when pci is attached to it.
  PciConfig pci{bus};
};

// One read through the data window: the address latch value, the port and width used, and the
// result expected.
struct PciReadCase {
  const char* what;
  std::uint32_t latch;
  std::uint16_t port;
  std::uint8_t width;
  std::uint32_t value;
};

class PciReadTest : public PciTest, public ::testing::WithParamInterface<PciReadCase> {};

TEST_P(PciReadTest, DataWindowReadsTheLatchedRegister) {
  const PciReadCase& c = GetParam();
  bus.Write(PciConfig::kAddressPort, 4, c.latch);
  EXPECT_EQ(bus.Read(c.port, c.width), c.value) << c.what;
  // The latch must read back exactly as written, even when its enable bit is clear or its low bits
  // are ignored.
  EXPECT_EQ(bus.Read(PciConfig::kAddressPort, 4), c.latch) << c.what;
}

// In 0x8000F910, bit 31 enables, 0xF800 is device 31, 0x100 is function 1 and 0x10 is the
// register. The port adds the byte lane: 0xCFE with width 2 takes bytes 0x03 and 0x04, low byte
// first, giving 0x0403. Four bytes from 0xCFE would run past 0xCFF, so that read misses the
// window.
INSTANTIATE_TEST_SUITE_P(
    Cases, PciReadTest,
    ::testing::Values(
        PciReadCase{"dword", 0x8000F910, 0xCFC, 4, 0xFD0000A5},
        PciReadCase{"byte lane 3", 0x800000FC, 0xCFF, 1, 0x04},
        PciReadCase{"byte lane 0", 0x800000FC, 0xCFC, 1, 0x01},
        PciReadCase{"word lane 2", 0x800000FC, 0xCFE, 2, 0x0403},
        PciReadCase{"low latch bits ignored", 0x800000FF, 0xCFD, 1, 0x02},
        PciReadCase{"enable bit clear", 0x0000F910, 0xCFC, 4, 0xFFFFFFFF},
        PciReadCase{"absent function 0:31.0", 0x8000F810, 0xCFC, 4, 0xFFFFFFFF},
        PciReadCase{"absent bus 1", 0x8001F910, 0xCFC, 4, 0xFFFFFFFF},
        PciReadCase{"past the window", 0x800000FC, 0xCFE, 4, 0xFFFFFFFF}),
    [](const auto& info) {
      std::string name = info.param.what;
      for (char& ch : name) {
        // Test names may hold only letters, digits and underscores, so "byte lane 3" becomes
        // "byte_lane_3". The cast matters because isalnum is undefined for negative values.
        if (!std::isalnum(static_cast<unsigned char>(ch))) {
          ch = '_';
        }
      }
      return name;
    });

TEST_F(PciTest, WritesReachOnlyPresentFunctionsAndAreRecorded) {
  bus.Write(PciConfig::kAddressPort, 4, PciConfig::ConfigAddress({0, 31, 1}, 0x10));
  // Port 0xCFD is lane 1, so only the second byte changes: 0xFD0000A5 becomes 0xFD0077A5, and the
  // log names register 0x11 with width 1.
  bus.Write(0xCFD, 1, 0x77);
  bus.Write(PciConfig::kAddressPort, 4, PciConfig::ConfigAddress({0, 31, 0}, 0x80));
  // Function 0 of device 31 was not added, so this write is neither stored nor logged, although
  // the latch does take its address.
  bus.Write(PciConfig::kDataPort, 4, 0x340B1010);

  EXPECT_EQ(pci.Read32({0, 31, 1}, 0x10), 0xFD0077A5u);
  EXPECT_EQ(pci.Writes(), (std::vector<PciConfigWrite>{{{0, 31, 1}, 0x11, 1, 0x77}}));
  EXPECT_EQ(pci.AddressLatch(), 0x8000F880u);
  EXPECT_EQ(PciConfig::ConfigAddress({0, 31, 1}, 0x10), 0x8000F910u);
}

TEST_F(PciTest, OnlyDwordAccessesReachTheAddressLatch) {
  bus.Write(PciConfig::kAddressPort, 4, 0x8000F910);
  bus.Write(PciConfig::kAddressPort, 1, 0x00);
  // Port 0xCFA lies within the four latch ports, so a partial write there must leave the latch
  // alone too.
  bus.Write(0xCFA, 2, 0x0000);
  EXPECT_EQ(bus.Read(PciConfig::kAddressPort, 1), 0xFFu);
  EXPECT_EQ(pci.AddressLatch(), 0x8000F910u);
  EXPECT_THROW(pci.AddFunction({0, 0, 0}), std::logic_error);
  // Device numbers have five bits, so 31 is the highest.
  EXPECT_THROW(pci.AddFunction({0, 32, 0}), std::invalid_argument);
}

// ---- Port sink

using PortSinkTest = BusFixture;

TEST_F(PortSinkTest, ATestThreadSeesASignalSentFromAnotherThread) {
  PortSink sink(bus, PortSink::kDefaultPort);
  std::thread image([&] {
    bus.Write(PortSink::kDefaultPort, 1, 0x4C);
    bus.Write(PortSink::kDefaultPort, 4, 0x4C6F6F70);
  });
  // The timeout only keeps a broken model from hanging the suite.
  EXPECT_TRUE(sink.WaitFor(0x4C6F6F70, std::chrono::minutes(1)));
  // The thread uses the bus and must end before the fixture goes away; destroying a std::thread
  // that is still joinable ends the program.
  image.join();

  // Only four-byte writes count as signals, so the one-byte 0x4C is not found. The zero timeout
  // just checks what has already arrived.
  EXPECT_FALSE(sink.WaitFor(0x4C, std::chrono::milliseconds(0)));
  EXPECT_EQ(sink.Values(), (std::vector<std::uint32_t>{0x4C6F6F70}));
  // The full log keeps both writes in order with their widths, including the byte that Values
  // leaves out.
  EXPECT_EQ(sink.Writes(), (std::vector<PortSink::Write>{{1, 0x4C}, {4, 0x4C6F6F70}}));
  EXPECT_EQ(bus.Read(PortSink::kDefaultPort, 4), 0xFFFFFFFFu);
}

}  // namespace
}  // namespace quarn::model
