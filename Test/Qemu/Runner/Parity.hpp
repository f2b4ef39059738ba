// Trace parity: the driver's accesses as QEMU recorded them, held access
// for access (port or MMIO, width, value, order) against the model's dry
// run of the same case on the q35 preset, with the same CMOS bytes, TPL,
// faults and loads.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "DryRun/Options.h"
#include "DryRun/Report.h"
#include "Judge.hpp"
#include "Trace.hpp"

namespace quarn::qemu {

// The dry run that stands for a case; nullopt for a case that does not
// start the driver. Its loads are the case's StartImage (or Dispatch)
// windows, in order.
std::optional<dryrun::Options> modelOptions(std::string_view caseName);

// The model's port and MMIO accesses of one load, up to its first
// breakpoint when `halted`, with their decoded lines.
std::vector<dryrun::TraceLine> modelAccesses(const dryrun::Report& report, unsigned load, bool halted);

// One check per window: the same accesses, or the first difference in the
// dry-run tool's decoded form, both sides.
Check compareWindow(const TraceWindow& window, const DriverAccesses& qemu,
                    const std::vector<dryrun::TraceLine>& model);

// Adds to each case that starts the driver a check of its number of
// windows and one parity check per window. Throws std::runtime_error when
// the dry run cannot be carried out.
void addParityChecks(BootOutcome& outcome, std::span<const TraceWindow> windows,
                     const std::filesystem::path& modelImage);

}  // namespace quarn::qemu
