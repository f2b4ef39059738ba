/*
 * Holds the driver's accesses in QEMU's trace against a dry run of the model, case by case.
 * addParityChecks drives it: modelOptions turns a case name into dry-run settings, one dry run
 * covers all starts of that case, and each trace window is then compared with the load of the same
 * number. For that, driverAccesses supplies QEMU's side, modelAccesses the model's, and
 * compareWindow walks both in step. The findings are appended to the outcome's cases.
 */
#include "Parity.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "DryRun/Decode.h"
#include "DryRun/Run.h"
#include "Platform.h"
#include "PortSink.h"

namespace quarn::qemu {
namespace {

using model::AccessKind;

// What the application sets up for each case (QuarnQemuCases.c), as dry-run
// settings. A drift between the two shows as a parity failure.
const std::map<std::uint8_t, std::uint8_t> kLevelCmos = {{0x7A, 0x40}, {0x7B, 0x00}, {0x7C, 0x00}, {0x7D, 0x80}};

dryrun::Options onPreset(model::Preset preset) {
  dryrun::Options options;
  options.preset = preset;
  return options;
}

// The trace holds only port and memory-mapped accesses. Any other kind the model records, such as
// a breakpoint, has no counterpart there and would put the two lists out of step.
bool isPortOrMemory(const model::Access& access) {
  switch (access.kind) {
    case AccessKind::IoRead:
    case AccessKind::IoWrite:
    case AccessKind::MmioRead:
    case AccessKind::MmioWrite:
      return true;
    default:
      return false;
  }
}

std::string decoded(const std::string& raw, const std::string& meaning) { return raw + "  " + meaning; }

}  // namespace

model::Preset machinePreset(Machine machine) { return machine == Machine::Pc ? model::Preset::Pc : model::Preset::Q35; }

// For a name not matched here addParityChecks skips the case without adding a check, so a new case
// that starts the driver needs its branch in this function.
std::optional<dryrun::Options> modelOptions(std::string_view caseName, model::Preset preset) {
  auto options = onPreset(preset);
  if (caseName == "load" || caseName == "alive" || caseName == "dispatch") {
    return options;
  }
  if (caseName == "level-cmos") {
    options.cmos = kLevelCmos;
    return options;
  }
  if (caseName == "level-tpl-notify") {
    options.cmos = kLevelCmos;
    options.tpl = TPL_NOTIFY;
    return options;
  }
  static constexpr std::array<std::pair<std::string_view, std::uint8_t>, 4> kBaud = {{
      {"baud-04", 0x04}, {"baud-06", 0x06}, {"baud-02", 0x02}, {"baud-f9", 0xF9}}};
  for (const auto& [name, selector] : kBaud) {
    if (caseName == name) {
      // The dry run gets the case's selector as CMOS byte 0x6F: "baud-06" stores 0x06 there and
      // leaves the other settings at the preset's.
      options.cmos[0x6F] = selector;
      return options;
    }
  }
  if (caseName == "install-fails" || caseName == "pool-fails") {
    options.faults.push_back(
        {.target = caseName == "install-fails" ? dryrun::FaultTarget::Install : dryrun::FaultTarget::Allocate});
    return options;
  }
  if (caseName == "double-load" || caseName == "dead-loop") {
    // Also makes addParityChecks expect two windows instead of one.
    options.secondLoad = true;
    return options;
  }
  return std::nullopt;
}

// Walks the phases in the report's order and takes those of the wanted load. The load numbers are
// those of the trace windows, so the second start is load 2.
std::vector<dryrun::TraceLine> modelAccesses(const dryrun::Report& report, unsigned load, bool halted) {
  std::vector<dryrun::TraceLine> lines;
  for (const auto& phase : report.phases) {
    if (phase.load != load) {
      continue;
    }
    for (const auto& line : phase.lines) {
      if (halted && line.access.kind == AccessKind::Breakpoint) {
        // Returns rather than leaving the inner loop, because a start that halted performs nothing
        // of its later phases either.
        return lines;
      }
      if (isPortOrMemory(line.access)) {
        lines.push_back(line);
      }
    }
  }
  return lines;
}

Check compareWindow(const TraceWindow& window, const DriverAccesses& qemu,
                    const std::vector<dryrun::TraceLine>& model, model::Preset preset) {
  const std::string what = window.caseName + " start " + std::to_string(window.number);
  std::size_t index = 0;
  // Stops at the first difference or at the end of the shorter list. If QEMU has 10 accesses, the
  // model 12 and the first 10 agree, index ends at 10 and the message names driver access 11.
  while (index < qemu.accesses.size() && index < model.size() && qemu.accesses[index] == model[index].access) {
    ++index;
  }
  const std::string removed = std::to_string(qemu.firmwareRemoved) + " of OVMF's timer accesses taken out";
  // Both lists must be used up, since a common beginning alone is not parity.
  if (index == qemu.accesses.size() && index == model.size()) {
    return {.passed = true,
            .text = what + ": the driver's " + std::to_string(index) +
                    " accesses in QEMU's trace are the model's, access for access (" + removed + ")"};
  }

  // Decode the QEMU side from the start of its window, as the dry run
  // decodes its own trace.
  const auto platform = model::MakePlatform(preset);
  dryrun::Names names;
  dryrun::Decoder decoder(dryrun::ViewOf(*platform), names);
  std::string qemuText = "(no more accesses)";
  // The second bound is for a QEMU list that ended first: index then equals its size, nothing is
  // picked, and the text stays at "(no more accesses)".
  for (std::size_t at = 0; at <= index && at < qemu.accesses.size(); ++at) {
    const auto meaning = decoder.Meaning(qemu.accesses[at]);
    if (at == index) {
      qemuText = decoded(dryrun::Decoder::Raw(qemu.accesses[at]), meaning);
    }
  }
  const std::string modelText =
      index < model.size() ? decoded(model[index].raw, model[index].meaning) : "(no more accesses)";
  return {.passed = false,
          .text = what + ": QEMU's trace and the model differ at driver access " + std::to_string(index + 1) +
                  " (QEMU " + std::to_string(qemu.accesses.size()) + " accesses, model " +
                  std::to_string(model.size()) + "; " + removed + ")\n" +
                  "          QEMU:  " + qemuText + "\n" +
                  "          model: " + modelText};
}

Check deadLoopSignals(const TraceWindow& window, const DriverAccesses& qemu) {
  const auto signal = [](std::uint32_t value) {
    return model::PortWrite(model::PortSink::kDefaultPort, 4, value);
  };
  const auto entered = signal(model::PortSink::kLoopEntered);
  const auto count = std::ranges::count(qemu.accesses, entered);
  const auto at = std::ranges::find(qemu.accesses, entered);
  // The order of the tests matters: the iterator is checked before it is advanced, and the next
  // one before it is read, as the entry signal may be missing or be the last access. The count of
  // one demanded below makes the first match the only one.
  const bool releasedNext = at != qemu.accesses.end() && std::next(at) != qemu.accesses.end() &&
                            *std::next(at) == signal(model::PortSink::kLoopReleased);
  return {.passed = count == 1 && releasedNext,
          .text = window.caseName + " start " + std::to_string(window.number) +
                  ": exactly one out32 0x00E8 0x4C6F6F70 (the dead loop entered; found " + std::to_string(count) +
                  "), and the driver's next access is out32 0x00E8 0x4C456E64 (released)"};
}

void addParityChecks(BootOutcome& outcome, std::span<const TraceWindow> windows, const ModelImages& images,
                     Machine machine) {
  const auto preset = machinePreset(machine);
  for (auto& caseOutcome : outcome.cases) {
    auto options = modelOptions(caseOutcome.name, preset);
    if (!options) {
      continue;
    }
    const std::string name = caseOutcome.name;
    // needsDebugger takes a list of names, so the one name is passed as a span of length one.
    const bool deadLoop = needsDebugger(std::span(&name, 1));
    std::vector<const TraceWindow*> own;
    for (const auto& window : windows) {
      if (window.caseName == caseOutcome.name) {
        own.push_back(&window);
      }
    }
    const unsigned loads = options->secondLoad ? 2 : 1;
    caseOutcome.checks.push_back(
        {.passed = own.size() == loads,
         .text = "QEMU's trace holds " + std::to_string(loads) + " marked driver start(s) of the case (" +
                 std::to_string(own.size()) + ")"});
    // With a wrong number of windows the starts cannot be paired with the model's loads, so the
    // failed check above stands alone and no dry run is made.
    if (own.size() != loads) {
      continue;
    }
    const auto report = dryrun::RunDryRun(*options, deadLoop ? images.deadLoop : images.shipped);
    for (const TraceWindow* window : own) {
      const auto qemu = driverAccesses(*window);
      if (qemu.cutAt) {
        // cutAt counts from zero and the message from one: a value of 41 is reported as traced
        // access 42.
        caseOutcome.infos.push_back("start " + std::to_string(window->number) +
                                    " never returned; its window ends where OVMF's exception handler starts "
                                    "(traced access " + std::to_string(*qemu.cutAt + 1) + ")");
      }
      // A window that was never closed means the start did not return, so the model's list is cut
      // at its breakpoint as well.
      caseOutcome.checks.push_back(
          compareWindow(*window, qemu, modelAccesses(report, window->number, !window->closed), preset));
      // The second start is the one that fails its assertion and enters the loop; the first has no
      // such signals to check.
      if (deadLoop && window->number == 2) {
        caseOutcome.checks.push_back(deadLoopSignals(*window, qemu));
      }
    }
  }
}

}  // namespace quarn::qemu
