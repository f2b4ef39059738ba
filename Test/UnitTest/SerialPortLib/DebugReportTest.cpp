// A report of the debug library leaves through the mirrored pair: each byte
// to COM1 and then to COM2, so both transmitters carry the same text.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "DriverReports.h"
#include "SerialImage.h"

namespace quarn::test {
namespace {

using model::Access;

// The writes to register 0 of either UART among `accesses`, in order.
std::vector<Access> DataWrites(const std::vector<Access>& accesses) {
  std::vector<Access> writes;
  for (const Access& access : accesses) {
    if (IsPortWrite(access, kCom1) || IsPortWrite(access, kCom2)) {
      writes.push_back(access);
    }
  }
  return writes;
}

// Each byte of `text` to COM1, then to COM2.
std::vector<Access> Mirrored(std::string_view text) {
  std::vector<Access> writes;
  for (const char byte : text) {
    writes.push_back(UartWrite(kCom1, kThr, static_cast<std::uint8_t>(byte)));
    writes.push_back(UartWrite(kCom2, kThr, static_cast<std::uint8_t>(byte)));
  }
  return writes;
}

TEST(SerialDebugReport, AssertionReachesBothTransmittersByteForByte) {
  SerialImage image;
  ASSERT_EQ(image.Initialize(), RETURN_SUCCESS);
  image.Mark();

  image.DebugAssert("Feature/Probe.c", 123, "Ready == TRUE");

  const std::string text = "ASSERT [QuarnRuxelInterface] Feature/Probe.c(123): Ready == TRUE\r\n";
  EXPECT_EQ(image.Harness().Com1Text(), text);
  EXPECT_EQ(image.Harness().Com2Text(), text);
  EXPECT_EQ(DataWrites(image.SinceMark()), Mirrored(text));
  EXPECT_EQ(image.Platform().Cpu().Breakpoints(), 1u);
}

// The serial constructor's own failure is reported through the UARTs as
// the earlier firmware left them, here OVMF's (FIFO on), on both.
TEST(SerialDebugReport, FailingSerialConstructorIsReportedOnBothUarts) {
  SerialImage image("hook-fails", model::Preset::Q35);

  image.Harness().Start();

  const std::string com1 = image.Harness().Com1Text();
  EXPECT_EQ(com1, image.Harness().Com2Text());
  EXPECT_TRUE(com1.starts_with("ASSERT [QuarnRuxelInterface] ")) << com1;
  EXPECT_TRUE(com1.ends_with("): " + ErrorStatusDescription() + "\r\n")) << com1;
  EXPECT_EQ(DataWrites(image.Trace().Entries()), Mirrored(com1));
  EXPECT_EQ(image.Platform().Cpu().Breakpoints(), 1u);
}

}  // namespace
}  // namespace quarn::test
