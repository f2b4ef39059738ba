/*
 * Turns what a finished boot left behind (the application's report, the two serial logs, how QEMU
 * ended, gdb's result) into lists of worded checks that passed or failed. judgeBoot parses the
 * report, judges the boot as a whole, then pairs each requested case with the report's case at the
 * same position and judges it, adding serial-log checks for the cases that need them. A failed
 * check is recorded and judging goes on, so one boot can show several failures; the passed()
 * methods work only from those lists. The case table decides which end of the boot counts as
 * right. addStrictNxChecks comes after judgeBoot, because it reads the infos and extends the
 * checks of an outcome already filled.
 */
#include "Judge.hpp"

#include <algorithm>
#include <array>
#include <regex>
#include <sstream>
#include <utility>

#include "SerialLog.hpp"

extern "C" {
#include <QuarnQemuReport.h>
}

namespace quarn::qemu {
namespace {

// The initialisers are positional, so their order must match CaseInfo's fields. Function is
// dropped here, and each flag is compared with 0 to give a bool.
#define QRX_CASE_INFO(Name, Function, Halts, ReadsFv, Debugger) CaseInfo{Name, (Halts) != 0, (ReadsFv) != 0, (Debugger) != 0},
// The array's size is deduced from the list, so a case added to QRX_CASE_LIST appears here with no
// second edit.
constexpr std::array kCases = {QRX_CASE_LIST(QRX_CASE_INFO)};
#undef QRX_CASE_INFO

// Compared for equality with the whole parsed description, so a longer or shorter message fails
// the check.
constexpr std::string_view kAlreadyInstalled =
    "&gQuarnRuxelInterfaceProtocolGuid already installed in database";

// The pointer leads into the constant table and stays valid for the whole run; nullptr means the
// name is unknown, which callers must test.
const CaseInfo* findCase(std::string_view name) {
  const auto found = std::ranges::find(kCases, name, &CaseInfo::name);
  return found == kCases.end() ? nullptr : &*found;
}

// An unknown name counts as not halting.
bool haltsFirmware(std::string_view name) {
  const auto* info = findCase(name);
  return info != nullptr && info->haltsFirmware;
}

// Holds views only, so the text behind them must outlive it.
struct SerialPort {
  std::string_view name;
  std::string_view log;
};

// The order is relied on: index 0 of anything built from this array is COM1, index 1 is COM2.
std::array<SerialPort, 2> serialPorts(const BootResult& boot) {
  return {SerialPort{"COM1", boot.com1}, SerialPort{"COM2", boot.com2}};
}

// Passing checks are recorded too, so the text has to read properly for both results.
void check(std::vector<Check>& checks, bool passed, std::string text) {
  checks.push_back(Check{.passed = passed, .text = std::move(text)});
}

// Firmware text from before the application, then both console markers,
// each a whole line, on both ports.
void addAliveChecks(const BootResult& boot, CaseOutcome& outcome) {
  // The line end is part of the searched text, so a marker cut off before its end does not count.
  // Both strings need names here because the array below keeps views of them.
  const std::string before = std::string(QRX_ALIVE_MARKER_BEFORE) + std::string(kLineEnd);
  const std::string after = std::string(QRX_ALIVE_MARKER_AFTER) + std::string(kLineEnd);
  const std::array<std::pair<std::string_view, std::string_view>, 3> expected = {{
      {kBootOptionStart, "the boot manager's 'starting Boot' line"},
      {before, "then the console marker from before the driver started"},
      {after, "then the console marker from after the driver started"},
  }};
  for (const auto& port : serialPorts(boot)) {
    // Each search starts where the previous match ended, which is what enforces the order of the
    // three texts.
    std::size_t from = 0;
    for (const auto& [text, what] : expected) {
      const auto at = (from == std::string_view::npos) ? from : port.log.find(text, from);
      check(outcome.checks, at != std::string_view::npos,
            std::string(port.name) + " carries " + std::string(what));
      // A missing text leaves npos, and every later text on that port then fails as well: without
      // the first marker, the second fails even if the log holds it.
      from = (at == std::string_view::npos) ? at : at + text.size();
    }
  }
}

}  // namespace

namespace {

// Whether the report names the expected site, or a relative file when no
// site is given; and how the check reads.
bool atSite(const AssertionReport& report, const std::optional<AssertionSite>& site) {
  if (!site) {
    return !report.file.empty() && !report.file.starts_with('/') && report.line > 0;
  }
  return report.file == site->file && report.line == site->line;
}

std::string siteText(const std::optional<AssertionSite>& site) {
  return site ? site->file + "(" + std::to_string(site->line) + ")" : std::string("<relative file>(<line>)");
}

// Exactly one already-installed assertion report on each UART, the same
// bytes on both; the reports found.
std::array<std::vector<LogLine>, 2> addAssertionChecks(const BootResult& boot, CaseOutcome& outcome,
                                                       const std::optional<AssertionSite>& site) {
  std::array<std::vector<LogLine>, 2> reports;
  const auto ports = serialPorts(boot);
  for (std::size_t index = 0; index < ports.size(); ++index) {
    const auto& port = ports[index];
    // The reports keep the port's index, so addSecondLoadChecks can take COM1's from index 0.
    reports[index] = linesStartingWith(port.log, kDriverAssertionStart);
    check(outcome.checks, reports[index].size() == 1,
          std::string(port.name) + " carries exactly one assertion report of the driver (" +
              std::to_string(reports[index].size()) + ")");
    // The count check has already failed for this port, and front() needs an element.
    if (reports[index].empty()) {
      continue;
    }
    const auto& line = reports[index].front();
    outcome.infos.push_back(std::string(port.name) + " assertion: " + std::string(line.body()));
    const auto parsed = parseAssertion(line.body());
    // The parse result is tested first, so the later operands read it only when parsing succeeded.
    check(outcome.checks,
          parsed && parsed->description == kAlreadyInstalled && atSite(*parsed, site) && line.terminated(),
          std::string(port.name) + " assertion reads '" + std::string(kDriverAssertionStart) + siteText(site) +
              ": " + std::string(kAlreadyInstalled) + "' and ends in CR LF");
  }
  // A port without a report has already failed its own check, so the comparison is made only when
  // both have one.
  if (!reports[0].empty() && !reports[1].empty()) {
    check(outcome.checks, reports[0].front().text == reports[1].front().text,
          "the assertion line is byte for byte the same on COM1 and COM2");
  }
  return reports;
}

// The debugger found the dead loop's index at 0, set it to 1 and let the
// firmware go on; no breakpoint followed.
void addDeadLoopChecks(const BootResult& boot, CaseOutcome& outcome, const std::optional<AssertionSite>& site) {
  addAssertionChecks(boot, outcome, site);
  const auto& release = boot.release;
  check(outcome.checks, release.has_value(),
        "the runner saw the second image's base and the assertion on both UARTs, and attached gdb");
  // Everything below reads the release; its absence has just been recorded as a failure.
  if (!release) {
    return;
  }
  std::ostringstream where;
  where << std::hex << "image base 0x" << release->imageBase << " + " << kDeadLoopIndexSymbol << "'s offset = 0x"
        << release->address;
  // For example, image base 0x7e000000 and symbol offset 0x4098 give the address 0x7e004098.
  outcome.infos.push_back("dead-loop index: " + where.str());
  // Recorded as information only; the result rests on the checks of the exit status and the two
  // index values.
  if (!release->problem.empty()) {
    outcome.infos.push_back("gdb: " + release->problem);
  }
  // A detach that QEMU answered and ran on from, to its power-off, before
  // gdb could acknowledge the answer, is a detach too.
  const bool ranOnInDetach = release->gdbStatus == 1 && release->stubGoneInDetach && boot.end == BootEnd::PoweredOff;
  // An empty status equals neither 0 nor 1, so it fails and is shown as "none". Status 1 passes
  // only together with a stub lost after the read-back and a power-off; the same status with a
  // timed-out boot fails.
  check(outcome.checks, release->gdbStatus == 0 || ranOnInDetach,
        "gdb attached to QEMU's gdbstub, wrote the index and detached (exit status " +
            (release->gdbStatus ? std::to_string(*release->gdbStatus) : std::string("none")) +
            (ranOnInDetach ? ": QEMU ran on to its power-off before gdb acknowledged the detach" : "") + ")");
  // The value is optional, and an empty one does not equal 0, so output without the printed index
  // fails instead of passing as zero.
  check(outcome.checks, release->before == 0u, "gdb found the index at 0: the driver was in its dead loop");
  check(outcome.checks, release->after == 1u, "gdb read the index back as 1");
  const auto exceptions = linesStartingWith(boot.com1, kExceptionStart);
  check(outcome.checks, exceptions.empty(), "no breakpoint or other exception report on COM1");
}

}  // namespace

// Requires the assertion first and the breakpoint after it, by comparing their offsets in COM1's
// log: an assertion at 5000 and an exception at 5120 pass, the reverse fails.
void addSecondLoadChecks(const BootResult& boot, CaseOutcome& outcome, const std::optional<AssertionSite>& site) {
  const auto reports = addAssertionChecks(boot, outcome, site);
  const auto exceptions = linesStartingWith(boot.com1, kExceptionStart);
  // The first exception is noted whatever its kind, so a failed check below still shows what was
  // seen.
  if (!exceptions.empty()) {
    outcome.infos.push_back("COM1 exception: " + std::string(exceptions.front().body()));
  }
  // The emptiness tests stand before the uses of front() they protect. Only the first exception
  // counts; a breakpoint after some other exception does not pass.
  check(outcome.checks,
        !exceptions.empty() && exceptions.front().text.starts_with(kBreakpointException) &&
            !reports[0].empty() && exceptions.front().offset > reports[0].front().offset,
        "COM1 then carries '" + std::string(kBreakpointException) + "'");
}

namespace {

// Cases with other names get no checks of their own from the serial logs.
void addSerialChecks(const BootResult& boot, CaseOutcome& outcome, const std::optional<AssertionSite>& site) {
  if (outcome.name == "alive") {
    addAliveChecks(boot, outcome);
  } else if (outcome.name == "double-load") {
    addSecondLoadChecks(boot, outcome, site);
  } else if (outcome.name == "dead-loop") {
    addDeadLoopChecks(boot, outcome, site);
  }
}

CaseOutcome judgeCase(std::string_view name, const CaseReport* report, const BootResult& boot,
                      const std::optional<AssertionSite>& site) {
  CaseOutcome outcome;
  outcome.name = std::string(name);
  // A case that did not run gets this single failure; its serial checks are skipped.
  if (report == nullptr) {
    check(outcome.checks, false, "the application ran this case");
    return outcome;
  }
  // The application's own checks come first, and the runner's are appended to them.
  outcome.infos = report->infos;
  outcome.checks = report->checks;
  if (haltsFirmware(name)) {
    // A verdict here would mean that the step returned, so its presence is a failure whichever way
    // it went.
    check(outcome.checks, report->halt.has_value() && !report->verdictPassed.has_value(),
          "the application announced the stopping step and never came back from it");
  } else {
    // The verdict is optional, and an empty one does not equal true, so a case that broke off
    // without a verdict fails.
    check(outcome.checks, report->verdictPassed == true, "the application's verdict is " QRX_VERDICT_PASS);
  }
  addSerialChecks(boot, outcome, site);
  return outcome;
}

void addBootChecks(std::span<const std::string> requested, const Report& report, const BootResult& boot,
                   std::vector<Check>& checks) {
  // Looking at the last name is enough when the list satisfies caseListProblems, which allows a
  // halting case only there. The emptiness test protects back().
  const bool expectHalt = !requested.empty() && haltsFirmware(requested.back());
  for (const auto& problem : report.problems) {
    check(checks, false, problem);
  }
  for (const auto& error : report.errors) {
    check(checks, false, "the application reported: " + error);
  }
  check(checks, report.begunWith == requested.size(),
        "the application began " + std::to_string(requested.size()) + " case(s)");
  // Too few cases are not reported here; judgeCase fails each requested case that did not run.
  check(checks, report.cases.size() <= requested.size(), "the application ran no case beyond those asked for");
  const auto expectedEnd = expectHalt ? BootEnd::StoppedAtException : BootEnd::PoweredOff;
  // The expected end is one of two whose text ignores the status, so 0 is passed for it.
  check(checks, boot.end == expectedEnd, "expected: " + endText(expectedEnd, 0) + "; seen: " + endText(boot.end, boot.exitStatus));
  // A halted boot never reaches the end of its cases, and its exception is the expected end, so
  // the checks below would wrongly fail it.
  if (expectHalt) {
    return;
  }
  check(checks, report.ended, "the application reported the end of its cases");
  const auto exceptions = linesStartingWith(boot.com1, kExceptionStart);
  check(checks, exceptions.empty(),
        exceptions.empty() ? std::string("no processor exception on COM1")
                           : "no processor exception on COM1: " + std::string(exceptions.front().body()));
  if (needsDebugger(requested)) {
    return;  // the dead-loop case's assertion is expected; the case checks it
  }
  for (const auto& port : serialPorts(boot)) {
    const auto reports = linesStartingWith(port.log, kDriverAssertionStart);
    check(checks, reports.empty(),
          reports.empty() ? "no assertion report of the driver on " + std::string(port.name)
                          : "no assertion report of the driver on " + std::string(port.name) + ": " +
                                std::string(reports.front().body()));
  }
}

}  // namespace

std::string endText(BootEnd end, int exitStatus) {
  switch (end) {
    case BootEnd::PoweredOff:
      return "QEMU powered off";
    case BootEnd::ExitedWithError:
      return "QEMU exited with status " + std::to_string(exitStatus);
    case BootEnd::StoppedAtException:
      return "the firmware stopped at a processor exception";
    case BootEnd::TimedOut:
      return "QEMU did not finish within the time limit";
  }
  // Reached only by a value outside the enumerators; with no default label, compilers can warn
  // when a new enumerator is not handled.
  return "QEMU ended in an unknown way";
}

std::span<const CaseInfo> knownCases() { return kCases; }

// One such case is enough for the whole boot; unknown names count as not needing it.
bool needsDebugger(std::span<const std::string> names) {
  return std::ranges::any_of(names, [](const std::string& name) {
    const auto* info = findCase(name);
    return info != nullptr && info->needsDebugger;
  });
}

bool needsFirmwareVolume(std::span<const std::string> names) {
  return std::ranges::any_of(names, [](const std::string& name) {
    const auto* info = findCase(name);
    return info != nullptr && info->readsFirmwareVolume;
  });
}

// Collects every problem instead of stopping at the first; an empty result means the list can be
// run.
std::vector<std::string> caseListProblems(std::span<const std::string> names) {
  std::vector<std::string> problems;
  if (names.empty()) {
    problems.emplace_back("no case given");
  }
  for (std::size_t index = 0; index < names.size(); ++index) {
    const auto* info = findCase(names[index]);
    if (info == nullptr) {
      problems.push_back("unknown case '" + names[index] + "'");
    } else if (info->haltsFirmware && index + 1 != names.size()) {
      problems.push_back("case '" + names[index] + "' stops the firmware, so it must be the last of its boot");
    }
  }
  return problems;
}

bool CaseOutcome::passed() const {
  // A case without checks has proved nothing, so it does not pass.
  return !checks.empty() && std::ranges::all_of(checks, &Check::passed);
}

bool BootOutcome::passed() const {
  // all_of is true for an empty list, so the answer means something only once judgeBoot has filled
  // the outcome.
  return std::ranges::all_of(bootChecks, &Check::passed) && std::ranges::all_of(cases, &CaseOutcome::passed);
}

BootOutcome judgeBoot(std::span<const std::string> requested, const BootResult& boot,
                      const std::optional<AssertionSite>& site) {
  const Report report = parseReport(boot.report);
  BootOutcome outcome;
  addBootChecks(requested, report, boot, outcome.bootChecks);
  for (std::size_t index = 0; index < requested.size(); ++index) {
    // Position and name must both agree. If A and B were requested and only B is reported, A finds
    // B at index 0 and B finds nothing at index 1, so both count as not run.
    const bool ran = index < report.cases.size() && report.cases[index].name == requested[index];
    outcome.cases.push_back(judgeCase(requested[index], ran ? &report.cases[index] : nullptr, boot, site));
  }
  return outcome;
}

// Has three results: the counts; neither counts nor problem, when the case reported the memory
// information as absent; or a problem, when the line is missing or unreadable.
ImageMemoryReport findImageMemory(const CaseOutcome& outcome) {
  constexpr std::string_view prefix = QRX_IMAGE_MEMORY_LABEL ": ";
  const auto info = std::ranges::find_if(outcome.infos, [&](const std::string& text) { return text.starts_with(prefix); });
  if (info == outcome.infos.end()) {
    return {.memory = std::nullopt, .problem = "the case reported no '" QRX_IMAGE_MEMORY_LABEL "'"};
  }
  const auto text = info->substr(prefix.size());
  if (text == QRX_IMAGE_MEMORY_ABSENT) {
    return {.memory = std::nullopt, .problem = ""};
  }
  static const std::regex counts(
      "([0-9]+) pages: ([0-9]+) read-only, ([0-9]+) no-execute, ([0-9]+) writable and executable, ([0-9]+) unreadable");
  std::smatch match;
  // The whole text must match, so trailing words make it unreadable. The match refers into text,
  // which therefore has to stay alive while the numbers are read.
  if (!std::regex_match(text, match, counts)) {
    return {.memory = std::nullopt, .problem = "unreadable '" QRX_IMAGE_MEMORY_LABEL "': " + text};
  }
  // Group 0 is the entire match, so the counts start at 1: "12 pages: 5 read-only, 7 no-execute,
  // ..." gives pages 12, readOnly 5, noExecute 7.
  const auto number = [&](std::size_t index) { return std::stoull(match[index].str()); };
  return {.memory = ImageMemory{.pages = number(1), .readOnly = number(2), .noExecute = number(3),
                                .writableExecutable = number(4), .unreadable = number(5)},
          .problem = ""};
}

// Extends the checks in place, so call it before asking whether the outcome passed.
void addStrictNxChecks(BootOutcome& outcome) {
  for (auto& caseOutcome : outcome.cases) {
    if (caseOutcome.name != "load" && caseOutcome.name != "dispatch") {
      continue;
    }
    const auto report = findImageMemory(caseOutcome);
    if (!report.problem.empty()) {
      check(caseOutcome.checks, false, report.problem);
      continue;
    }
    check(caseOutcome.checks, report.memory.has_value(),
          "the firmware has the memory attribute protocol, as a strict-NX build does");
    // The load case only has to show that the protocol is there; the page counts are judged for
    // dispatch alone.
    if (caseOutcome.name != "dispatch" || !report.memory) {
      continue;
    }
    const auto& memory = *report.memory;
    // The nonzero tests keep an empty count from passing: 12 pages with 5 read-only, 7 no-execute
    // and 0 for the rest pass, while a single writable and executable page fails.
    check(caseOutcome.checks,
          memory.pages > 0 && memory.readOnly > 0 && memory.noExecute > 0 && memory.writableExecutable == 0 &&
              memory.unreadable == 0,
          "the dispatched image's pages are read-only or no-execute, none both writable and executable (" +
              std::to_string(memory.pages) + " pages: " + std::to_string(memory.readOnly) + " read-only, " +
              std::to_string(memory.noExecute) + " no-execute, " + std::to_string(memory.writableExecutable) +
              " writable and executable, " + std::to_string(memory.unreadable) + " unreadable)");
  }
}

}  // namespace quarn::qemu
