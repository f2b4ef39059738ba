// Memory-mapped registers. Each register is 32 bits wide at a 4-byte aligned
// address; narrower or wider accesses reach the bytes they cover. Bytes where
// no register is mapped read all ones and drop writes. Every access is
// traced, and accesses that touched an unmapped byte are also kept apart so a
// test can ask whether the image strayed outside the registers it should use.
//
// Copyright (c) 2026, Quarn Firmware. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "Trace.h"

namespace quarn::model {

class MmioMap {
 public:
  explicit MmioMap(Trace& trace) : trace_(trace) {}
  MmioMap(const MmioMap&) = delete;
  MmioMap& operator=(const MmioMap&) = delete;

  // Maps a register; throws std::invalid_argument for an unaligned address
  // and std::logic_error when one is already mapped there.
  void MapRegister(std::uint64_t address, std::uint32_t initial = 0);
  // Removes a register; throws std::logic_error when none is mapped there.
  void UnmapRegister(std::uint64_t address);
  bool Mapped(std::uint64_t address) const;

  // Register contents without an access (setup and checks).
  std::uint32_t Register(std::uint64_t address) const;
  void SetRegister(std::uint64_t address, std::uint32_t value);

  // Accesses of 1, 2, 4 or 8 bytes.
  std::uint64_t Read(std::uint64_t address, std::uint8_t width);
  void Write(std::uint64_t address, std::uint8_t width, std::uint64_t value);

  bool AnyUnmappedAccess() const { return !unmapped_.empty(); }
  const std::vector<Access>& UnmappedAccesses() const { return unmapped_; }

 private:
  std::uint32_t* Find(std::uint64_t byteAddress);

  Trace& trace_;
  std::map<std::uint64_t, std::uint32_t> registers_;
  std::vector<Access> unmapped_;
};

}  // namespace quarn::model
