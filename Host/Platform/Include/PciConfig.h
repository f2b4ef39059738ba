// PCI configuration space through configuration mechanism #1: a 32-bit
// address latch at 0xCF8 (enable bit 31, bus 23:16, device 15:11, function
// 10:8, dword register 7:2) and a data window at 0xCFC..0xCFF that reaches
// the latched dword, byte lane (port - 0xCFC). Functions are added by
// (bus, device, function), each with 256 bytes of configuration space,
// initially zero. With the enable bit clear, or for a function that is not
// there, the data window reads all ones and drops writes. Only dword
// accesses at 0xCF8 reach the latch; other accesses to 0xCF8..0xCFB read all
// ones and are dropped, and so are data accesses that run past 0xCFF.
//
// Copyright (c) 2026, Quarn Firmware. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <map>
#include <vector>

#include "IoBus.h"

namespace quarn::model {

struct PciAddress {
  std::uint8_t bus = 0;
  std::uint8_t device = 0;
  std::uint8_t function = 0;
  friend auto operator<=>(const PciAddress&, const PciAddress&) = default;
};

std::ostream& operator<<(std::ostream& out, const PciAddress& address);

// A write through the data window that reached a function.
struct PciConfigWrite {
  PciAddress function;
  std::uint8_t reg = 0;  // byte offset of the access
  std::uint8_t width = 0;
  std::uint32_t value = 0;
  friend bool operator==(const PciConfigWrite&, const PciConfigWrite&) = default;
};

class PciConfig {
 public:
  static constexpr std::uint16_t kAddressPort = 0xCF8;
  static constexpr std::uint16_t kDataPort = 0xCFC;
  static constexpr std::uint32_t kEnable = 0x80000000;

  // The latch value that selects `reg` of `function`.
  static std::uint32_t ConfigAddress(PciAddress function, std::uint8_t reg);

  explicit PciConfig(IoBus& bus);
  PciConfig(const PciConfig&) = delete;
  PciConfig& operator=(const PciConfig&) = delete;

  // Throws std::invalid_argument for device > 31 or function > 7 and
  // std::logic_error when the function is already there.
  void AddFunction(PciAddress function);
  bool HasFunction(PciAddress function) const { return functions_.contains(function); }

  // Configuration space without a bus access (setup and checks); little
  // endian, reg + width within the 256 bytes. Throw std::out_of_range for a
  // function that is not there.
  std::uint8_t Read8(PciAddress function, std::uint8_t reg) const;
  std::uint32_t Read32(PciAddress function, std::uint8_t reg) const;
  void Write8(PciAddress function, std::uint8_t reg, std::uint8_t value);
  void Write32(PciAddress function, std::uint8_t reg, std::uint32_t value);

  std::uint32_t AddressLatch() const { return latch_; }
  const std::vector<PciConfigWrite>& Writes() const { return writes_; }

 private:
  using Space = std::array<std::uint8_t, 256>;

  std::uint32_t Read(std::uint16_t port, std::uint8_t width);
  void Write(std::uint16_t port, std::uint8_t width, std::uint32_t value);
  // The space and byte offset the data window reaches for an access, or a
  // null space when nothing answers.
  Space* Target(std::uint16_t port, std::uint8_t width, std::uint8_t& reg);

  std::uint32_t latch_ = 0;
  std::map<PciAddress, Space> functions_;
  std::vector<PciConfigWrite> writes_;
};

}  // namespace quarn::model
