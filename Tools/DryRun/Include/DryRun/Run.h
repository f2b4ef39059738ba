// Running the driver's start-up on a modelled platform.
//
// The image's own `_ModuleEntryPoint` runs, unchanged, so the constructor
// order, the glue's error-status reports and the destructor on failure are
// exactly the image's. The phase boundaries come from the dynamic linker:
// the entry glue calls each constructor, the driver entry and the
// destructor through the image's procedure linkage table, and this tool's
// executable defines functions of the same names, which the linker binds
// first (the same symbol resolution that binds the image's HostPlatform*
// calls to the model in the executable). Each of them notes the trace
// position, calls the image's own function (found with dlsym on the image)
// and notes the position and status again. A run in which any of these
// marks is missing is refused, so a build that binds the calls inside the
// image cannot produce a trace with wrong phases.
//
// Copyright (c) 2026, Quarn Firmware. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#pragma once

#include <filesystem>

#include "DryRun/Options.h"
#include "DryRun/Report.h"

namespace quarn::dryrun {

// Runs the dry run `options` describe, with `defaultImage` unless the
// options name an image. Throws std::runtime_error when the image does not
// load or its start-up cannot be split into phases.
Report RunDryRun(const Options& options, const std::filesystem::path& defaultImage);

}  // namespace quarn::dryrun
