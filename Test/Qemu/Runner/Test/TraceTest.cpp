// QEMU's access trace: reading its lines, cutting it into the marked
// windows, the rules that take OVMF's own accesses out, and the comparison
// with the model's dry run.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "Judge.hpp"
#include "DryRun/Decode.h"
#include "Parity.hpp"
#include "Report.hpp"
#include "Trace.hpp"

extern "C" {
#include <QuarnQemuReport.h>
}

namespace quarn::qemu {
namespace {

// Despite the name of the first parameter, memory addresses go through here too, as in
// in(0xFEE00020, 0, 4); port and memory are told apart later, by toModelAccess.
TracedAccess in(std::uint64_t port, std::uint64_t value, std::uint8_t width = 1) {
  return {.write = false, .address = port, .width = width, .value = value, .region = "r"};
}

TracedAccess out(std::uint64_t port, std::uint64_t value, std::uint8_t width = 1) {
  return {.write = true, .address = port, .width = width, .value = value, .region = "r"};
}

// Writes the format that parseTraceLine reads, so whole traces can be made from accesses. The
// width is cast to int because a std::uint8_t goes into a stream as a character: size 1 would come
// out as the byte 0x01, not as a digit.
std::string line(const TracedAccess& access) {
  std::ostringstream text;
  text << "memory_region_ops_" << (access.write ? "write" : "read") << " cpu 0 mr 0x55b1585d1360 addr 0x"
       << std::hex << access.address << " value 0x" << access.value << std::dec << " size "
       << static_cast<int>(access.width) << " name '" << access.region << "'\n";
  return text.str();
}

// The report port's bytes as the trace shows them.
std::string reportBytes(std::string_view text) {
  std::string lines;
  for (const char byte : text) {
    // char may be signed; without the cast a byte such as 0xFF would widen to 0xFFFFFFFFFFFFFFFF.
    lines += line(out(QRX_REPORT_PORT, static_cast<unsigned char>(byte)));
  }
  return lines;
}

std::string mark(char byte) { return reportBytes(std::string(1, byte)); }

TEST(TraceLine, ReadsEveryField) {
  const auto unassigned = parseTraceLine(
      "memory_region_ops_read cpu 0 mr 0x55b1583ef6e0 addr 0x4f value 0xffffffffffffffff size 1 name 'io'");
  ASSERT_TRUE(unassigned);
  EXPECT_EQ(*unassigned, (TracedAccess{.write = false, .address = 0x4F, .width = 1,
                                       .value = 0xFFFFFFFFFFFFFFFF, .region = "io"}));
  const auto lapic =
      parseTraceLine("memory_region_ops_write cpu -1 mr 0x55b1583ea9e0 addr 0xfee000b0 value 0x0 size 4 name 'apic-msi'");
  ASSERT_TRUE(lapic);
  EXPECT_EQ(*lapic, (TracedAccess{.write = true, .address = 0xFEE000B0, .width = 4, .value = 0, .region = "apic-msi"}));

  for (const char* other : {
           "",
           "qemu-system-x86_64: warning: something",
           "memory_region_ops_read cpu 0 mr 0x1 addr 0x4f value 0xff size 0 name 'io'",
           "memory_region_ops_read cpu 0 mr 0x1 addr 4f value 0xff size 1 name 'io'",
           "memory_region_ops_read cpu 0 mr 0x1 addr 0x4f value 0xff size 1",
       }) {
    EXPECT_FALSE(parseTraceLine(other)) << other;
  }
}

TEST(TraceLine, PortsAndMemoryBecomeTheModelsAccesses) {
  // The value is cut to the access width, so an all-ones read of one byte becomes 0xFF and can be
  // compared with the model's. The region is "r" in all four accesses, so it cannot decide between
  // port and memory.
  EXPECT_EQ(toModelAccess(in(0x4F, 0xFFFFFFFFFFFFFFFF)), model::PortRead(0x4F, 1, 0xFF));
  EXPECT_EQ(toModelAccess(out(0xCF8, 0x8000F880, 4)), model::PortWrite(0xCF8, 4, 0x8000F880));
  EXPECT_EQ(toModelAccess(in(0xFDEF2770, 0x1010, 4)), model::MemoryRead(0xFDEF2770, 4, 0x1010));
  EXPECT_EQ(toModelAccess(out(0xFEE000B0, 0, 4)), model::MemoryWrite(0xFEE000B0, 4, 0));
}

TEST(TraceWindows, EachWindowBelongsToTheCaseLineBeforeIt) {
  // Both accesses here lie outside a window and have to vanish: one before the case line, one
  // between it and the start mark.
  std::string trace = line(in(0x70, 1)) + reportBytes("QRX case load\n") + line(in(0x3FB, 3));
  trace += mark(QRX_TRACE_MARK_START) + line(out(0x70, 0x7A)) + line(in(0x71, 0)) + mark(QRX_TRACE_MARK_END);
  trace += line(in(0x71, 5)) + reportBytes("QRX check load ok x\nQRX case double-load\n");
  // A new case line starts the numbering again, so this is window 1 of double-load; the next start
  // has no case line before it and is window 2. Without an end mark, that one is returned with
  // what it has and closed false.
  trace += mark(QRX_TRACE_MARK_START) + line(out(0x70, 0x7B)) + mark(QRX_TRACE_MARK_END);
  trace += "not a trace line\n" + mark(QRX_TRACE_MARK_START) + line(out(0x3F8, 0x41));

  // From here on the stream hides the helper in(), so accesses have to be built above this line.
  std::istringstream in(trace);
  const auto windows = readTraceWindows(in);
  ASSERT_EQ(windows.size(), 3u);
  EXPECT_EQ(windows[0].caseName, "load");
  EXPECT_EQ(windows[0].number, 1u);
  EXPECT_TRUE(windows[0].closed);
  ASSERT_EQ(windows[0].accesses.size(), 2u);
  EXPECT_EQ(windows[0].accesses[0].address, 0x70u);
  EXPECT_EQ(windows[0].accesses[1].address, 0x71u);
  EXPECT_EQ(windows[1].caseName, "double-load");
  EXPECT_EQ(windows[1].number, 1u);
  EXPECT_EQ(windows[1].accesses.size(), 1u);
  EXPECT_EQ(windows[2].caseName, "double-load");
  EXPECT_EQ(windows[2].number, 2u);
  EXPECT_FALSE(windows[2].closed);
  EXPECT_EQ(windows[2].accesses.size(), 1u);
}

TEST(TraceWindows, TheReportParserDropsTheMarks) {
  // The marks travel through the report port with the text, so they can land in front of a line;
  // left in, they would keep "QRX" from standing at its start.
  const std::string text = std::string(1, QRX_TRACE_MARK_START) + std::string(1, QRX_TRACE_MARK_END) +
                           "QRX begin 1\nQRX case load\n\x02\x03QRX verdict load PASS\nQRX end\n";
  const auto report = parseReport(text);
  EXPECT_TRUE(report.problems.empty()) << ::testing::PrintToString(report.problems);
  ASSERT_EQ(report.cases.size(), 1u);
  EXPECT_EQ(report.cases[0].verdictPassed, true);
}

// A poll is three reads in a row on one UART, in the order modem status, modem control, line
// status: 0x3FE, 0x3FC, 0x3FD for COM1. Matching less would take away the driver's own status
// reads, such as the lone 0x3FD here.
TEST(FirmwareTimerWork, OnlyThePollsTheKeyboardReadAndTheEoiGo) {
  const std::vector<TracedAccess> window = {
      out(0x70, 0x7A),
      in(0x3FE, 0xB0), in(0x3FC, 0x00), in(0x3FD, 0x60),  // COM1 poll
      out(0xFEE000B0, 0, 4),                              // end of interrupt
      in(0x71, 0x00),
      in(0x2FE, 0xB0), in(0x2FC, 0x00), in(0x2FD, 0x60),  // COM2 poll
      in(0x64, 0x1C),                                     // keyboard status
      in(0x3FD, 0x60),                                    // the driver's own LSR read
      in(0x3FC, 0x00), in(0x3FD, 0x60),                   // no MSR read first: not a poll
      in(0x2FE, 0xB0), in(0x3FC, 0x00), in(0x3FD, 0x60),  // two UARTs: not a poll
      in(0xFEE000B0, 0, 4),                               // a read, not the EOI
  };
  const auto left = withoutFirmwareTimerWork(window);
  // Three for each of two polls, one keyboard read and one end of interrupt: 3 + 3 + 1 + 1 = 8 of
  // the 17 accesses, which leaves the nine below in their order.
  EXPECT_EQ(left.removed, 8u);
  const std::vector<TracedAccess> expected = {
      out(0x70, 0x7A), in(0x71, 0x00), in(0x3FD, 0x60), in(0x3FC, 0x00), in(0x3FD, 0x60),
      in(0x2FE, 0xB0), in(0x3FC, 0x00), in(0x3FD, 0x60), in(0xFEE000B0, 0, 4),
  };
  EXPECT_EQ(left.accesses, expected);
}

// The driver's last bytes, then OVMF's exception handler as it appears in
// the trace: COM1 set up again, the local APIC ID read, the banner.
std::vector<TracedAccess> haltedWindow(std::string_view banner) {
  // The driver's part is exactly these two writes, so the handler starts at index 2; the tests
  // below rely on it.
  std::vector<TracedAccess> window = {out(0x3F8, '\n'), out(0x2F8, '\n')};
  // Writing 0x87 to the line control register sets its top bit, so the next two writes go to the
  // divisor, 0x0001, until 0x07 clears the bit again. The 0x01 to 0x3F8 is thus no printed
  // character.
  for (const auto& access : {out(0x3FB, 0x87), out(0x3F9, 0x00), out(0x3F8, 0x01), out(0x3FB, 0x07),
                             in(0xFEE00020, 0, 4)}) {
    window.push_back(access);
  }
  // Each character takes two entries, a status read and a data write, so the banner can be
  // recognized only by collecting the writes.
  for (const char byte : banner) {
    window.push_back(in(0x3FD, 0x60));
    window.push_back(out(0x3F8, static_cast<unsigned char>(byte)));
  }
  return window;
}

TEST(ExceptionHandler, StartsAtItsSerialSetUpBeforeTheBanner) {
  EXPECT_EQ(exceptionHandlerStart(haltedWindow("!!!! X64 Exception Type - 03(#BP - Breakpoint)")), 2u);
  EXPECT_FALSE(exceptionHandlerStart(haltedWindow("!!!! something else")));

  // Anything but COM1 and the local APIC between set-up and banner: the
  // driver may still have been running, so the window is not cut.
  auto interrupted = haltedWindow("!!!! X64 Exception Type - 03(#BP - Breakpoint)");
  // Index 4 lies inside the set-up, between the writes to 0x3F9 and 0x3F8; one COM2 byte there is
  // enough to refuse the cut.
  interrupted.insert(interrupted.begin() + 4, out(0x2F8, 'x'));
  EXPECT_FALSE(exceptionHandlerStart(interrupted));
}

TEST(ExceptionHandler, AWindowThatNeverClosedIsComparedUpToIt) {
  TraceWindow window{.caseName = "double-load", .number = 2, .closed = false,
                     .accesses = haltedWindow("!!!! X64 Exception Type - 03(#BP - Breakpoint)")};
  const auto driver = driverAccesses(window);
  EXPECT_EQ(driver.cutAt, 2u);
  const std::vector<model::Access> expected = {model::PortWrite(0x3F8, 1, '\n'), model::PortWrite(0x2F8, 1, '\n')};
  EXPECT_EQ(driver.accesses, expected);

  // The accesses are the same, but now the window has its end mark, so it counts as complete and a
  // banner in it is no reason to cut.
  window.closed = true;
  EXPECT_FALSE(driverAccesses(window).cutAt);
}

// ---------------------------------------------------------------- parity

dryrun::TraceLine modelLine(const model::Access& access, std::string meaning) {
  return {.number = 0, .access = access, .raw = dryrun::Decoder::Raw(access), .meaning = std::move(meaning)};
}

TEST(Parity, TheFirstDifferenceIsShownDecodedOnBothSides) {
  const TraceWindow window{.caseName = "load", .number = 1, .closed = true, .accesses = {}};
  const std::vector<dryrun::TraceLine> model = {
      modelLine(model::PortWrite(0x4E, 1, 0x07), "Super I/O index <- 0x07 (logical device select)"),
      modelLine(model::PortWrite(0x4E, 1, 0x60), "Super I/O index <- 0x60 (I/O base high byte)"),
  };
  DriverAccesses same{.accesses = {model::PortWrite(0x4E, 1, 0x07), model::PortWrite(0x4E, 1, 0x60)},
                      .firmwareRemoved = 3, .cutAt = std::nullopt};
  const auto passed = compareWindow(window, same, model, model::Preset::Q35);
  EXPECT_TRUE(passed.passed) << passed.text;
  EXPECT_NE(passed.text.find("the driver's 2 accesses"), std::string::npos) << passed.text;
  EXPECT_NE(passed.text.find("3 of OVMF's timer accesses taken out"), std::string::npos) << passed.text;

  struct Row {
    std::vector<model::Access> qemu;
    std::string at;
    std::string qemuSide;
    std::string modelSide;
  };
  const Row rows[] = {
      {{model::PortWrite(0x4E, 1, 0x07), model::PortWrite(0x4E, 1, 0x61)}, "access 2 (QEMU 2 accesses, model 2;",
       "QEMU:  out8  0x004E     0x61  Super I/O index <- 0x61 (I/O base low byte)",
       "model: out8  0x004E     0x60  Super I/O index <- 0x60 (I/O base high byte)"},
      {{model::PortWrite(0x4E, 1, 0x07), model::PortWrite(0x4E, 2, 0x60)}, "access 2 (QEMU 2 accesses, model 2;",
       "QEMU:  out16 0x004E", "model: out8  0x004E"},
      {{model::PortWrite(0x4E, 1, 0x07)}, "access 2 (QEMU 1 accesses, model 2;", "QEMU:  (no more accesses)",
       "model: out8  0x004E"},
      {{model::PortWrite(0x4E, 1, 0x07), model::PortWrite(0x4E, 1, 0x60), model::PortRead(0x4F, 1, 0xFF)},
       "access 3 (QEMU 3 accesses, model 2;", "QEMU:  in8   0x004F     0xFF", "model: (no more accesses)"},
  };
  for (const auto& row : rows) {
    const DriverAccesses qemu{.accesses = row.qemu, .firmwareRemoved = 0, .cutAt = std::nullopt};
    const auto failed = compareWindow(window, qemu, model, model::Preset::Q35);
    EXPECT_FALSE(failed.passed);
    EXPECT_NE(failed.text.find("load start 1: QEMU's trace and the model differ at driver " + row.at),
              std::string::npos) << failed.text;
    EXPECT_NE(failed.text.find(row.qemuSide), std::string::npos) << failed.text;
    EXPECT_NE(failed.text.find(row.modelSide), std::string::npos) << failed.text;
  }
}

TEST(Parity, EveryCaseHasItsDryRunOnTheMachinesPreset) {
  // Every case starts the driver, so every case is held against the model,
  // on the preset of the machine the boot ran.
  for (const auto& [machine, preset] : {std::pair{Machine::Q35, model::Preset::Q35},
                                        std::pair{Machine::Pc, model::Preset::Pc}}) {
    ASSERT_EQ(machinePreset(machine), preset);
    for (const auto& info : knownCases()) {
      const auto options = modelOptions(info.name, preset);
      ASSERT_TRUE(options) << info.name;
      EXPECT_EQ(options->preset, preset) << info.name;
    }
    EXPECT_FALSE(modelOptions("no-such-case", preset));
  }
}

}  // namespace
}  // namespace quarn::qemu
