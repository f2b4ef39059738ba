// The chipset and Super I/O steps that make the two legacy UARTs reachable:
// the LPC decode in the private window's mirrors and in the bridge, then the
// Super I/O's UART logical devices, each access in its place.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "SerialImage.h"

namespace quarn::test {
namespace {

using model::Access;
using model::MemoryRead;
using model::MemoryWrite;
using model::PortRead;
using model::PortWrite;

constexpr std::uint32_t kWindowBarAddress = 0x8000F910;
constexpr std::uint32_t kLpcDecodeAddress = 0x8000F880;
constexpr std::uint32_t kLpcDecodeAndEnable = 0x340B1010;
constexpr std::uint16_t kSioIndex = 0x4E;
constexpr std::uint16_t kSioData = 0x4F;
constexpr std::uint32_t kDecodeMirror = 0xEF2770;
constexpr std::uint32_t kEnableMirror = 0xEF2774;

// Step 1: the window register read straight through the configuration ports.
std::vector<Access> WindowRegisterRead(std::uint32_t value) {
  return {PortWrite(kCf8, 4, kWindowBarAddress), PortRead(kCfc, 4, value)};
}

// Steps 2 and 3: read-modify-write of the decode mirror, then the enable mirror.
std::vector<Access> MirrorUpdates(std::uint32_t base, std::uint32_t decodeBefore,
                                  std::uint32_t decodeAfter, std::uint32_t enableBefore,
                                  std::uint32_t enableAfter) {
  return {MemoryRead(base + kDecodeMirror, 4, decodeBefore),
          MemoryWrite(base + kDecodeMirror, 4, decodeAfter),
          MemoryRead(base + kEnableMirror, 4, enableBefore),
          MemoryWrite(base + kEnableMirror, 4, enableAfter)};
}

// Step 4: one plain write of the bridge's decode and enable register.
std::vector<Access> LpcBridgeWrite() {
  return {PortWrite(kCf8, 4, kLpcDecodeAddress), PortWrite(kCfc, 4, kLpcDecodeAndEnable)};
}

// The activate bytes of logical devices 3 and 2, in that order.
std::vector<Access> SioActivateReads(std::uint8_t uartA, std::uint8_t uartB) {
  return {PortWrite(kSioIndex, 1, 0x07), PortWrite(kSioData, 1, 0x03),
          PortWrite(kSioIndex, 1, 0x30), PortRead(kSioData, 1, uartA),
          PortWrite(kSioIndex, 1, 0x07), PortWrite(kSioData, 1, 0x02),
          PortWrite(kSioIndex, 1, 0x30), PortRead(kSioData, 1, uartB)};
}

// The twenty writes of the UART table: device 3 at 0x3F8 on IRQ 4, device 2
// at 0x2F8 on IRQ 3, each activated.
std::vector<Access> SioTableWrites() {
  constexpr std::uint8_t kTable[10][2] = {{0x07, 0x03}, {0x60, 0x03}, {0x61, 0xF8}, {0x70, 0x04},
                                          {0x30, 0x01}, {0x07, 0x02}, {0x60, 0x02}, {0x61, 0xF8},
                                          {0x70, 0x03}, {0x30, 0x01}};
  std::vector<Access> writes;
  for (const auto& [reg, value] : kTable) {
    writes.push_back(PortWrite(kSioIndex, 1, reg));
    writes.push_back(PortWrite(kSioData, 1, value));
  }
  return writes;
}

std::vector<Access> MmioAccesses(model::Trace& trace) {
  return trace.Select([](const Access& access) {
    return access.kind == model::AccessKind::MmioRead || access.kind == model::AccessKind::MmioWrite;
  });
}

TEST(SerialPlatformHook, BoardSequenceOpensTheDecodeThenPlacesBothUarts) {
  SerialImage image;
  model::Platform& platform = image.Platform();
  constexpr std::uint32_t kWindow = model::board::kRegisterWindow;
  platform.Mmio().SetRegister(kWindow + kDecodeMirror, 0xA5A5A5A5);
  platform.Mmio().SetRegister(kWindow + kEnableMirror, 0x12345674);

  image.Mark();
  EXPECT_EQ(image.PlatformHook(), RETURN_SUCCESS);

  std::vector<Access> expected = WindowRegisterRead(kWindow);
  Append(expected, MirrorUpdates(kWindow, 0xA5A5A5A5, 0xA5A5B490, 0x12345674, 0x1234567B));
  Append(expected, LpcBridgeWrite());
  Append(expected, SioActivateReads(0x00, 0x00));
  Append(expected, SioTableWrites());
  EXPECT_EQ(image.SinceMark(), expected);

  EXPECT_EQ(platform.Pci().AddressLatch(), kLpcDecodeAddress);
  EXPECT_EQ(platform.Pci().Read32(model::board::kLpcBridge, 0x80), kLpcDecodeAndEnable);
  EXPECT_FALSE(platform.Mmio().AnyUnmappedAccess());
  EXPECT_TRUE(platform.Cpu().InterruptsEnabled());
  for (const auto& [ldn, base, irq] : {std::tuple{3, 0x3F8, 4}, std::tuple{2, 0x2F8, 3}}) {
    SCOPED_TRACE("logical device " + std::to_string(ldn));
    EXPECT_EQ(platform.SuperIo().IoBase(ldn), base);
    EXPECT_EQ(platform.SuperIo().Irq(ldn), irq);
    EXPECT_EQ(platform.SuperIo().Activate(ldn), 0x01);
  }
}

TEST(SerialPlatformHook, WindowBaseDropsTheRegisterLowByte) {
  for (const std::uint32_t windowRegister : {0xFD000000u, 0xFD0000A5u, 0xFE1000FFu, 0x10000008u}) {
    SCOPED_TRACE("window register " + model::Hex(windowRegister));
    SerialImage image;
    model::PlaceRegisterWindow(image.Platform(), windowRegister);
    const std::uint32_t base = windowRegister & 0xFFFFFF00u;

    image.ProgramLpcDecode();

    EXPECT_EQ(MmioAccesses(image.Trace()), MirrorUpdates(base, 0, 0x1010, 0, 0x000B));
    EXPECT_FALSE(image.Platform().Mmio().AnyUnmappedAccess());
  }
}

// The mirrors lie at 32-bit physical addresses: a base from which the
// enable mirror, the highest register used, would pass 0xFFFFFFFF leaves
// both alone instead of wrapping round into low memory, and the rest of the
// sequence runs unchanged.
TEST(SerialPlatformHook, MirrorsAreUpdatedOnlyBelowTheTopOfThe32BitSpace) {
  struct Case {
    std::string name;
    std::uint32_t windowRegister;
    bool updated;
  };
  for (const Case& c : {Case{"highest base that fits, enable mirror at 0xFFFFFF74", 0xFF10D8FF, true},
                        Case{"lowest base that does not fit, wrapping to 0x00000070", 0xFF10D900, false},
                        Case{"base wrapping to 0x006F2770", 0xFF800000, false}}) {
    SCOPED_TRACE(c.name);
    SerialImage image;
    model::PlaceRegisterWindow(image.Platform(), c.windowRegister);
    const std::uint32_t base = c.windowRegister & 0xFFFFFF00u;

    image.Mark();
    EXPECT_EQ(image.PlatformHook(), RETURN_SUCCESS);

    std::vector<Access> expected = WindowRegisterRead(c.windowRegister);
    if (c.updated) {
      Append(expected, MirrorUpdates(base, 0, 0x1010, 0, 0x000B));
    }
    Append(expected, LpcBridgeWrite());
    Append(expected, SioActivateReads(0x00, 0x00));
    Append(expected, SioTableWrites());
    EXPECT_EQ(image.SinceMark(), expected);
    EXPECT_FALSE(image.Platform().Mmio().AnyUnmappedAccess());
  }
}

TEST(SerialPlatformHook, MirrorUpdateChangesOnlyItsField) {
  struct Case {
    std::uint32_t decodeBefore, decodeAfter, enableBefore, enableAfter;
  };
  for (const Case& c : {Case{0xFFFFFFFF, 0xFFFFFC98, 0x00000000, 0x0000000B},
                        Case{0x00000000, 0x00001010, 0xFFFFFFFF, 0xFFFFFFFB},
                        Case{0x00001010, 0x00001010, 0x0000000B, 0x0000000B}}) {
    SCOPED_TRACE("decode " + model::Hex(c.decodeBefore) + ", enable " + model::Hex(c.enableBefore));
    SerialImage image;
    model::MmioMap& mmio = image.Platform().Mmio();
    constexpr std::uint32_t kWindow = model::board::kRegisterWindow;
    mmio.SetRegister(kWindow + kDecodeMirror, c.decodeBefore);
    mmio.SetRegister(kWindow + kEnableMirror, c.enableBefore);

    image.ProgramLpcDecode();

    EXPECT_EQ(mmio.Register(kWindow + kDecodeMirror), c.decodeAfter);
    EXPECT_EQ(mmio.Register(kWindow + kEnableMirror), c.enableAfter);
  }
}

// A window function that is hidden or absent reads all ones, and a base of
// zero was never assigned: the mirrors are left alone, everything else runs.
TEST(SerialPlatformHook, NoWindowMeansNoMemoryAccessAtAll) {
  struct Case {
    std::string name;
    model::Preset preset;
    std::optional<std::uint32_t> windowRegister;  // placed on the board; q35 has no 0:31.1
    std::uint32_t reads;
    std::uint8_t activate;  // both logical devices
  };
  for (const Case& c : {Case{"q35", model::Preset::Q35, std::nullopt, 0xFFFFFFFF, 0xFF},
                        Case{"board, all ones", model::Preset::Board, 0xFFFFFFFF, 0xFFFFFFFF, 0x00},
                        Case{"board, zero", model::Preset::Board, 0x00000000, 0x00000000, 0x00},
                        Case{"board, type bits only", model::Preset::Board, 0x000000A5, 0x000000A5, 0x00}}) {
    SCOPED_TRACE(c.name);
    SerialImage image("default", c.preset);
    if (c.windowRegister) {
      model::PlaceRegisterWindow(image.Platform(), *c.windowRegister);
    }

    image.Mark();
    EXPECT_EQ(image.PlatformHook(), RETURN_SUCCESS);

    std::vector<Access> expected = WindowRegisterRead(c.reads);
    Append(expected, LpcBridgeWrite());
    Append(expected, SioActivateReads(c.activate, c.activate));
    Append(expected, SioTableWrites());
    EXPECT_EQ(image.SinceMark(), expected);
    EXPECT_TRUE(MmioAccesses(image.Trace()).empty());
    EXPECT_FALSE(image.Platform().Mmio().AnyUnmappedAccess());
    EXPECT_EQ(image.Platform().Pci().AddressLatch(), kLpcDecodeAddress);
    EXPECT_EQ(image.Platform().Pci().Read32(model::board::kLpcBridge, 0x80), kLpcDecodeAndEnable);
  }
}

// Only an activate byte of exactly 1 counts as set up by earlier firmware.
TEST(SerialPlatformHook, UartTableIsWrittenUnlessEitherUartIsActive) {
  struct Case {
    std::uint8_t uartA, uartB;  // activate bytes of logical devices 3 and 2
    bool written;
  };
  for (const Case& c : {Case{0x01, 0x00, false}, Case{0x00, 0x01, false}, Case{0x01, 0x01, false},
                        Case{0x00, 0x00, true}, Case{0x03, 0x00, true}, Case{0x00, 0x81, true}}) {
    SCOPED_TRACE("activate " + model::Hex(c.uartA) + " / " + model::Hex(c.uartB));
    SerialImage image;
    image.Platform().SuperIo().SetActivate(3, c.uartA);
    image.Platform().SuperIo().SetActivate(2, c.uartB);

    image.ProgramLpcDecode();

    std::vector<Access> expected = SioActivateReads(c.uartA, c.uartB);
    if (c.written) {
      Append(expected, SioTableWrites());
    }
    EXPECT_EQ(image.Trace().Ports(kSioIndex, kSioData), expected);
  }
}

}  // namespace
}  // namespace quarn::test
