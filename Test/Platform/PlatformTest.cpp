// The presets, the current-platform pointer and the C boundary.
#include <gtest/gtest.h>

#include <vector>

#include "Platform.h"

extern "C" {
#include <HostPlatform.h>
}

namespace quarn::model {
namespace {

// A configuration read the way the chipset code does it: latch, then data.
std::uint32_t ConfigRead32(Platform& platform, PciAddress function, std::uint8_t reg) {
  // The address write selects function and register for the data read that follows, so the two
  // must stay together. A function that is absent reads as 0xFFFFFFFF.
  platform.Io().Write(PciConfig::kAddressPort, 4, PciConfig::ConfigAddress(function, reg));
  return platform.Io().Read(PciConfig::kDataPort, 4);
}

// The activate register belongs to the logical device selected last, so the device number has to
// be written before the index moves to it. Without a Super I/O the final read gives 0xFF.
std::uint8_t SuperIoActivate(Platform& platform, std::uint8_t ldn) {
  platform.Io().Write(SuperIo::kIndexPort, 1, SuperIo::kLogicalDeviceSelect);
  platform.Io().Write(SuperIo::kDataPort, 1, ldn);
  platform.Io().Write(SuperIo::kIndexPort, 1, SuperIo::kActivate);
  return static_cast<std::uint8_t>(platform.Io().Read(SuperIo::kDataPort, 1));
}

// Both mirror addresses hold for the preset's own window base. Once PlaceRegisterWindow has moved
// the window, they no longer point into it.
constexpr std::uint64_t kDecodeMirror = board::kRegisterWindow + board::kDecodeMirrorOffset;
constexpr std::uint64_t kEnableMirror = board::kRegisterWindow + board::kEnableMirrorOffset;

TEST(PresetTest, BoardHasTheChipsetTheDriverProgrammes) {
  const auto platform = MakePlatform(Preset::Board);
  EXPECT_EQ(ConfigRead32(*platform, board::kRegisterWindowFunction, 0x10), board::kRegisterWindow);
  EXPECT_EQ(ConfigRead32(*platform, board::kHostBridge, 0xFC) & 0xFF, 0u);
  EXPECT_NE(ConfigRead32(*platform, board::kLpcBridge, 0x80), 0xFFFFFFFFu);
  EXPECT_EQ(SuperIoActivate(*platform, 3), 0x00);
  EXPECT_EQ(SuperIoActivate(*platform, 2), 0x00);
  // The two mirrors are separate registers: a write to the decode mirror must leave the enable
  // mirror at 0.
  platform->Mmio().Write(kDecodeMirror, 4, 0x1010);
  EXPECT_EQ(platform->Mmio().Read(kEnableMirror, 4), 0u);
  EXPECT_FALSE(platform->Mmio().AnyUnmappedAccess());
  EXPECT_TRUE(platform->HasUart(0x3F8) && platform->HasUart(0x2F8) && platform->HasCmos() &&
              platform->HasPortSink());
  // An assertion and not an expectation, because the next line indexes the table.
  ASSERT_EQ(platform->Firmware().ConfigurationTable().size(), 1u);
  EXPECT_EQ(Guid{platform->Firmware().ConfigurationTable()[0].VendorGuid}, Guid{kHobListGuid});
  EXPECT_EQ(platform->Firmware().HobList().Size(), 8u);
}

TEST(PresetTest, Q35HasNoSuperIoNoRegisterWindowAndUartsSetUpByOvmf) {
  const auto platform = MakePlatform(Preset::Q35);
  EXPECT_EQ(SuperIoActivate(*platform, 3), 0xFF);
  EXPECT_EQ(ConfigRead32(*platform, board::kRegisterWindowFunction, 0x10), 0xFFFFFFFFu);
  EXPECT_EQ(ConfigRead32(*platform, board::kHostBridge, 0xFC), 0u);
  EXPECT_NE(ConfigRead32(*platform, board::kLpcBridge, 0x00), 0xFFFFFFFFu);
  // 0xFFFFFF00 is what an all-ones base register leaves once its low byte is masked off, so this
  // is the access of a driver that does not notice the window is absent. It also sets the unmapped
  // flag checked next.
  EXPECT_EQ(platform->Mmio().Read(0xFFFFFF00 + board::kDecodeMirrorOffset, 4), 0xFFFFFFFFu);
  EXPECT_TRUE(platform->Mmio().AnyUnmappedAccess());
  // 0x03 means eight data bits, no parity and one stop bit with the divisor latch closed; divisor
  // 1 is 115200 baud on a standard 16550 clock.
  EXPECT_EQ(platform->Uart(0x2F8).Lcr(), 0x03);
  EXPECT_EQ(platform->Uart(0x2F8).Divisor(), 1);
  EXPECT_TRUE(platform->Uart(0x3F8).FifoEnabled());
}

// QEMU's i440fx machine: q35's devices but for the LPC bridge, so all of
// device 31 reads all ones.
TEST(PresetTest, PcHasNothingAtDevice31) {
  const auto platform = MakePlatform(Preset::Pc);
  EXPECT_EQ(ConfigRead32(*platform, board::kLpcBridge, 0x00), 0xFFFFFFFFu);
  EXPECT_EQ(ConfigRead32(*platform, board::kRegisterWindowFunction, 0x10), 0xFFFFFFFFu);
  // The host bridge is present and its register reads 0, unlike an absent function, which reads
  // all ones.
  EXPECT_EQ(ConfigRead32(*platform, board::kHostBridge, 0xFC), 0u);
  EXPECT_EQ(SuperIoActivate(*platform, 3), 0xFF);
  EXPECT_TRUE(platform->HasCmos() && platform->HasPortSink());
  EXPECT_EQ(platform->Uart(0x3F8).Divisor(), 1);
  EXPECT_EQ(platform->Uart(0x2F8).Lcr(), 0x03);
  EXPECT_EQ(platform->Firmware().ConfigurationTable().size(), 1u);
}

TEST(PresetTest, BareAnswersNothing) {
  const auto platform = MakePlatform(Preset::Bare);
  // A port with no device behind it returns all ones at the width of the access: 0xFF for one
  // byte, 0xFFFFFFFF for four.
  for (const std::uint16_t port : {0x70, 0x71, 0x3F8, 0x2FD, 0x4F, 0xCFC, 0xE8}) {
    EXPECT_EQ(platform->Io().Read(port, 1), 0xFFu) << "port " << port;
  }
  EXPECT_EQ(platform->Io().Read(0xCF8, 4), 0xFFFFFFFFu);
  EXPECT_EQ(platform->Firmware().SystemTable()->NumberOfTableEntries, 0u);
  // Asking for a device the preset lacks throws, so code that works on any preset has to ask
  // HasCmos first.
  EXPECT_THROW(platform->Cmos(), std::logic_error);
}

TEST(PresetTest, NamesRoundTripAndTheWindowCanMove) {
  for (const Preset preset : {Preset::Board, Preset::Q35, Preset::Pc, Preset::Bare}) {
    EXPECT_EQ(PresetFromName(PresetName(preset)), preset);
  }
  EXPECT_EQ(PresetFromName("q36"), std::nullopt);

  const auto platform = MakePlatform(Preset::Board);
  // A value other than the initial one shows that the move carries the register contents along.
  platform->Mmio().SetRegister(kDecodeMirror, 0xFFFFFFFF);
  // The low byte is not part of the window's address. Configuration space gives back 0xFE0000A5 in
  // full, while the registers are mapped from 0xFE000000.
  PlaceRegisterWindow(*platform, 0xFE0000A5);
  EXPECT_EQ(ConfigRead32(*platform, board::kRegisterWindowFunction, 0x10), 0xFE0000A5u);
  EXPECT_FALSE(platform->Mmio().Mapped(kDecodeMirror));
  EXPECT_EQ(platform->Mmio().Register(0xFE000000 + board::kDecodeMirrorOffset), 0xFFFFFFFFu);
  EXPECT_TRUE(platform->Mmio().Mapped(0xFE000000 + board::kEnableMirrorOffset));
  EXPECT_THROW(PlaceRegisterWindow(*MakePlatform(Preset::Q35), 0xFE000000), std::logic_error);
}

TEST(PlatformScopeTest, NestedScopesRestoreTheOuterPlatform) {
  Platform outer;
  Platform inner;
  // Holds only if no scope is still open on entry; the nested blocks then end the scopes in
  // reverse order.
  EXPECT_EQ(CurrentPlatform(), nullptr);
  {
    PlatformScope outerScope(outer);
    {
      PlatformScope innerScope(inner);
      EXPECT_EQ(CurrentPlatform(), &inner);
    }
    EXPECT_EQ(CurrentPlatform(), &outer);
  }
  EXPECT_EQ(CurrentPlatform(), nullptr);
}

TEST(HostPlatformTest, ForwardsToTheCurrentPlatform) {
  const auto platform = MakePlatform(Preset::Board);
  // Declared after the platform, so it is destroyed first and the current pointer never refers to
  // a platform that is gone.
  PlatformScope scope(*platform);
  platform->Cmos().SetByte(0x6F, 0x04);

  HostPlatformIoWrite(0x70, 1, 0x6F);
  EXPECT_EQ(HostPlatformIoRead(0x71, 1), 0x04u);
  HostPlatformMmioWrite(kEnableMirror, 4, 0x0B);
  EXPECT_EQ(HostPlatformMmioRead(kEnableMirror, 4), 0x0Bu);
  HostPlatformSetInterruptFlag(FALSE);
  EXPECT_EQ(HostPlatformGetInterruptState(), FALSE);
  HostPlatformCpuBreakpoint();

  EXPECT_EQ(platform->Cpu().Breakpoints(), 1u);
  // The trace keeps the order, index write before data read. Setting the CMOS byte directly on the
  // model leaves no port entry, and the MMIO accesses are not part of this port range.
  EXPECT_EQ(platform->Trace().Ports(0x70, 0x71),
            (std::vector<Access>{PortWrite(0x70, 1, 0x6F), PortRead(0x71, 1, 0x04)}));
}

TEST(HostPlatformDeathTest, WithoutACurrentPlatformSaysSoAndAborts) {
  // In this style the child process runs the test binary afresh up to the death statement, instead
  // of only forking.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Must come before the scope below is opened, since it needs the current platform to be null.
  EXPECT_DEATH(HostPlatformIoRead(0x80, 1), "HostPlatformIoRead was called with no current platform");
  const auto platform = MakePlatform(Preset::Bare);
  PlatformScope scope(*platform);
  // Port accesses are 1, 2 or 4 bytes wide. The model's error for width 3 ends in an abort at the
  // C boundary, with the called function's name in the message.
  EXPECT_DEATH(HostPlatformIoRead(0x80, 3), "HostPlatformIoRead failed: port access width 3");
}

}  // namespace
}  // namespace quarn::model
