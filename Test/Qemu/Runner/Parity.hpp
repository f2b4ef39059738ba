// Trace parity: the driver's accesses as QEMU recorded them, held access
// for access (port or MMIO, width, value, order) against the model's dry
// run of the same case on the preset of the machine QEMU ran (q35 or pc),
// with the same CMOS bytes, TPL, faults and loads.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "DryRun/Options.h"
#include "DryRun/Report.h"
#include "Judge.hpp"
#include "Platform.h"
#include "Qemu.hpp"
#include "Trace.hpp"

namespace quarn::qemu {

// The model's preset of a QEMU machine: q35's, or pc's.
model::Preset machinePreset(Machine machine);

// The dry run that stands for a case on `preset`; nullopt for a case that
// does not start the driver. Its loads are the case's StartImage (or
// Dispatch) windows, in order.
std::optional<dryrun::Options> modelOptions(std::string_view caseName, model::Preset preset);

// The model's port and MMIO accesses of one load, up to its first
// breakpoint when `halted`, with their decoded lines.
std::vector<dryrun::TraceLine> modelAccesses(const dryrun::Report& report, unsigned load, bool halted);

// One check per window: the same accesses, or the first difference in the
// dry-run tool's decoded form, both sides (QEMU's decoded on `preset`).
Check compareWindow(const TraceWindow& window, const DriverAccesses& qemu,
                    const std::vector<dryrun::TraceLine>& model, model::Preset preset);

// The dead loop on the real platform, in the driver's accesses of the
// start that fails its assertion: exactly one 32-bit write of 0x4C6F6F70
// ("Loop") to port 0xE8, and the driver's next access the 32-bit write of
// 0x4C456E64 ("LEnd") there, so nothing else came from the driver while
// the debugger held it.
Check deadLoopSignals(const TraceWindow& window, const DriverAccesses& qemu);

// The host images the dry runs start: the shipped build's, and the
// dead-loop case's (property mask 0x2F).
struct ModelImages {
  std::filesystem::path shipped;
  std::filesystem::path deadLoop;
};

// Adds to each case that starts the driver a check of its number of
// windows and one parity check per window against the dry run on the
// machine's preset, and to the dead-loop case the check of its signals.
// Throws std::runtime_error when the dry run cannot be carried out.
void addParityChecks(BootOutcome& outcome, std::span<const TraceWindow> windows, const ModelImages& images,
                     Machine machine);

}  // namespace quarn::qemu
