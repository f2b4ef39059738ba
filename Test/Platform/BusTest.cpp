// The I/O bus, the MMIO map, the processor and the trace queries.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "Cpu.h"
#include "IoBus.h"
#include "MmioMap.h"
#include "Trace.h"

namespace quarn::model {
namespace {

// Drives the I/O bus, the MMIO map, the processor and the trace queries on their own, without a
// platform. Each test builds a Trace first and, where there is a device, hands it over, then
// compares both the device's answers and the entries it recorded. Together they pin down how
// values are cut to the access width, what an address with nothing behind it answers, and which
// misuse throws.
struct WidthCase {
  std::uint8_t width;
  // Both the value expected from a read and the mask for the value a write records.
  std::uint32_t allOnes;
};

class UnclaimedPortTest : public ::testing::TestWithParam<WidthCase> {};

TEST_P(UnclaimedPortTest, ReadsAllOnesForItsWidthAndIsTraced) {
  Trace trace;
  IoBus bus(trace);
  const WidthCase c = GetParam();

  EXPECT_EQ(bus.Read(0x80, c.width), c.allOnes);
  // The trace holds the cut value: 0x78 for width 1, 0x5678 for width 2 and all of 0x12345678 for
  // width 4.
  bus.Write(0x80, c.width, 0x12345678);

  EXPECT_EQ(trace.Entries(), (std::vector<Access>{
                                 PortRead(0x80, c.width, c.allOnes),
                                 PortWrite(0x80, c.width, 0x12345678 & c.allOnes),
                             }));
}

INSTANTIATE_TEST_SUITE_P(Widths, UnclaimedPortTest,
                         ::testing::Values(WidthCase{1, 0xFF}, WidthCase{2, 0xFFFF},
                                           WidthCase{4, 0xFFFFFFFF}),
                         [](const auto& info) {
                           // GoogleTest needs unique names made of letters, digits and
                           // underscores; these become Width1, Width2 and Width4.
                           return "Width" + std::to_string(info.param.width);
                         });

TEST(IoBusTest, HandsAccessesToTheClaimingDeviceWithValuesCutToTheWidth) {
  Trace trace;
  IoBus bus(trace);
  std::vector<Access> seen;
  // Both ends belong to the claim, so 0x103 reaches the device and 0x104 does not.
  bus.Claim(0x100, 0x103,
            {[&](std::uint16_t port, std::uint8_t width) {
               seen.push_back(PortRead(port, width, 0));
               // Wider than the one-byte read below, so the bus has to cut it to 0x12.
               return 0xABCDEF12u;
             },
             [&](std::uint16_t port, std::uint8_t width, std::uint32_t value) {
               seen.push_back(PortWrite(port, width, value));
             }});

  EXPECT_EQ(bus.Read(0x102, 1), 0x12u);
  // The first port decides: this two-byte write runs past the end of the claim yet reaches the
  // device whole, with its value already cut to 0x1234.
  bus.Write(0x103, 2, 0xFFFF1234);
  // No handler runs for this read, so it appears in the trace but not in seen.
  EXPECT_EQ(bus.Read(0x104, 1), 0xFFu);

  EXPECT_EQ(seen, (std::vector<Access>{PortRead(0x102, 1, 0), PortWrite(0x103, 2, 0x1234)}));
  EXPECT_EQ(trace.Entries(), (std::vector<Access>{PortRead(0x102, 1, 0x12),
                                                  PortWrite(0x103, 2, 0x1234),
                                                  PortRead(0x104, 1, 0xFF)}));
}

TEST(IoBusTest, RefusesOverlappingClaimsAndOddWidths) {
  Trace trace;
  IoBus bus(trace);
  bus.Claim(0x3F8, 0x3FF, {});
  // Sharing a single end port is an overlap, at 0x3FF here and at 0x3F8 next; a claim ending at
  // 0x3F7 merely adjoins and is accepted.
  EXPECT_THROW(bus.Claim(0x3FF, 0x400, {}), std::logic_error);
  EXPECT_THROW(bus.Claim(0x3F0, 0x3F8, {}), std::logic_error);
  EXPECT_NO_THROW(bus.Claim(0x3F0, 0x3F7, {}));
  EXPECT_THROW(bus.Read(0x80, 3), std::invalid_argument);
  // Eight bytes is a valid width for memory but not for a port.
  EXPECT_THROW(bus.Write(0x80, 8, 0), std::invalid_argument);
}

TEST(MmioMapTest, MappedRegistersAnswerAtAnyWidthUnmappedBytesReadOnesAndDropWrites) {
  Trace trace;
  MmioMap mmio(trace);
  mmio.MapRegister(0xFEEF2770, 0x11223344);

  EXPECT_EQ(mmio.Read(0xFEEF2770, 4), 0x11223344u);
  // Registers are little-endian: bytes 44 33 22 11 from the base up, so offset 2 gives 0x1122, and
  // the write at offset 1 replaces 0x33 with 0xAB.
  EXPECT_EQ(mmio.Read(0xFEEF2772, 2), 0x1122u);
  mmio.Write(0xFEEF2771, 1, 0xAB);
  EXPECT_EQ(mmio.Register(0xFEEF2770), 0x1122AB44u);
  EXPECT_FALSE(mmio.AnyUnmappedAccess());

  // The upper half of this 8-byte read has no register behind it.
  EXPECT_EQ(mmio.Read(0xFEEF2770, 8), 0xFFFFFFFF1122AB44u);
  // Starts just past the register's four bytes, so nothing is stored.
  mmio.Write(0xFEEF2774, 4, 0x5);
  EXPECT_EQ(mmio.Register(0xFEEF2770), 0x1122AB44u);

  EXPECT_TRUE(mmio.AnyUnmappedAccess());
  // One byte without a register is enough to list the whole access, even though the lower half of
  // the read was answered.
  EXPECT_EQ(mmio.UnmappedAccesses(),
            (std::vector<Access>{MemoryRead(0xFEEF2770, 8, 0xFFFFFFFF1122AB44u),
                                 MemoryWrite(0xFEEF2774, 4, 0x5)}));
  // Three reads and two writes; the Register() lookups leave no entry.
  EXPECT_EQ(trace.Memory(0xFEEF2770, 0xFEEF2777).size(), 5u);
}

TEST(MmioMapTest, RefusesUnalignedAndDuplicateRegisters) {
  Trace trace;
  MmioMap mmio(trace);
  // A register must start on a multiple of 4.
  EXPECT_THROW(mmio.MapRegister(0x1002), std::invalid_argument);
  mmio.MapRegister(0x1000);
  EXPECT_THROW(mmio.MapRegister(0x1000), std::logic_error);
  // Unlike a Read, asking for an unmapped register by address throws instead of giving all ones.
  EXPECT_THROW(mmio.Register(0x1004), std::logic_error);
  EXPECT_THROW(mmio.UnmapRegister(0x1004), std::logic_error);
}

TEST(CpuTest, TracesInterruptFlagChangesOnlyAndCountsBreakpoints) {
  Trace trace;
  Cpu cpu(trace);
  EXPECT_TRUE(cpu.InterruptsEnabled());

  // The flag starts out on, so this changes nothing and leaves no entry; neither does the second
  // false below.
  cpu.SetInterruptFlag(true);
  cpu.SetInterruptFlag(false);
  cpu.SetInterruptFlag(false);
  cpu.Breakpoint();
  cpu.SetInterruptFlag(true);
  // Changes the flag without an entry, so the trace ends with interrupts on while the processor
  // has them off.
  cpu.PresetInterruptFlag(false);

  EXPECT_FALSE(cpu.InterruptsEnabled());
  EXPECT_EQ(cpu.Breakpoints(), 1u);
  EXPECT_EQ(trace.Entries(), (std::vector<Access>{InterruptChange(false),
                                                  Access{.kind = AccessKind::Breakpoint},
                                                  InterruptChange(true)}));
}

TEST(TraceTest, FiltersByPortRangeMarkAndServiceName) {
  Trace trace;
  trace.Record(PortWrite(0x70, 1, 0x7A));
  trace.Record(PortRead(0x71, 1, 0x40));
  // Taken after two entries, so Since(mark) returns the four that follow.
  const std::size_t mark = trace.Size();
  trace.Record({.kind = AccessKind::BootService, .call = {.name = "RaiseTPL", .tpl = 31}});
  trace.Record(PortWrite(0x3F8, 1, 'A'));
  trace.Record(PortWrite(0x70, 1, 0x7B));
  trace.Record({.kind = AccessKind::BootService, .call = {.name = "RestoreTPL", .tpl = 4}});

  // The range query keeps the recorded order across the service calls in between and leaves out
  // port 0x3F8.
  EXPECT_EQ(trace.Ports(0x70, 0x71),
            (std::vector<Access>{PortWrite(0x70, 1, 0x7A), PortRead(0x71, 1, 0x40),
                                 PortWrite(0x70, 1, 0x7B)}));
  EXPECT_EQ(trace.PortWrites(0x70), (std::vector<std::uint32_t>{0x7A, 0x7B}));
  EXPECT_EQ(trace.PortReadCount(0x71), 1u);
  EXPECT_EQ(trace.Since(mark).size(), 4u);
  EXPECT_EQ(trace.CallNames(), (std::vector<std::string>{"RaiseTPL", "RestoreTPL"}));
  ASSERT_EQ(trace.Calls("RestoreTPL").size(), 1u);
  EXPECT_EQ(trace.Calls("RestoreTPL")[0].tpl, 4u);
}

}  // namespace
}  // namespace quarn::model
