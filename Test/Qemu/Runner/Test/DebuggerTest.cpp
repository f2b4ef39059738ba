// The dead loop's release: the index's offset from the link map, the load
// address from the report, the gdb command line and what gdb printed, and
// the check of the loop's signals on port 0xE8.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Debugger.hpp"
#include "Parity.hpp"
#include "PortSink.h"

namespace quarn::qemu {
namespace {

// The parts of an lld-link /map file the offset comes from.
const std::string kLinkMap =
    " QuarnRuxelInterface-props-2F\n"
    "\n"
    " Timestamp is 00000000 (Thu Jan  1 00:00:00 1970)\n"
    "\n"
    " Preferred load address is 0000000140000000\n"
    "\n"
    "  Address         Publics by Value              Rva+Base               Lib:Object\n"
    "\n"
    " 0001:00000000       _ModuleEntryPoint          0000000140001000     Entry.obj\n"
    " 0003:00000090       mCpuDeadLoopIndexCopy      0000000140004090     Other.obj\n"
    " 0003:00000098       mCpuDeadLoopIndex          0000000140004098     Library_DebugSupportLib_DebugSupportLib_c.obj\n";

TEST(LinkMap, GivesTheSymbolsOffsetFromTheImageBase) {
  EXPECT_EQ(symbolOffset(kLinkMap, kDeadLoopIndexSymbol), 0x4098u);
  EXPECT_EQ(symbolOffset(kLinkMap, "_ModuleEntryPoint"), 0x1000u);
  EXPECT_FALSE(symbolOffset(kLinkMap, "mCpuDeadLoop"));

  std::string noBase = kLinkMap;
  noBase.erase(noBase.find(" Preferred"), noBase.find("\n", noBase.find(" Preferred")) - noBase.find(" Preferred"));
  EXPECT_FALSE(symbolOffset(noBase, kDeadLoopIndexSymbol));
}

// The parts of GNU ld's -Map output of an EDK II GCC5 build that matter:
// the same static symbol among the discarded sections (no address), as an
// empty section the LTO plugin left, then as its input section, long names
// on a line of their own; a global symbol on its own line.
const std::string kGnuLdMap =
    "Discarded input sections\n"
    "\n"
    " .bss.mCpuDeadLoopIndex\n"
    "                0x0000000000000000        0x8 DebugSupportLib.obj\n"
    "\n"
    "Memory Configuration\n"
    "\n"
    "Linker script and memory map\n"
    "\n"
    "LOAD /tmp/ccipsj5z.ltrans0.ltrans.o\n"
    "                0x0000000000000000                . = 0x0\n"
    ".text           0x0000000000000240     0x2220\n"
    " *(.text .text.* .stub .gnu.linkonce.t.*)\n"
    " .text._ModuleEntryPoint\n"
    "                0x0000000000001440      0x1b0 /tmp/ccipsj5z.ltrans0.ltrans.o\n"
    "                0x0000000000001442                _ModuleEntryPoint\n"
    ".data           0x0000000000002480       0x90\n"
    " .bss.mCpuDeadLoopIndex\n"
    "                0x00000000000024e0        0x0 DebugSupportLib.obj (symbol from plugin)\n"
    " .bss.gBS       0x00000000000024e8        0x8 /tmp/ccipsj5z.ltrans0.ltrans.o\n"
    " .bss.mCpuDeadLoopIndexCopy\n"
    "                0x00000000000024f0        0x8 /tmp/ccipsj5z.ltrans0.ltrans.o\n"
    " .bss.mCpuDeadLoopIndex\n"
    "                0x00000000000024f8        0x8 /tmp/ccipsj5z.ltrans0.ltrans.o\n";

TEST(LinkMap, ReadsGnuLdMapsOfEdk2Builds) {
  EXPECT_EQ(symbolOffset(kGnuLdMap, kDeadLoopIndexSymbol), 0x24F8u);
  EXPECT_EQ(symbolOffset(kGnuLdMap, "gBS"), 0x24E8u);
  EXPECT_EQ(symbolOffset(kGnuLdMap, "_ModuleEntryPoint"), 0x1442u);
  EXPECT_FALSE(symbolOffset(kGnuLdMap, "mCpuDeadLoop"));

  // Without the memory map only discarded sections are left.
  EXPECT_FALSE(symbolOffset(kGnuLdMap.substr(0, kGnuLdMap.find("Memory Configuration")), kDeadLoopIndexSymbol));
}

// The parts of lld-link's /lldmap output of an EDK II CLANGPDB build that
// matter: the output section, input sections whose name ends in the
// symbol's (a function's and a datum's), the symbol rows beneath them, and
// a longer name that starts with the symbol's.
const std::string kLldMap =
    "Address  Size     Align Out     In      Symbol\n"
    "00001000 000016f1  4096 .text\n"
    "00001000 00000011    16         /w/Build/X64/SetMem.obj:(.text)\n"
    "00001000 00000000     0                 InternalMemSetMem\n"
    "00001f67 0000003b     1         /w/Build/X64/DebugSupportLib.obj:(.text$DebugSupportDeadLoop)\n"
    "00001f67 00000000     0                 DebugSupportDeadLoop\n"
    "00004000 00000078  4096 .data\n"
    "00004068 00000008     8         /w/Build/X64/Other.obj:(.bss$mCpuDeadLoopIndexCopy)\n"
    "00004068 00000000     0                 mCpuDeadLoopIndexCopy\n"
    "00004070 00000008     8         /w/Build/X64/DebugSupportLib.obj:(.bss$mCpuDeadLoopIndex)\n"
    "00004070 00000000     0                 mCpuDeadLoopIndex\n";

TEST(LinkMap, ReadsLldMapsOfEdk2ClangPdbBuilds) {
  EXPECT_EQ(symbolOffset(kLldMap, kDeadLoopIndexSymbol), 0x4070u);
  EXPECT_EQ(symbolOffset(kLldMap, "DebugSupportDeadLoop"), 0x1F67u);
  EXPECT_EQ(symbolOffset(kLldMap, "InternalMemSetMem"), 0x1000u);
  EXPECT_FALSE(symbolOffset(kLldMap, "mCpuDeadLoop"));
  EXPECT_FALSE(symbolOffset(kLldMap, ".text"));

  // Without the column header the rows are not read as a map at all.
  EXPECT_FALSE(symbolOffset(kLldMap.substr(kLldMap.find('\n') + 1), kDeadLoopIndexSymbol));
}

TEST(Report, GivesTheSecondImageBaseOnceItsLineIsWhole) {
  const std::string line = "QRX info dead-loop second image base: 0x000000000DE73000\n";
  EXPECT_EQ(secondImageBase("QRX begin 1\nQRX case dead-loop\n" + line), 0xDE73000u);
  EXPECT_FALSE(secondImageBase("QRX case dead-loop\n" + line.substr(0, line.size() - 3)));
  EXPECT_FALSE(secondImageBase("QRX info load second image base: 0x000000000DE73000\n"));
  EXPECT_FALSE(secondImageBase("QRX case dead-loop\n"));
}

TEST(Gdb, WritesOneToTheIndexAndDetaches) {
  const auto arguments = gdbArguments("/usr/bin/gdb", "/w/gdb.socket", 0xDE77098);
  const auto has = [&](const std::string& argument) { return std::ranges::find(arguments, argument) != arguments.end(); };
  EXPECT_EQ(arguments.front(), "/usr/bin/gdb");
  EXPECT_TRUE(has("-nx") && has("-batch"));
  EXPECT_TRUE(has("target remote /w/gdb.socket"));
  EXPECT_TRUE(has("set var *(unsigned long long *)0xde77098 = 1"));
  EXPECT_EQ(arguments.back(), "detach");

  DeadLoopRelease release;
  readGdbOutput("warning: No executable has been specified\n0x000000000de76f0d in ?? ()\n"
                "index before: 0\nindex after: 1\n[Inferior 1 (process 1) detached]\n",
                release);
  EXPECT_EQ(release.before, 0u);
  EXPECT_EQ(release.after, 1u);

  EXPECT_FALSE(release.stubGoneInDetach);

  DeadLoopRelease failed;
  readGdbOutput("/w/gdb.socket: No such file or directory.\n", failed);
  EXPECT_FALSE(failed.before);
  EXPECT_FALSE(failed.after);
  EXPECT_FALSE(failed.stubGoneInDetach);

  // QEMU answered the detach, ran on and powered off before gdb's
  // acknowledgement; a stub gone before the read-back is no detach.
  const std::string gone = "Remote communication error.  Target disconnected.: Broken pipe.\n";
  DeadLoopRelease ranOn;
  readGdbOutput("0x000000000de753be in ?? ()\nindex before: 0\nindex after: 1\n" + gone, ranOn);
  EXPECT_TRUE(ranOn.stubGoneInDetach);
  DeadLoopRelease early;
  readGdbOutput("0x000000000de753be in ?? ()\nindex before: 0\n" + gone, early);
  EXPECT_FALSE(early.stubGoneInDetach);
}

TEST(DeadLoopSignals, OneLoopSignalFollowedDirectlyByTheRelease) {
  const auto loop = model::PortWrite(model::PortSink::kDefaultPort, 4, model::PortSink::kLoopEntered);
  const auto end = model::PortWrite(model::PortSink::kDefaultPort, 4, model::PortSink::kLoopReleased);
  const auto other = model::PortWrite(0x3F8, 1, 0x41);
  struct Row {
    std::vector<model::Access> accesses;
    bool passes;
  };
  const Row rows[] = {
      {{other, loop, end, other}, true},
      {{other, loop, other, end}, false},
      {{loop, end, loop, end}, false},
      {{loop}, false},
      {{other, end}, false},
      {{model::PortWrite(model::PortSink::kDefaultPort, 1, 0x70), end}, false},
  };
  const TraceWindow window{.caseName = "dead-loop", .number = 2, .closed = true, .accesses = {}};
  for (const auto& row : rows) {
    const DriverAccesses qemu{.accesses = row.accesses, .firmwareRemoved = 0, .cutAt = std::nullopt};
    const auto check = deadLoopSignals(window, qemu);
    EXPECT_EQ(check.passed, row.passes) << check.text;
  }
}

}  // namespace
}  // namespace quarn::qemu
