// Whole dry runs of the driver's host image: the phases, the accesses in
// each, the final state and the statuses, for the presets and the options.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "DryRun/Decode.h"
#include "DryRun/Options.h"
#include "DryRun/Render.h"
#include "DryRun/Run.h"
#include "JsonCheck.h"

namespace quarn::dryrun {
namespace {

// Turns option strings into a dry run, then checks the resulting report by looking up phases and
// comparing the wording of their trace lines, so rewording a line's meaning breaks tests even when
// the accesses stay the same. Tests get their report from DryRunOf, which is tied to the "default"
// image; the two that need another image variant call RunDryRun themselves. A phase is found by
// load number plus function or title, and the lookups return pointers and references into the
// report, which must therefore outlive them. Firmware state carries over between the loads of one
// run, so a second load finds the protocol the first one installed.
std::filesystem::path ImageOf(const std::string& variant) {
  return std::filesystem::path(QUARN_HOST_IMAGE_DIR) / ("QuarnRuxelInterface-" + variant + ".so");
}

// Goes through the real command-line parser, so the tests cover option parsing too. A usage error
// becomes an exception carrying the parser's message, which fails the test at once instead of
// running with options nobody asked for.
Report DryRunOf(const std::vector<std::string>& arguments) {
  const Command command = ParseCommandLine(arguments);
  if (const auto* error = std::get_if<UsageError>(&command)) {
    throw std::invalid_argument(error->message);
  }
  return RunDryRun(std::get<Options>(command), ImageOf("default"));
}

// Returns the first match in report order, or null. A function must match in full but a title only
// by its start, so "entry glue after DebugLevelConstructor" finds the title that goes on with
// "returned EFI_OUT_OF_RESOURCES".
const Phase* FindPhase(const Report& report, unsigned load, std::string_view titleOrFunction) {
  for (const Phase& phase : report.phases) {
    if (phase.load == load && (phase.function == titleOrFunction || phase.title.starts_with(titleOrFunction))) {
      return &phase;
    }
  }
  return nullptr;
}

// For tests that need the phase to exist: throwing names the missing phase and load, where a null
// pointer would crash the whole test program. Use FindPhase to check that a phase is absent.
const Phase& PhaseOf(const Report& report, unsigned load, std::string_view titleOrFunction) {
  const Phase* phase = FindPhase(report, load, titleOrFunction);
  if (phase == nullptr) {
    throw std::logic_error("no phase " + std::string(titleOrFunction) + " in load " + std::to_string(load));
  }
  return *phase;
}

std::vector<std::string> Meanings(const Phase& phase) {
  std::vector<std::string> meanings;
  for (const TraceLine& line : phase.lines) {
    meanings.push_back(line.meaning);
  }
  return meanings;
}

// Counts lines, not occurrences, and matches any part of the text. "CMOS 0x7" therefore counts
// reads such as "CMOS 0x7A -> ..." but not the index writes, which read "CMOS index <- 0x7...".
std::size_t CountMeaning(const Phase& phase, std::string_view part) {
  return static_cast<std::size_t>(std::ranges::count_if(
      phase.lines, [part](const TraceLine& line) { return line.meaning.find(part) != std::string::npos; }));
}

// Adds up the phases of all loads, so an access made once per load counts twice in a run with a
// second load.
std::size_t CountMeaning(const Report& report, std::string_view part) {
  std::size_t count = 0;
  for (const Phase& phase : report.phases) {
    count += CountMeaning(phase, part);
  }
  return count;
}

// Needs the whole line to be equal, unlike CountMeaning; a missing suffix such as "[injected
// fault]" makes it false.
bool HasMeaning(const Phase& phase, std::string_view meaning) {
  return std::ranges::count(Meanings(phase), std::string(meaning)) > 0;
}

// Condenses each phase to load, function and status, as in "1 DebugLevelConstructor EFI_SUCCESS".
// A phase without a function shows its title, and one without a status ends there. Comparing the
// full list also catches extra, missing or reordered phases.
std::vector<std::string> Titles(const Report& report) {
  std::vector<std::string> titles;
  for (const Phase& phase : report.phases) {
    titles.push_back(std::to_string(phase.load) + " " + (phase.function.empty() ? phase.title : phase.function) +
                     (phase.status ? " " + StatusName(*phase.status) : ""));
  }
  return titles;
}

std::string Text(const Transmission& transmission) {
  return {transmission.bytes.begin(), transmission.bytes.end()};
}

// The first item of that name wins. A missing name gives nullopt, which never equals an expected
// string, so a renamed item fails the comparison instead of passing as empty.
std::optional<std::string> ItemOf(const std::vector<Setting>& items, std::string_view name) {
  for (const Setting& item : items) {
    if (item.name == name) {
      return item.value;
    }
  }
  return std::nullopt;
}

std::optional<std::string> FirmwareItem(const Report& report, std::string_view name) {
  return ItemOf(report.firmware, name);
}

std::optional<std::string> SettingOf(const Report& report, std::string_view name) {
  return ItemOf(report.settings, name);
}

TEST(DryRun, BoardStartUpRunsTheConstructorsInTheGlueOrderThenTheEntry) {
  const Report report = DryRunOf({});
  EXPECT_EQ(Titles(report), (std::vector<std::string>{"1 DebugLevelConstructor EFI_SUCCESS",
                                                      "1 QuarnDebugLibConstructor EFI_SUCCESS",
                                                      "1 UefiBootServicesTableLibConstructor EFI_SUCCESS",
                                                      "1 QuarnRuxelInterfaceEntry EFI_SUCCESS"}));
  // Every trace entry appears once, numbered in order.
  std::size_t expected = 1;
  // The numbering runs on across phase borders; restarting it in each phase would fail here.
  for (const Phase& phase : report.phases) {
    for (const TraceLine& line : phase.lines) {
      EXPECT_EQ(line.number, expected++);
    }
  }
  // Must be an ASSERT, since the next lines index the first load.
  ASSERT_EQ(report.loads.size(), 1u);
  EXPECT_EQ(report.loads[0].status, EFI_SUCCESS);
  EXPECT_EQ(report.loads[0].imageHandle, "image handle");
}

TEST(DryRun, EachPhaseHoldsTheAccessesOfItsFunction) {
  const Report report = DryRunOf({});
  const Phase& level = PhaseOf(report, 1, "DebugLevelConstructor");
  ASSERT_FALSE(level.lines.empty());
  EXPECT_EQ(Meanings(level).front(),
            "InstallMultipleProtocolInterfaces(image handle, gEfiDebugMaskProtocolGuid = &mDebugMaskProtocol) -> "
            "EFI_SUCCESS");
  // One index write for each of the mask's four bytes. The level comes from CMOS here because
  // nothing else, such as a level HOB, supplies it.
  EXPECT_EQ(CountMeaning(level, "CMOS index <- 0x7"), 4u);
  EXPECT_EQ(CountMeaning(level, "UART"), 0u);

  const Phase& serial = PhaseOf(report, 1, "QuarnDebugLibConstructor");
  ASSERT_FALSE(serial.lines.empty());
  // The address is the enable bit 0x80000000, device 31 as 0xF800, function 1 as 0x100 and
  // register 0x10, which add up to 0x8000F910.
  EXPECT_EQ(Meanings(serial).front(), "PCI address <- 0x8000F910 (0:31.1 reg 0x10)");
  EXPECT_TRUE(HasMeaning(serial, "0:31.1 reg 0x10 -> 0xFD000000 (register window base)"));
  EXPECT_TRUE(HasMeaning(serial, "UART 0x3F8 LCR <- 0x80 (divisor latch access on)"));
  EXPECT_TRUE(HasMeaning(serial, "Super I/O LDN 3 0x30 <- 0x01 (activate)"));
  EXPECT_TRUE(HasMeaning(serial, "Super I/O LDN 2 0x30 <- 0x01 (activate)"));
  EXPECT_EQ(Meanings(serial).back(), "UART 0x2F8 MCR <- 0x00 (DTR, RTS, OUT1, OUT2 and loopback off)");
  EXPECT_EQ(CountMeaning(serial, "call"), 0u);

  // The constructor still gets a phase of its own, though it makes no access the model can see.
  EXPECT_TRUE(PhaseOf(report, 1, "UefiBootServicesTableLibConstructor").lines.empty());

  // The interface starts 0x10 bytes into the 56-byte block, which leaves 40 bytes for the public
  // record. The lookup comes first because the driver checks whether the protocol is already
  // installed.
  EXPECT_EQ(Meanings(PhaseOf(report, 1, "QuarnRuxelInterfaceEntry")),
            (std::vector<std::string>{
                "LocateProtocol(gQuarnRuxelInterfaceProtocolGuid) -> EFI_NOT_FOUND",
                "AllocatePool(EfiBootServicesData, 56) -> pool#1, EFI_SUCCESS",
                "InstallProtocolInterface(new handle#1, gQuarnRuxelInterfaceProtocolGuid = pool#1+0x10) -> "
                "EFI_SUCCESS"}));
}

TEST(DryRun, BoardFinalStateShowsTheProgrammedHardwareAndTheRecord) {
  const Report report = DryRunOf({});
  ASSERT_EQ(report.uarts.size(), 2u);
  for (const UartState& uart : report.uarts) {
    EXPECT_EQ(uart.divisor, 1);
    EXPECT_EQ(uart.lcr, 0x03);
    EXPECT_TRUE(uart.fifoEnabled);
    // Only the start of the summary is compared; the text after the FIFO state is free to change.
    EXPECT_EQ(uart.summary.find("115200 baud (divisor 1), 8N1 (LCR 0x03), FIFO on"), 0u) << uart.summary;
  }
  ASSERT_EQ(report.superIo.size(), 2u);
  // Entry 0 is logical device 2 and entry 1 is logical device 3, so the port at 0x2F8 comes before
  // the one at 0x3F8.
  EXPECT_EQ(report.superIo[0].summary, "active (0x30 = 0x01), I/O base 0x2F8, IRQ 3");
  EXPECT_EQ(report.superIo[1].summary, "active (0x30 = 0x01), I/O base 0x3F8, IRQ 4");
  std::vector<std::pair<std::string, std::uint32_t>> chipset;
  for (const RegisterState& reg : report.chipset) {
    chipset.emplace_back(reg.name, reg.value);
  }
  // The address latch keeps the last register selected, 0:31.0 reg 0x80. The decode mirror holds
  // the low half of that register's value: 0x340B1010 gives 0x1010.
  EXPECT_EQ(chipset, (std::vector<std::pair<std::string, std::uint32_t>>{
                         {"PCI address latch 0xCF8", 0x8000F880},
                         {"LPC bridge 0:31.0 reg 0x80", 0x340B1010},
                         {"register window 0:31.1 reg 0x10", 0xFD000000},
                         {"LPC decode mirror window +0xEF2770", 0x00001010},
                         {"LPC enable mirror window +0xEF2774", 0x0000000B}}));

  ASSERT_EQ(report.protocols.size(), 3u);
  EXPECT_EQ(report.protocols[1].guid, "gEfiDebugMaskProtocolGuid");
  EXPECT_EQ(report.protocols[1].fields,
            (std::vector<std::string>{"Revision 0x00010000, GetDebugMask = &GetDebugMask, SetDebugMask = &SetDebugMask"}));
  const ProtocolState& ruxel = report.protocols[2];
  EXPECT_EQ(ruxel.handle, "handle#1");
  EXPECT_EQ(ruxel.interface, "pool#1+0x10");
  // Stored low byte first, 0x304C5852 is 52 58 4C 30 in memory, which spells RXL0.
  EXPECT_EQ(ruxel.fields.front(), "private record: Signature 0x304C5852 'RXL0', Handle handle#1");
  // 40 bytes: the 56-byte pool block less the 0x10 bytes of private data in front of the
  // interface.
  EXPECT_EQ(ruxel.record, (std::vector<std::uint8_t>{0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x20, 0x00,
                                                     0x20, 0xFF, 0x4A, 0x0A, 0x07, 0x00, 0xA8, 0x0C, 0xA0, 0x0C,
                                                     0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00,
                                                     0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}));
  // The block has to stay allocated after a successful start, because the installed protocol
  // points into it.
  EXPECT_EQ(FirmwareItem(report, "pool blocks outstanding"), "1: pool#1 (56 bytes)");
  // Start-up programs the UARTs but sends nothing; text goes out only when an assertion fails.
  for (const Transmission& transmission : report.transmitted) {
    EXPECT_TRUE(transmission.bytes.empty()) << transmission.name;
  }
}

TEST(DryRun, Q35HasNoWindowAndNoSuperIoAndFindsBothUartsSetUp) {
  const Report report = DryRunOf({"--preset", "q35"});
  const Phase& serial = PhaseOf(report, 1, "QuarnDebugLibConstructor");
  EXPECT_TRUE(HasMeaning(serial, "0:31.1 reg 0x10 -> 0xFFFFFFFF [no function 0:31.1: all ones]"));
  // With all ones read back there is no window base, so the driver must skip both mirror writes.
  EXPECT_EQ(CountMeaning(serial, "window +"), 0u);
  // A bus that floats to 0xFF looks like a device with its activate bit set, so the driver goes by
  // that bit and does not program the missing chip.
  EXPECT_EQ(CountMeaning(serial, "Super I/O LDN 3 0x30 -> 0xFF (activate bit set, byte not 0x01) [nothing answers"), 1u);
  // OVMF left both UARTs at 8N1 and divisor 1: only the latch reads' LCR writes.
  EXPECT_EQ(CountMeaning(serial, "DLL <-"), 0u);
  // Two writes per UART: one opens the divisor latch for reading and one closes it again.
  EXPECT_EQ(CountMeaning(serial, "LCR <-"), 4u);
  EXPECT_TRUE(report.superIo.empty());
  EXPECT_EQ(report.loads[0].status, EFI_SUCCESS);
}

TEST(DryRun, BareReadsAllOnesEverywhereAndStillStarts) {
  const Report report = DryRunOf({"--preset", "bare"});
  std::size_t reads = 0;
  for (const Phase& phase : report.phases) {
    for (const TraceLine& line : phase.lines) {
      if (line.access.kind == model::AccessKind::IoRead) {
        ++reads;
        // The marker comes last in the text, so any read that some modelled device answers fails
        // here.
        EXPECT_TRUE(line.meaning.ends_with("[nothing answers: all ones]")) << line.meaning;
      }
    }
  }
  // Keeps the loop above from passing on a trace that holds no reads at all.
  EXPECT_GT(reads, 0u);
  EXPECT_TRUE(report.uarts.empty());
  EXPECT_TRUE(report.chipset.empty());
  EXPECT_EQ(SettingOf(report, "HOB list"), "none (no configuration table)");
  EXPECT_EQ(report.loads[0].status, EFI_SUCCESS);
  // CMOS reads all ones, so the level is all ones.
  EXPECT_EQ(report.loads[0].debugMask, 0xFFFFFFFFu);
}

TEST(DryRun, SecondLoadAssertsTheProtocolIsThereBreaksAndInstallsASecondInstance) {
  const Report report = DryRunOf({"--second-load"});
  const Phase& entry = PhaseOf(report, 2, "QuarnRuxelInterfaceEntry");
  ASSERT_FALSE(entry.lines.empty());
  EXPECT_EQ(Meanings(entry).front(),
            "LocateProtocol(gQuarnRuxelInterfaceProtocolGuid) -> pool#1+0x10 on handle#1, EFI_SUCCESS");
  // The assertion's breakpoint is searched for by access kind, since the number of UART accesses
  // before it is of no interest here.
  const auto breakpoint = std::ranges::find_if(
      entry.lines, [](const TraceLine& line) { return line.access.kind == model::AccessKind::Breakpoint; });
  ASSERT_NE(breakpoint, entry.lines.end());
  // Guards the dereference below, as the breakpoint could be the last line of the phase.
  ASSERT_NE(std::next(breakpoint), entry.lines.end());
  // The allocation comes straight after the breakpoint: once resumed, the driver carries on as if
  // the assertion had not failed.
  EXPECT_EQ(std::next(breakpoint)->meaning, "AllocatePool(EfiBootServicesData, 56) -> pool#2, EFI_SUCCESS");
  EXPECT_EQ(Meanings(entry).back(),
            "InstallProtocolInterface(new handle#2, gQuarnRuxelInterfaceProtocolGuid = pool#2+0x10) -> EFI_SUCCESS");
  // The UARTs carry the same message. Only its start and end are compared, which leaves the source
  // position in between free to change.
  for (const Transmission& transmission : report.transmitted) {
    const std::string text = Text(transmission);
    EXPECT_TRUE(text.starts_with("ASSERT [QuarnRuxelInterface] ")) << text;
    EXPECT_TRUE(text.ends_with("&gQuarnRuxelInterfaceProtocolGuid already installed in database\r\n")) << text;
  }
  ASSERT_EQ(report.loads.size(), 2u);
  EXPECT_EQ(report.loads[1].imageHandle, "image handle 2");
  EXPECT_EQ(report.loads[1].status, EFI_SUCCESS);
  std::vector<std::string> ruxel;
  for (const ProtocolState& protocol : report.protocols) {
    if (protocol.guid == "gQuarnRuxelInterfaceProtocolGuid") {
      ruxel.push_back(protocol.handle + " " + protocol.interface);
    }
    // Each load has its own copy of the image's data, so the second mask protocol is labelled with
    // its load.
    if (protocol.handle == "image handle 2" && protocol.guid == "gEfiDebugMaskProtocolGuid") {
      EXPECT_EQ(protocol.interface, "&mDebugMaskProtocol [load 2]");
    }
  }
  // The second install adds a handle and leaves the first instance in place.
  EXPECT_EQ(ruxel, (std::vector<std::string>{"handle#1 pool#1+0x10", "handle#2 pool#2+0x10"}));
  EXPECT_EQ(FirmwareItem(report, "breakpoints taken"), "1");
}

TEST(DryRun, InjectedFaultsShowInTheirPhaseAndTheStatuses) {
  // The titles must match the full phase list, while the phase field goes to PhaseOf and may be
  // just the start of a title.
  struct Case {
    std::vector<std::string> arguments;
    std::vector<std::string> titles;
    std::string phase;    // the phase that shows the fault
    std::string meaning;  // a line it must hold
  };
  // A failing entry is followed by the destructor of the debug level. A failing constructor or
  // destructor instead makes the entry glue break, and after a failed constructor the start-up
  // still goes on and succeeds. With "install" the driver frees its block before returning the
  // error, and if that free fails too, it breaks.
  const std::vector<Case> cases = {
      {{"--fault", "allocate"},
       {"1 DebugLevelConstructor EFI_SUCCESS", "1 QuarnDebugLibConstructor EFI_SUCCESS",
        "1 UefiBootServicesTableLibConstructor EFI_SUCCESS", "1 QuarnRuxelInterfaceEntry EFI_OUT_OF_RESOURCES",
        "1 DebugLevelDestructor EFI_SUCCESS"},
       "QuarnRuxelInterfaceEntry",
       "AllocatePool(EfiBootServicesData, 56) -> EFI_OUT_OF_RESOURCES [injected fault]"},
      {{"--fault", "install"},
       {"1 DebugLevelConstructor EFI_SUCCESS", "1 QuarnDebugLibConstructor EFI_SUCCESS",
        "1 UefiBootServicesTableLibConstructor EFI_SUCCESS", "1 QuarnRuxelInterfaceEntry EFI_DEVICE_ERROR",
        "1 DebugLevelDestructor EFI_SUCCESS"},
       "QuarnRuxelInterfaceEntry", "FreePool(pool#1) -> EFI_SUCCESS"},
      {{"--fault", "install", "--fault", "free"},
       {"1 DebugLevelConstructor EFI_SUCCESS", "1 QuarnDebugLibConstructor EFI_SUCCESS",
        "1 UefiBootServicesTableLibConstructor EFI_SUCCESS", "1 QuarnRuxelInterfaceEntry EFI_DEVICE_ERROR",
        "1 DebugLevelDestructor EFI_SUCCESS"},
       "QuarnRuxelInterfaceEntry", "breakpoint (the model's debugger resumes at once)"},
      {{"--fault", "install-mask"},
       {"1 DebugLevelConstructor EFI_OUT_OF_RESOURCES",
        "1 entry glue after DebugLevelConstructor returned EFI_OUT_OF_RESOURCES",
        "1 QuarnDebugLibConstructor EFI_SUCCESS", "1 UefiBootServicesTableLibConstructor EFI_SUCCESS",
        "1 QuarnRuxelInterfaceEntry EFI_SUCCESS"},
       "entry glue after DebugLevelConstructor", "breakpoint (the model's debugger resumes at once)"},
      {{"--fault", "allocate", "--fault", "uninstall"},
       {"1 DebugLevelConstructor EFI_SUCCESS", "1 QuarnDebugLibConstructor EFI_SUCCESS",
        "1 UefiBootServicesTableLibConstructor EFI_SUCCESS", "1 QuarnRuxelInterfaceEntry EFI_OUT_OF_RESOURCES",
        "1 DebugLevelDestructor EFI_NOT_FOUND", "1 entry glue after DebugLevelDestructor returned EFI_NOT_FOUND"},
       "entry glue after DebugLevelDestructor", "breakpoint (the model's debugger resumes at once)"},
  };
  for (const Case& c : cases) {
    // Index 1 is the name of the first fault, so each case needs at least two arguments.
    SCOPED_TRACE(c.arguments[1]);
    const Report report = DryRunOf(c.arguments);
    EXPECT_EQ(Titles(report), c.titles);
    EXPECT_TRUE(HasMeaning(PhaseOf(report, 1, c.phase), c.meaning));
  }
}

// The driver installs its protocol once per load, so the second call to that service belongs to
// load 2. Load 1 stays up, which is why it must have no destructor phase.
TEST(DryRun, FaultOnALaterCallHitsTheSecondLoad) {
  const Report report = DryRunOf({"--second-load", "--fault", "install@2"});
  ASSERT_EQ(report.loads.size(), 2u);
  EXPECT_EQ(report.loads[0].status, EFI_SUCCESS);
  EXPECT_EQ(report.loads[1].status, EFI_DEVICE_ERROR);
  EXPECT_EQ(PhaseOf(report, 2, "DebugLevelDestructor").status, EFI_SUCCESS);
  EXPECT_EQ(FindPhase(report, 1, "DebugLevelDestructor"), nullptr);
}

// Application and callback level let the constructor read CMOS; notify and high do not, and the
// mask then stays 0 and unsettled. CMOS 0x7A is the mask's low byte and 0x7D its high byte, so
// 0x40 and 0x80 give 0x80000040.
TEST(DryRun, StartUpTplDecidesWhetherTheLevelIsReadFromCmos) {
  struct Case {
    std::string tpl;
    std::size_t cmosReads;
    bool settled;
  };
  for (const Case& c : {Case{"application", 4, true}, Case{"callback", 4, true}, Case{"notify", 0, false},
                        Case{"high", 0, false}}) {
    SCOPED_TRACE(c.tpl);
    const Report report = DryRunOf({"--tpl", c.tpl, "--cmos", "0x7A=0x40", "--cmos", "0x7D=0x80"});
    EXPECT_EQ(CountMeaning(PhaseOf(report, 1, "DebugLevelConstructor"), "CMOS 0x7"), c.cmosReads);
    EXPECT_EQ(report.loads[0].maskSettled, c.settled);
    EXPECT_EQ(report.loads[0].debugMask, c.settled ? 0x80000040u : 0u);
  }
}

// CMOS 0x7A is set to 0x11, a value the HOB's mask does not contain, so a mask taken from CMOS by
// mistake would show. The count covers the whole report, not just the constructor.
TEST(DryRun, LevelHobSettlesTheMaskWithoutCmos) {
  const Report report = DryRunOf({"--level-hob", "0x80000046", "--cmos", "0x7A=0x11"});
  EXPECT_EQ(CountMeaning(report, "CMOS 0x7"), 0u);
  EXPECT_EQ(report.loads[0].debugMask, 0x80000046u);
  EXPECT_TRUE(report.loads[0].maskSettled);
  EXPECT_EQ(SettingOf(report, "HOB list"), "published, with a level HOB of mask 0x80000046, 8 data bytes");
}

// A level HOB with fewer data bytes than the mask's four is padded to 8 bytes
// as EDK II's HobLib pads it: 1 to 4 bytes still give a 32-byte HOB whose
// mask ends in padding; none gives a 24-byte HOB, passed over for CMOS.
TEST(DryRun, LevelHobDataSizeDecidesBetweenHobAndCmos) {
  struct Case {
    std::string bytes;
    std::size_t cmosReads;
    std::uint32_t mask;
  };
  // HOB and CMOS differ in the low byte, 0x46 against 0x40, so the mask tells which one was used.
  // With one data byte only 0x46 is kept and the padding supplies zeros, giving 0x00000046; with
  // none, all four CMOS bytes are read.
  for (const Case& c : {Case{"8", 0, 0x80000046}, Case{"4", 0, 0x80000046}, Case{"1", 0, 0x00000046},
                        Case{"0", 4, 0x80000040}}) {
    SCOPED_TRACE(c.bytes);
    const Report report = DryRunOf({"--level-hob", "0x80000046", "--level-hob-data", c.bytes, "--cmos", "0x7A=0x40",
                                    "--cmos", "0x7D=0x80"});
    EXPECT_EQ(CountMeaning(PhaseOf(report, 1, "DebugLevelConstructor"), "CMOS 0x7"), c.cmosReads);
    EXPECT_EQ(report.loads[0].debugMask, c.mask);
    EXPECT_EQ(SettingOf(report, "HOB list"), "published, with a level HOB of mask 0x80000046, " + c.bytes +
                                                 " data bytes");
  }
}

// What OVMF's DXE dispatcher finds before any console driver: both UARTs at
// QEMU's reset values, so both are programmed.
TEST(DryRun, UartsAtResetAreProgrammedOnBothPorts) {
  const Report report = DryRunOf({"--preset", "q35", "--uarts-at-reset"});
  const Phase& serial = PhaseOf(report, 1, "QuarnDebugLibConstructor");
  // Divisor 12 is 115200 / 12 = 9600 baud, which differs from the wanted divisor 1 and so makes
  // the driver reprogram the port.
  EXPECT_TRUE(HasMeaning(serial, "UART 0x3F8 DLL -> 0x0C (divisor low byte: 9600 baud (divisor 12))"));
  EXPECT_TRUE(HasMeaning(serial, "UART 0x3F8 DLL <- 0x01 (divisor low byte: 115200 baud (divisor 1))"));
  EXPECT_TRUE(HasMeaning(serial, "UART 0x2F8 DLL <- 0x01 (divisor low byte: 115200 baud (divisor 1))"));
  EXPECT_EQ(SettingOf(report, "UARTs at start"), "as at QEMU's reset: LCR 0x00, divisor 12, FIFO off");
}

// QEMU's pc machine: the driver's accesses are q35's one for one, since it
// only writes 0:31.0; that write is dropped, and no LPC bridge state is left.
TEST(DryRun, PcMakesQ35sAccessesWithTheLpcWriteDropped) {
  const Report q35 = DryRunOf({"--preset", "q35", "--second-load"});
  const Report pc = DryRunOf({"--preset", "pc", "--second-load"});
  std::vector<model::Access> q35Accesses;
  std::vector<model::Access> pcAccesses;
  // Collects both runs with one loop; the pairs hold pointers so that the vectors outside are
  // filled rather than copies.
  for (const auto& [report, accesses] : {std::pair{&q35, &q35Accesses}, std::pair{&pc, &pcAccesses}}) {
    for (const Phase& phase : report->phases) {
      for (const TraceLine& line : phase.lines) {
        // Boot service calls are left out, so the comparison covers hardware accesses and
        // breakpoints only.
        if (line.access.kind != model::AccessKind::BootService) {
          accesses->push_back(line.access);
        }
      }
    }
  }
  EXPECT_EQ(pcAccesses, q35Accesses);
  // Once per load, as the second load programs the bridge again.
  EXPECT_EQ(CountMeaning(pc, "0:31.0 reg 0x80 <- 0x340B1010 [no function 0:31.0: dropped]"), 2u);
  EXPECT_EQ(CountMeaning(q35, "[no function 0:31.0"), 0u);
  EXPECT_EQ(pc.loads[1].status, EFI_SUCCESS);
}

TEST(DryRun, NoHobListLeavesTheLevelToCmos) {
  const Report report = DryRunOf({"--no-hob-list", "--cmos", "0x7D=0x80"});
  EXPECT_EQ(SettingOf(report, "HOB list"), "none (no configuration table)");
  EXPECT_EQ(CountMeaning(PhaseOf(report, 1, "DebugLevelConstructor"), "CMOS 0x7"), 4u);
  // Only the high byte is set, so 0x80 in CMOS 0x7D becomes 0x80000000.
  EXPECT_EQ(report.loads[0].debugMask, 0x80000000u);
}

// Selector 0x04 stands for 19200 baud, and 115200 / 19200 gives the divisor 6 expected on both
// ports.
TEST(DryRun, BaudSelectorProgramsTheDivisorOnBothUarts) {
  const Report report = DryRunOf({"--cmos", "0x6F=0x04"});
  const Phase& serial = PhaseOf(report, 1, "QuarnDebugLibConstructor");
  EXPECT_TRUE(HasMeaning(serial, "CMOS 0x6F -> 0x04 (baud selector: 19200 baud (divisor 6))"));
  EXPECT_TRUE(HasMeaning(serial, "UART 0x3F8 DLL <- 0x06 (divisor low byte: 19200 baud (divisor 6))"));
  EXPECT_TRUE(HasMeaning(serial, "UART 0x2F8 DLL <- 0x06 (divisor low byte: 19200 baud (divisor 6))"));
  for (const UartState& uart : report.uarts) {
    EXPECT_EQ(uart.divisor, 6);
  }
}

// Needs the second load because only its failed assertion sends text. The FIFO reset goes to 0x3F8
// once and never to 0x2F8.
TEST(DryRun, StrictFifoSwitchResetsTheFifoBeforeTheAssertionText) {
  const Report report = DryRunOf({"--host-bridge-fc", "4", "--second-load"});
  const Phase& entry = PhaseOf(report, 2, "QuarnRuxelInterfaceEntry");
  EXPECT_TRUE(HasMeaning(entry, "0:0.0 reg 0xFC -> 0x04 (host bridge strict-FIFO switch on)"));
  EXPECT_EQ(CountMeaning(entry, "UART 0x3F8 FCR <- 0x07 (FIFO on, 16 bytes, receive and transmit FIFOs reset)"), 1u);
  EXPECT_EQ(CountMeaning(entry, "UART 0x2F8 FCR"), 0u);
}

// An active logical device 3 makes the driver skip the setup of both devices: device 3 keeps its
// I/O base, and device 2 is never activated, so entry 0 still reads as inactive.
TEST(DryRun, ActiveSuperIoDeviceIsLeftAlone) {
  const Report report = DryRunOf({"--sio-activate", "3=0x01"});
  const Phase& serial = PhaseOf(report, 1, "QuarnDebugLibConstructor");
  EXPECT_TRUE(HasMeaning(serial, "Super I/O LDN 3 0x30 -> 0x01 (active)"));
  EXPECT_EQ(CountMeaning(serial, "Super I/O LDN 3 0x60 <-"), 0u);
  EXPECT_EQ(CountMeaning(serial, "Super I/O LDN 2 0x30 <-"), 0u);
  EXPECT_EQ(report.superIo[0].summary, "not active (0x30 = 0x00), I/O base 0x0, IRQ 0");
}

// 0xFE00000C loses its low byte and becomes 0xFE000000; adding the mirror offset 0xEF2770 gives
// 0xFEEF2770, with the enable mirror 4 bytes above.
TEST(DryRun, WindowRegisterMovesTheMirrorsAndItsLowByteIsDropped) {
  const Report report = DryRunOf({"--window", "0xFE00000C"});
  const Phase& serial = PhaseOf(report, 1, "QuarnDebugLibConstructor");
  EXPECT_TRUE(HasMeaning(serial, "0:31.1 reg 0x10 -> 0xFE00000C (register window base 0xFE000000, low byte 0x0C dropped)"));
  std::vector<std::uint64_t> addresses;
  for (const TraceLine& line : serial.lines) {
    if (line.access.kind == model::AccessKind::MmioWrite) {
      addresses.push_back(line.access.address);
    }
  }
  EXPECT_EQ(addresses, (std::vector<std::uint64_t>{0xFEEF2770, 0xFEEF2774}));
  // Index 3 is the decode mirror, after the address latch, the bridge register and the window
  // register.
  EXPECT_EQ(report.chipset[3].address, 0xFEEF2770u);
  EXPECT_EQ(report.chipset[3].value, 0x1010u);
}

TEST(DryRun, JsonOfARunIsWellFormedAndCarriesEveryTraceLine) {
  const Report report = DryRunOf({"--second-load", "--fault", "install@2"});
  const std::string json = RenderJson(report);
  EXPECT_EQ(test::JsonError(json), "");
  std::size_t lines = 0;
  for (const Phase& phase : report.phases) {
    lines += phase.lines.size();
  }
  std::size_t entries = 0;
  // Every trace line is written as an object that opens with its number, so counting that opening
  // counts the lines. Searching on from at + 1 keeps the same match from being found again.
  for (std::size_t at = json.find("{\"n\": "); at != std::string::npos; at = json.find("{\"n\": ", at + 1)) {
    ++entries;
  }
  EXPECT_EQ(entries, lines);
}

// An image whose dead loop only a debugger ends: the dry run plays that
// debugger.
TEST(DryRun, DeadLoopIsReleasedAsADebuggerWould) {
  // Built by hand because DryRunOf always runs the default image. The second load is needed to
  // make the assertion fail and enter the loop.
  Options options;
  options.secondLoad = true;
  const Report report = RunDryRun(options, ImageOf("props-2F"));
  const Phase& entry = PhaseOf(report, 2, "QuarnRuxelInterfaceEntry");
  // One signal on entering the loop and one on leaving it; each count of 1 shows that the loop was
  // released the first time round.
  EXPECT_EQ(CountMeaning(entry, "dead-loop signal 'Loop'"), 1u);
  EXPECT_EQ(CountMeaning(entry, "dead-loop signal 'LEnd'"), 1u);
  EXPECT_EQ(FirmwareItem(report, "dead loops the dry run released"), "1");
  EXPECT_EQ(report.loads[1].status, EFI_SUCCESS);
}

// When a library binds its calls to its own functions at link time, the dry run cannot step in
// between and sees no phase marks. It must then throw rather than report a run without phases.
TEST(DryRun, ImageThatBindsItsCallsInsideIsRefused) {
  try {
    RunDryRun(Options{}, ImageOf("dryrun-bsymbolic"));
    // Reached only if no exception was thrown. FAIL records the failure and returns from the test,
    // so the handler below does not swallow it.
    FAIL() << "the dry run accepted an image whose phases it cannot mark";
  } catch (const std::runtime_error& error) {
    // The empty brackets are part of the check: they say that no mark at all was seen, not just
    // some of them.
    EXPECT_NE(std::string(error.what()).find("the start-up cannot be split into phases: the marks seen were []"),
              std::string::npos)
        << error.what();
  }
}

}  // namespace
}  // namespace quarn::dryrun
