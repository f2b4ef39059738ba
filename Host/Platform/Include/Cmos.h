// The CMOS/RTC RAM behind index port 0x70 and data port 0x71: 128 bytes.
// Bit 7 of a value written to the index port masks NMI and is not part of
// the offset. The index port is write-only and reads all ones. Only byte
// accesses reach the device; wider ones read all ones and are dropped.
//
// Copyright (c) 2026, Quarn Firmware. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "IoBus.h"

namespace quarn::model {

class Cmos {
 public:
  static constexpr std::uint16_t kIndexPort = 0x70;
  static constexpr std::uint16_t kDataPort = 0x71;
  static constexpr std::uint8_t kNmiMask = 0x80;
  static constexpr std::size_t kSize = 128;

  // A read of the data port: the offset it read and the value it got.
  struct DataRead {
    std::uint8_t offset;
    std::uint8_t value;
    friend bool operator==(const DataRead&, const DataRead&) = default;
  };

  explicit Cmos(IoBus& bus);
  Cmos(const Cmos&) = delete;
  Cmos& operator=(const Cmos&) = delete;

  // Throws std::out_of_range for an offset of 128 or more.
  std::uint8_t Byte(std::uint8_t offset) const;
  void SetByte(std::uint8_t offset, std::uint8_t value);

  // Every value written to the index port, raw (NMI bit included), in order.
  const std::vector<std::uint8_t>& IndexWrites() const { return indexWrites_; }
  const std::vector<DataRead>& DataReads() const { return dataReads_; }
  std::uint8_t SelectedOffset() const { return index_; }
  bool NmiMasked() const { return nmiMasked_; }

 private:
  std::uint32_t Read(std::uint16_t port, std::uint8_t width);
  void Write(std::uint16_t port, std::uint8_t width, std::uint32_t value);

  std::array<std::uint8_t, kSize> bytes_{};
  std::uint8_t index_ = 0;
  bool nmiMasked_ = false;
  std::vector<std::uint8_t> indexWrites_;
  std::vector<DataRead> dataReads_;
};

}  // namespace quarn::model
