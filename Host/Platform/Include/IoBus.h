// The I/O port space. Devices claim port ranges; a port nobody claims reads
// all ones and ignores writes, as on a real bus where nothing drives the
// data lines. Every access is traced with the value read or written.
//
// Copyright (c) 2026, Quarn Firmware. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "Trace.h"

namespace quarn::model {

// What a device does on an access to one of its ports. `port` is the port of
// the access (the lowest one for a wider access); values are already cut to
// the width.
struct PortHandler {
  std::function<std::uint32_t(std::uint16_t port, std::uint8_t width)> read;
  std::function<void(std::uint16_t port, std::uint8_t width, std::uint32_t value)> write;
};

class IoBus {
 public:
  explicit IoBus(Trace& trace) : trace_(trace) {}
  IoBus(const IoBus&) = delete;
  IoBus& operator=(const IoBus&) = delete;

  // Claims first..last (inclusive). Throws std::logic_error when any port of
  // the range is already claimed.
  void Claim(std::uint16_t first, std::uint16_t last, PortHandler handler);
  bool Claimed(std::uint16_t port) const;

  // Width 1, 2 or 4; anything else throws std::invalid_argument.
  std::uint32_t Read(std::uint16_t port, std::uint8_t width);
  void Write(std::uint16_t port, std::uint8_t width, std::uint32_t value);

 private:
  struct Range {
    std::uint16_t first;
    std::uint16_t last;
    PortHandler handler;
  };

  const Range* Find(std::uint16_t port) const;

  Trace& trace_;
  std::vector<Range> ranges_;
};

}  // namespace quarn::model
