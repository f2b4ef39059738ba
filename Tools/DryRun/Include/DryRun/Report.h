// What a dry run found, as plain values: the settings it ran with, the
// decoded trace by start-up phase, the final state of the hardware and the
// firmware, what each UART transmitted and each load's status. The text and
// JSON renderings are made from this one value, so they carry the same
// content.
//
// Copyright (c) 2026, Quarn Firmware. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Trace.h"

namespace quarn::dryrun {

struct Setting {
  std::string name{};
  std::string value{};
};

struct TraceLine {
  std::size_t number = 0;  // 1-based, over the whole dry run
  model::Access access{};
  std::string raw{};      // the access as recorded
  std::string meaning{};  // what it means for the hardware
};

struct Phase {
  unsigned load = 1;
  std::string title{};     // "debug level constructor", "entry glue after ..."
  std::string function{};  // the image function it ran, empty for the glue
  std::optional<EFI_STATUS> status{};  // what that function returned
  std::vector<TraceLine> lines{};
};

struct UartState {
  std::uint16_t base = 0;
  std::uint16_t divisor = 0;
  std::uint8_t lcr = 0;
  std::uint8_t fcr = 0;
  bool fifoEnabled = false;
  std::uint8_t mcr = 0;
  std::uint8_t ier = 0;
  std::string summary{};
};

struct SioDeviceState {
  std::uint8_t ldn = 0;
  std::uint8_t activate = 0;
  std::uint16_t ioBase = 0;
  std::uint8_t irq = 0;
  std::string summary{};
};

// A chipset register the driver programs.
struct RegisterState {
  std::string name{};
  std::uint64_t address = 0;  // PCI configuration address or physical address
  std::uint32_t value = 0;
  std::string summary{};
};

struct ProtocolState {
  std::string handle{};
  std::string guid{};
  std::string interface{};
  std::vector<std::string> fields{};  // decoded members or header
  std::vector<std::uint8_t> record{};  // bytes of a data-only record, else empty
};

struct Transmission {
  std::string name{};  // "UART 0x3F8"
  std::vector<std::uint8_t> bytes{};
};

struct LoadResult {
  unsigned load = 1;
  std::string imageHandle{};
  EFI_STATUS status = EFI_SUCCESS;
  std::uint32_t debugMask = 0;
  bool maskSettled = false;
};

struct Report {
  std::string image{};  // the host image's file name
  std::vector<Setting> settings{};
  std::vector<Phase> phases{};
  std::vector<UartState> uarts{};
  std::vector<SioDeviceState> superIo{};
  std::vector<RegisterState> chipset{};
  std::vector<ProtocolState> protocols{};
  std::vector<Setting> firmware{};  // pool, breakpoints, port 0xE8
  std::vector<Transmission> transmitted{};
  std::vector<LoadResult> loads{};
};

}  // namespace quarn::dryrun
