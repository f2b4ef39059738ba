// The two renderings of a dry-run report: text for reading and JSON for
// diffing the traces of two boards or two versions. Both carry the same
// content, and neither depends on addresses that change from run to run.
//
// Copyright (c) 2026, Quarn Firmware. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#pragma once

#include <string>

#include "DryRun/Report.h"

namespace quarn::dryrun {

std::string RenderText(const Report& report);
std::string RenderJson(const Report& report);

}  // namespace quarn::dryrun
