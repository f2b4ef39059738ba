// The dry run's command line: what the driver will find on the modelled
// board (CMOS bytes, the level HOB, the TPL, chipset and Super I/O values),
// which boot service fails, whether the driver is loaded twice, and the
// output format. Parsing checks every value against its accepted form and
// range, and checks the settings against the preset's devices, before
// anything runs.
//
// Copyright (c) 2026, Quarn Firmware. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Platform.h"

namespace quarn::dryrun {

enum class Format { Text, Json };

// The boot services a dry run can make fail. Each maps to one model service
// and a status the UEFI specification lists for it.
enum class FaultTarget {
  Allocate,     // AllocatePool: the driver entry's record
  Install,      // InstallProtocolInterface: the interface record
  InstallMask,  // InstallMultipleProtocolInterfaces: the debug-mask protocol
  Uninstall,    // UninstallMultipleProtocolInterfaces: the destructor's removal
  Free,         // FreePool: the record after a failed install
};

struct Fault {
  FaultTarget target = FaultTarget::Allocate;
  unsigned nth = 1;  // the nth call of the service, counted over all loads
  friend bool operator==(const Fault&, const Fault&) = default;
};

std::string_view FaultName(FaultTarget target);
model::Service FaultService(FaultTarget target);
EFI_STATUS FaultStatus(FaultTarget target);

struct Options {
  model::Preset preset = model::Preset::Board;
  std::map<std::uint8_t, std::uint8_t> cmos;         // index -> value, over the preset's
  std::optional<std::uint32_t> levelHob;             // a level HOB with this mask
  std::optional<std::uint8_t> levelHobData;          // its data bytes (default 8)
  bool noHobList = false;                            // no configuration table at all
  bool uartsAtReset = false;                         // both UARTs as at QEMU's reset
  EFI_TPL tpl = TPL_APPLICATION;                     // TPL the image is started at
  std::optional<std::uint8_t> hostBridgeFc;          // 0:0.0 byte 0xFC
  std::map<std::uint8_t, std::uint8_t> sioActivate;  // logical device -> activate byte
  std::optional<std::uint32_t> window;               // 0:31.1 register 0x10
  std::vector<Fault> faults;
  bool secondLoad = false;
  Format format = Format::Text;
  std::filesystem::path image;  // empty: the build's default host image

  friend bool operator==(const Options&, const Options&) = default;
};

struct HelpRequest {};

// A message that names the option and its accepted form.
struct UsageError {
  std::string message;
};

using Command = std::variant<Options, HelpRequest, UsageError>;

// Parses the arguments after the program name.
Command ParseCommandLine(const std::vector<std::string>& arguments);

// The --help text.
std::string HelpText();

// The TPL's name ("TPL_APPLICATION") or its number.
std::string TplName(EFI_TPL tpl);

}  // namespace quarn::dryrun
