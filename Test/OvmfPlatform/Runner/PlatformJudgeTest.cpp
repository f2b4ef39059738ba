// The platform runner's readers and checks on small logs and traces: what
// counts as the driver's start, its UART divisors, OVMF's log around it and
// the application's report.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "PlatformJudge.hpp"

namespace quarn::ovmf {
namespace {

// Text that opens a driver window when it arrives on the debug port; kRecordLine, the install of
// the interface protocol, closes it. The OVMF log tests reuse kDriverLine, so the trace reader and
// the log checks are held to the same wording.
constexpr std::string_view kDriverLine = "Loading driver at 0x0000ECDE000 EntryPoint=0x0000ECDF4D4 QuarnRuxelInterface.efi";
constexpr std::string_view kRecordLine = "InstallProtocolInterface: 98C694AF-5A49-4D60-A95B-E00FF1EEE853 ECFA428";

// A trace builder: debug-port text and UART writes as QEMU's trace has them.
class Trace {
 public:
  // Emits one traced write to port 0x402 per character, newline included, so the reader has to put
  // lines together from single bytes. The cast to unsigned char keeps a character above 0x7F from
  // being sign-extended into a huge value.
  Trace& text(std::string_view line) {
    for (const char character : std::string(line) + "\n") {
      write(0x402, static_cast<unsigned char>(character), "isa-debugcon");
    }
    return *this;
  }
  // Programs `divisor` on the UART at `base` as a 16550 driver does.
  Trace& divisor(unsigned base, unsigned divisor) {
    // 0x83 is the divisor latch access bit (0x80) plus the 8n1 format (0x03). While that bit is
    // set, offsets 0 and 1 take the divisor's low and high bytes: divisor 12 goes out as 0x0C,
    // then 0x00.
    write(base + 3, 0x83, "serial");
    write(base + 0, divisor & 0xFF, "serial");
    write(base + 1, divisor >> 8, "serial");
    // Clearing the latch access bit is the moment the reader records the divisor, so this write
    // must come last.
    write(base + 3, 0x03, "serial");
    return *this;
  }
  // Reads the CMOS byte at `index` as a driver does.
  Trace& cmos(unsigned index) {
    // One CMOS read makes two trace entries, the index write and the data read. levelCmosReads
    // counts the index writes, so the fixed data value 0x0 does not matter to it.
    write(0x70, index, "rtc-index");
    out_ << "memory_region_ops_read cpu 0 mr 0x55e0b753b8c0 addr 0x71 value 0x0 size 1 name 'rtc'\n";
    return *this;
  }
  // Parses the whole text gathered so far from its start. The result is returned by value, so it
  // may outlive a temporary builder, as the chained calls below rely on.
  std::vector<DriverWindow> windows() const {
    std::istringstream in{out_.str()};
    return driverWindows(in);
  }

 private:
  void write(unsigned address, unsigned value, std::string_view name) {
    out_ << "memory_region_ops_write cpu 0 mr 0x55e0b753b8a0 addr 0x" << std::hex << address << " value 0x" << value
         << std::dec << " size 1 name '" << name << "'\n";
  }
  std::ostringstream out_;
};

// The divisor of 1 is programmed both before the load line and after the record line. Neither may
// appear in the window, so each UART holds exactly one entry, 12.
TEST(DriverWindows, TakeTheDivisorsProgrammedBetweenTheDriversLoadAndItsRecord) {
  const auto windows = Trace{}
                           .divisor(0x3F8, 1)
                           .text(kDriverLine)
                           .divisor(0x3F8, 12)
                           .divisor(0x2F8, 12)
                           .text(kRecordLine)
                           .divisor(0x3F8, 1)
                           .windows();
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_TRUE(windows[0].closed);
  EXPECT_EQ(windows[0].divisors.at(0x3F8), std::vector<unsigned>{12});
  EXPECT_EQ(windows[0].divisors.at(0x2F8), std::vector<unsigned>{12});
  // The initializer follows BootExpectation's field order: boot, selector, divisor, DXE volume,
  // level HOB, CMOS level. With no level HOB set, reads of the level bytes are not judged.
  EXPECT_TRUE(judgeWindow(windows[0], {2, 0x06, 12, "", std::nullopt, 0}).empty());
}

// The second load line opens a window that the trace never closes. In the first window 0x3F8 gets
// divisor 1 instead of 12 and 0x2F8 gets none, which gives one failure per UART, in that order.
TEST(DriverWindows, FailAWrongDivisorAMissingUartAndAnUnclosedWindow) {
  const auto windows = Trace{}.text(kDriverLine).divisor(0x3F8, 1).text(kRecordLine).text(kDriverLine).windows();
  ASSERT_EQ(windows.size(), 2u);
  const auto first = judgeWindow(windows[0], {1, 0x06, 12, "", std::nullopt, 0});
  ASSERT_EQ(first.size(), 2u);
  EXPECT_NE(first[0].find("0x3f8 with divisor(s) [1], not once with 12"), std::string::npos) << first[0];
  EXPECT_NE(first[1].find("0x2f8 with divisor(s) []"), std::string::npos) << first[1];
  EXPECT_FALSE(windows[1].closed);
  EXPECT_FALSE(judgeWindow(windows[1], {2, 0x06, 12, "", std::nullopt, 0}).empty());
}

// A boot's log as OVMF writes it, with the driver's part replaceable.
std::string bootLog(std::string_view driverPart, std::string_view after) {
  // Starts with SEC's first line, the one splitBoots cuts at, and uses OVMF's CR LF line ends.
  return "SecCoreStartupWithStack(0xFFFCC000, 0x820000)\r\n" + std::string(driverPart) + std::string(after);
}

// A dispatched start as OVMF logs it: the driver's file loaded by GUID, the loaded image protocol
// installed, then the load address with the file name. The GUID line is what tells a dispatcher
// start from any other.
const std::string kDispatched =
    "Loading driver C47A2A9C-D5DF-4CBC-BD07-A82557A4E03E\r\n"
    "InstallProtocolInterface: 5B1B31A1-9562-11D2-8E3F-00A0C969723B ECFA840\r\n" +
    std::string(kDriverLine) + "\r\n";
// Another driver's load and the entry into BDS show that the boot went on after the driver
// started.
const std::string kAfter =
    "Loading driver at 0x0000EC00000 EntryPoint=0x0000EC01000 PciHostBridgeDxe.efi\r\n[Bds] Entry...\r\n";

TEST(OvmfLog, PassesOneDispatchedStartWithOvmfGoingOn) {
  EXPECT_TRUE(judgeOvmfLog(bootLog(kDispatched, kAfter), {1, 0, 1, "", std::nullopt, 0}).empty());
}

TEST(OvmfLog, FailsTwoStartsAStartNotFromTheDispatcherOrALogThatStops) {
  struct Case {
    std::string log;
    std::string_view message;
  };
  // Each case spoils one property of the passing log: the start appears twice, the GUID line is
  // absent, nothing follows the start, or an assertion follows it.
  const Case cases[] = {
      {bootLog(kDispatched + kDispatched, kAfter), "not once"},
      {bootLog(std::string(kDriverLine) + "\r\n", kAfter), "loaded the driver's file 0 times"},
      {bootLog(kDispatched, ""), "stops after the driver starts"},
      {bootLog(kDispatched, kAfter + "ASSERT [QuarnRuxelInterface] x.c(1): y\r\n"), "reports an assertion"},
  };
  for (const auto& [log, message] : cases) {
    const auto failures = judgeOvmfLog(log, {1, 0, 1, "", std::nullopt, 0});
    ASSERT_FALSE(failures.empty()) << log;
    bool found = false;
    // One fault may bring several failures, so the expected message is looked for in all of them
    // and not just the first.
    for (const auto& failure : failures) {
      found = found || failure.find(message) != std::string::npos;
    }
    EXPECT_TRUE(found) << message << " not in: " << failures[0];
  }
}

TEST(OvmfLog, SplitsBootsAtSecsFirstLine) {
  const auto boots = splitBoots("SecCoreStartupWithStack(1)\nA\nSecCoreStartupWithStack(2)\nB\n");
  ASSERT_EQ(boots.size(), 2u);
  // A boot keeps its own SEC line and its line ends, and runs up to the next SEC line or the end
  // of the log.
  EXPECT_EQ(boots[1], "SecCoreStartupWithStack(2)\nB\n");
}

std::vector<std::string> goodReport(std::string record, std::string_view mask = "0x00000000") {
  // The boot number and selector are fixed, so the tests pair this report with an expectation of
  // boot 2 and selector 0x06. The default mask of zero fits a boot without a usable HOB whose CMOS
  // level is 0.
  return {"QOP boot 2 cmos-6f 0x06 cmos-7a 0x00000000",
          "QOP record-handles 1",
          "QOP record " + record,
          "QOP image-handles 1",
          "QOP image-fv yes 7CB8BDC9-F8EB-4F34-AAEA-3EE4AF6516A1",
          "QOP debug-mask Success Success " + std::string(mask),
          "QOP done 2"};
}

TEST(Report, PassesThePublishedRecordAndFailsOneWrongByte) {
  const BootExpectation expected{2, 0x06, 12, "7CB8BDC9-F8EB-4F34-AAEA-3EE4AF6516A1", std::nullopt, 0};
  EXPECT_TRUE(judgeReport(goodReport(std::string(kRecordHex)), expected).empty());
  auto record = std::string(kRecordHex);
  // Two hex digits stand for one byte, so index 20 is the high digit of the byte at offset 10.
  record[20] = '0';  // Byte1: 0xFF becomes 0x0F
  const auto failures = judgeReport(goodReport(record), expected);
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_NE(failures[0].find("the record's 40 bytes"), std::string::npos) << failures[0];
  EXPECT_EQ(kRecordHex.size(), 80u);
}

TEST(Report, FailsAnImageFromAnotherVolume) {
  // Only the volume name differs from the passing case, so exactly one failure may come back.
  const BootExpectation expected{2, 0x06, 12, "00000000-0000-0000-0000-000000000000", std::nullopt, 0};
  const auto failures = judgeReport(goodReport(std::string(kRecordHex)), expected);
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_NE(failures[0].find("platform's DXE volume"), std::string::npos) << failures[0];
}

// ---------------------------------------------------------------- level HOB

TEST(LevelHob, ParsesTheThreeSettingsAndTheirPeimLines) {
  EXPECT_EQ(parseLevelHob("none")->kind, LevelHob::Kind::None);
  EXPECT_EQ(parseLevelHob("short")->kind, LevelHob::Kind::Short);
  EXPECT_EQ(parseLevelHob("0x80000046")->mask, 0x80000046u);
  // In order: nothing at all, a prefix without digits, digits without the prefix, a value one past
  // 32 bits, a character that is not a hex digit, and a keyword in the wrong case.
  for (const auto* bad : {"", "0x", "80000046", "0x100000000", "0x8000004G", "Short"}) {
    EXPECT_FALSE(parseLevelHob(bad)) << bad;
  }
  // A GUID HOB's header takes 24 bytes. The 4-byte mask makes 28, and HOB lengths are multiples of
  // 8, hence 32; the short HOB is the header alone.
  EXPECT_EQ(peimLine(*parseLevelHob("0x80000046")),
            "QuarnLevelHobPei: level HOB 59D1C24F-50F1-401A-B101-F33E0DAED443, 32 bytes, mask 0x80000046");
  EXPECT_EQ(peimLine(*parseLevelHob("short")),
            "QuarnLevelHobPei: level HOB 59D1C24F-50F1-401A-B101-F33E0DAED443, 24 bytes, no data");
  EXPECT_EQ(peimLine(*parseLevelHob("none")), "QuarnLevelHobPei: no level HOB");
}

TEST(LevelHob, AFirmwareWithoutThePeimFailsNamingTheModule) {
  const BootExpectation expected{1, 0, 1, "", parseLevelHob("0x80000046"), 0};
  // The PEIM's line comes before the driver's part because PEI runs before DXE.
  const auto withPeim = bootLog(peimLine(*expected.levelHob) + "\r\n" + kDispatched, kAfter);
  EXPECT_TRUE(judgePeim(withPeim, expected).empty());

  const auto missing = judgePeim(bootLog(kDispatched, kAfter), expected);
  ASSERT_EQ(missing.size(), 1u);
  EXPECT_NE(missing[0].find("boot 1: the firmware lacks the level HOB PEIM QuarnLevelHobPei "
                            "(Test/OvmfPlatform/LevelHobPei/QuarnLevelHobPei.inf)"),
            std::string::npos) << missing[0];

  // Here the PEIM is present but was built for another setting, so the failure quotes the line it
  // logged instead of calling the module missing.
  const auto other = judgePeim(bootLog("QuarnLevelHobPei: no level HOB\r\n" + kDispatched, kAfter), expected);
  ASSERT_EQ(other.size(), 1u);
  EXPECT_NE(other[0].find("logged 'QuarnLevelHobPei: no level HOB', not once"), std::string::npos) << other[0];
  // Without the setting the integrator's boot asks nothing of the PEIM.
  EXPECT_TRUE(judgePeim(bootLog(kDispatched, kAfter), {1, 0, 1, "", std::nullopt, 0}).empty());
}

// The mask the debug-mask protocol answers: the HOB's whatever CMOS holds,
// else CMOS 0x7A-0x7D's.
TEST(LevelHob, TheReportMustCarryTheHobsMaskElseCmoss) {
  const std::string fv = "7CB8BDC9-F8EB-4F34-AAEA-3EE4AF6516A1";
  const BootExpectation fromHob{2, 0x06, 12, fv, parseLevelHob("0x80000046"), 0};
  EXPECT_TRUE(judgeReport(goodReport(std::string(kRecordHex), "0x80000046"), fromHob).empty());
  // The CMOS level is 0 in this expectation, so a report of 0x00000000 is what a driver that
  // passed over the HOB would give.
  const auto wrong = judgeReport(goodReport(std::string(kRecordHex), "0x00000000"), fromHob);
  ASSERT_EQ(wrong.size(), 1u);
  EXPECT_NE(wrong[0].find("answers 0x80000046 (the level HOB's)"), std::string::npos) << wrong[0];

  // A short HOB has no room for a mask, so the expected mask falls back to the CMOS level, 0.
  const BootExpectation fromCmos{2, 0x06, 12, fv, parseLevelHob("short"), 0};
  EXPECT_EQ(expectedMask(fromCmos), 0u);
  EXPECT_TRUE(judgeReport(goodReport(std::string(kRecordHex)), fromCmos).empty());
  EXPECT_FALSE(judgeReport(goodReport(std::string(kRecordHex), "0x80000046"), fromCmos).empty());
}

TEST(LevelHob, TheDriverReadsTheLevelBytesOnlyWithoutAHob) {
  const auto windows = Trace{}
                           .text(kDriverLine)
                           .cmos(0x7A).cmos(0x7B).cmos(0x7C).cmos(0x7D)
                           .divisor(0x3F8, 1)
                           .divisor(0x2F8, 1)
                           .cmos(0x6F)
                           .text(kRecordLine)
                           .windows();
  ASSERT_EQ(windows.size(), 1u);
  // Five CMOS bytes are read in the window, but index 0x6F is the baud selector and lies outside
  // 0x7A to 0x7D, so four count.
  EXPECT_EQ(windows[0].levelCmosReads, 4u);
  // Every access but OVMF's debug text: 4 CMOS reads of two accesses, two
  // divisors of four writes, the baud selector's read.
  EXPECT_EQ(windows[0].accesses.size(), 8u + 8u + 2u);
  // The same window is judged twice. Without a HOB the four reads are required; with a mask in the
  // HOB none may happen. The divisors match in both, so the reads are the only failure.
  EXPECT_TRUE(judgeWindow(windows[0], {1, 0, 1, "", parseLevelHob("none"), 0}).empty());
  const auto fromHob = judgeWindow(windows[0], {1, 0, 1, "", parseLevelHob("0x80000046"), 0});
  ASSERT_EQ(fromHob.size(), 1u);
  EXPECT_NE(fromHob[0].find("reads the level bytes CMOS 0x7A-0x7D 4 times, not 0"), std::string::npos) << fromHob[0];
}

TEST(Fdf, NamesTheDxeVolume) {
  // Both sections have an FvNameGuid, so the search must stay inside the section asked for. It
  // must also step over FvForceRebase, the padding around the equals sign and the CR at the line's
  // end.
  const auto fdf = "[FV.PEIFV]\r\nFvNameGuid         = 6938079B-B503-4E3D-9D24-B28337A25806\r\n"
                   "[FV.DXEFV]\r\nFvForceRebase      = FALSE\r\nFvNameGuid         = 7CB8BDC9-F8EB-4F34-AAEA-3EE4AF6516A1\r\n";
  EXPECT_EQ(fvNameGuid(fdf, "FV.DXEFV"), "7CB8BDC9-F8EB-4F34-AAEA-3EE4AF6516A1");
  EXPECT_EQ(fvNameGuid(fdf, "FV.SECFV"), "");
}

}  // namespace
}  // namespace quarn::ovmf
