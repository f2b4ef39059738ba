// One ordered record of everything an image does to the platform: port and
// memory accesses, interrupt-flag changes, breakpoints and boot-service
// calls. Thread-safe, so a test thread can read it while another thread runs
// image code.
//
// Copyright (c) 2026, Quarn Firmware. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "Efi.h"

namespace quarn::model {

enum class AccessKind {
  IoRead,
  IoWrite,
  MmioRead,
  MmioWrite,
  InterruptDisable,
  InterruptEnable,
  Breakpoint,
  BootService,
};

std::string_view ToString(AccessKind kind);

// A boot-service call: the service's name, its key arguments and its result.
// Fields a service has no use for stay at their defaults.
struct ServiceCall {
  std::string name{};
  std::vector<Guid> guids{};              // protocol or table GUIDs, in argument order
  std::vector<const void*> interfaces{};  // the interface passed with each GUID
  EFI_HANDLE handle = nullptr;            // handle passed in, or the one produced
  const void* pointer = nullptr;          // buffer passed in or handed out
  std::uint64_t size = 0;                 // size in bytes, or a count
  std::uint32_t memoryType = 0;           // pool type of an allocation
  EFI_TPL tpl = 0;                        // TPL argument
  EFI_TPL previousTpl = 0;                // TPL in force before the call
  EFI_STATUS status = EFI_SUCCESS;        // what the service returned
  bool injected = false;                  // the status came from fault injection

  friend bool operator==(const ServiceCall&, const ServiceCall&) = default;
};

struct Access {
  AccessKind kind = AccessKind::IoRead;
  std::uint64_t address = 0;  // port or physical address
  std::uint8_t width = 0;     // bytes
  std::uint64_t value = 0;    // value read or written
  ServiceCall call{};         // BootService only

  friend bool operator==(const Access&, const Access&) = default;
};

std::ostream& operator<<(std::ostream& out, const Access& access);
std::ostream& operator<<(std::ostream& out, const ServiceCall& call);

// Expected entries for comparisons.
Access PortRead(std::uint16_t port, std::uint8_t width, std::uint32_t value);
Access PortWrite(std::uint16_t port, std::uint8_t width, std::uint32_t value);
Access MemoryRead(std::uint64_t address, std::uint8_t width, std::uint64_t value);
Access MemoryWrite(std::uint64_t address, std::uint8_t width, std::uint64_t value);
Access InterruptChange(bool enabled);

class Trace {
 public:
  void Record(Access access);
  void Clear();

  std::size_t Size() const;
  std::vector<Access> Entries() const;
  // Entries recorded after the first `mark` ones (a mark is a former Size()).
  std::vector<Access> Since(std::size_t mark) const;
  std::vector<Access> Select(const std::function<bool(const Access&)>& keep) const;
  std::vector<Access> OfKind(AccessKind kind) const;

  // Port reads and writes with first <= port <= last, in order.
  std::vector<Access> Ports(std::uint16_t first, std::uint16_t last) const;
  // The values written to one port, in order, whatever their width.
  std::vector<std::uint32_t> PortWrites(std::uint16_t port) const;
  std::size_t PortReadCount(std::uint16_t port) const;
  // MMIO reads and writes with first <= address <= last, in order.
  std::vector<Access> Memory(std::uint64_t first, std::uint64_t last) const;

  // Boot-service calls of one service, in order.
  std::vector<ServiceCall> Calls(std::string_view name) const;
  // The names of all boot-service calls, in order.
  std::vector<std::string> CallNames() const;

 private:
  mutable std::mutex mutex_;
  std::vector<Access> entries_;
};

}  // namespace quarn::model
