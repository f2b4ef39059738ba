// The boot-services pool: the AllocatePool and FreePool services and the
// accounting of every block that is still outstanding, so a test can see
// that a failure path leaks nothing.
//
// Copyright (c) 2026, Quarn Firmware. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "Firmware/ServiceCalls.h"

namespace quarn::model {

struct PoolAllocation {
  const void* pointer = nullptr;
  std::size_t size = 0;
  EFI_MEMORY_TYPE type = EfiBootServicesData;
  friend bool operator==(const PoolAllocation&, const PoolAllocation&) = default;
};

class Pool {
 public:
  // Every byte of a new block, so a missing zero-fill shows.
  static constexpr std::uint8_t kFill = 0xAF;
  // Larger requests fail as the firmware would when the pool cannot grow.
  static constexpr std::size_t kLimit = std::size_t{1} << 30;

  explicit Pool(ServiceCalls& calls) : calls_(calls) {}
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;

  EFI_STATUS AllocatePool(EFI_MEMORY_TYPE type, UINTN size, VOID** buffer);
  EFI_STATUS FreePool(VOID* buffer);

  // A block the firmware fills in and hands out itself, as the lookup
  // services do; not traced. The caller frees it with FreePool.
  void* Allocate(std::size_t size, EFI_MEMORY_TYPE type);

  std::vector<PoolAllocation> Allocations() const;  // outstanding, oldest first
  std::size_t OutstandingAllocations() const { return blocks_.size(); }
  std::size_t OutstandingBytes() const;
  std::optional<PoolAllocation> Find(const void* pointer) const;

 private:
  struct Block {
    std::unique_ptr<std::byte[]> memory;
    std::size_t size;
    EFI_MEMORY_TYPE type;
    std::uint64_t serial;
  };

  ServiceCalls& calls_;
  std::map<const void*, Block> blocks_;
  std::uint64_t serial_ = 0;
};

}  // namespace quarn::model
