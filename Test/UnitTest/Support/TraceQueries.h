// Small queries over a platform trace that the driver test suites share:
// finding entries by what they are, and the text written to one port.
//
// Copyright (c) 2026, Quarn Firmware. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "Trace.h"

namespace quarn::test {

// Index of the first (last) entry that satisfies `match`; entries.size()
// when none does.
std::size_t FirstIndex(const std::vector<model::Access>& entries,
                       const std::function<bool(const model::Access&)>& match);
std::size_t LastIndex(const std::vector<model::Access>& entries,
                      const std::function<bool(const model::Access&)>& match);

// A port read or write with first <= port <= last.
bool IsPortAccess(const model::Access& access, std::uint16_t first, std::uint16_t last);
bool IsPortWrite(const model::Access& access, std::uint16_t port);
bool IsBootService(const model::Access& access, std::string_view name);
bool IsBreakpoint(const model::Access& access);

// The bytes written to one port (byte writes) by the entries with
// first <= index < last, in order, as text.
std::string PortWriteText(const std::vector<model::Access>& entries, std::uint16_t port,
                          std::size_t first = 0,
                          std::size_t last = std::numeric_limits<std::size_t>::max());

}  // namespace quarn::test
