// The PCI configuration byte read behind the strict-FIFO switch: interrupts
// off around the CF8/CFC accesses, the address latch saved and put back,
// interrupts on again only when they were on before.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SerialImage.h"

extern "C" {
#include <Library/PciLib.h>
}

namespace quarn::test {
namespace {

// Bus 0, device 0, function 0, register 0xFC gives configuration address 0x800000FC and lane 0.
// The returned byte, the order of accesses and the state left behind are checked separately.
TEST(SerialPciRead, StrictSwitchByteKeepsTheLatchAndTheInterruptState) {
  struct Case {
    bool interruptsEnabled;
    std::uint32_t latchBefore;
  };
  // Two of the latch values have the enable bit (bit 31) clear, so the read must restore what it
  // found even when that selects nothing.
  for (const Case& c : {Case{true, 0x8000F880}, Case{false, 0x8000F880}, Case{true, 0x00000000},
                        Case{false, 0x12345678}}) {
    SCOPED_TRACE(std::string(c.interruptsEnabled ? "interrupts on" : "interrupts off") + ", latch " +
                 model::Hex(c.latchBefore));
    SerialImage image;
    model::Platform& platform = image.Platform();
    platform.Pci().Write8(model::board::kHostBridge, 0xFC, 0x5A);
    platform.Cpu().PresetInterruptFlag(c.interruptsEnabled);
    platform.Io().Write(kCf8, 4, c.latchBefore);
    // Marking after the setup keeps the latch write just above out of the compared sequence.
    image.Mark();

    EXPECT_EQ(image.PciRead8(PCI_LIB_ADDRESS(0, 0, 0, 0xFC)), 0x5A);

    EXPECT_EQ(image.SinceMark(), PciByteRead(0x800000FC, 0, 0x5A, c.latchBefore, c.interruptsEnabled));
    EXPECT_EQ(platform.Cpu().InterruptsEnabled(), c.interruptsEnabled);
    EXPECT_EQ(platform.Pci().AddressLatch(), c.latchBefore);
  }
}

TEST(SerialPciRead, AddressSelectsTheDwordAndTheByteLane) {
  struct Case {
    model::PciAddress function;
    std::uint8_t reg;
    std::uint32_t configAddress;
  };
  // For 1:2.3 register 0x43, 0x80000000 + (1 << 16) + (2 << 11) + (3 << 8) + 0x40 gives
  // 0x80011340, and the low bits 3 choose the lane.
  for (const Case& c : {Case{{0, 0, 0}, 0xFC, 0x800000FC}, Case{{0, 31, 1}, 0x12, 0x8000F910},
                        Case{{0, 31, 0}, 0x81, 0x8000F880}, Case{{1, 2, 3}, 0x43, 0x80011340},
                        Case{{255, 31, 7}, 0xFF, 0x80FFFFFC}}) {
    SCOPED_TRACE("register " + model::Hex(c.reg) + " of " + model::Hex(c.configAddress));
    SerialImage image;
    model::PciConfig& pci = image.Platform().Pci();
    if (!pci.HasFunction(c.function)) {
      pci.AddFunction(c.function);
    }
    // The XOR gives each case its own byte, for example 0xE3 for register 0x43.
    const auto value = static_cast<std::uint8_t>(0xA0 ^ c.reg);
    pci.Write8(c.function, c.reg, value);
    image.Mark();

    EXPECT_EQ(image.PciRead8(PCI_LIB_ADDRESS(c.function.bus, c.function.device, c.function.function, c.reg)),
              value);

    // A fresh image starts with latch 0 and interrupts on, and the model's Write8 leaves both as
    // they are.
    EXPECT_EQ(image.SinceMark(),
              PciByteRead(c.configAddress, static_cast<std::uint8_t>(c.reg & 3), value, 0, true));
  }
}

}  // namespace
}  // namespace quarn::test
