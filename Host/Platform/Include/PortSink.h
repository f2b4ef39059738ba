// A port that only listens, such as the port a dead loop signals on: it
// records every write and reads all ones, as if nothing answered. A test
// thread can wait for a value while image code runs on another thread.
//
// Copyright (c) 2026, Quarn Firmware. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "IoBus.h"

namespace quarn::model {

class PortSink {
 public:
  static constexpr std::uint16_t kDefaultPort = 0xE8;
  // The 32-bit values the dead loop signals with: "Loop" on entry, "LEnd"
  // once a debugger has released it.
  static constexpr std::uint32_t kLoopEntered = 0x4C6F6F70;
  static constexpr std::uint32_t kLoopReleased = 0x4C456E64;

  struct Write {
    std::uint8_t width;
    std::uint32_t value;
    friend bool operator==(const Write&, const Write&) = default;
  };

  PortSink(IoBus& bus, std::uint16_t port);
  PortSink(const PortSink&) = delete;
  PortSink& operator=(const PortSink&) = delete;

  std::uint16_t Port() const { return port_; }
  // Every write, any width, in order.
  std::vector<Write> Writes() const;
  // The values of the 32-bit writes, in order.
  std::vector<std::uint32_t> Values() const;
  // Waits until a 32-bit write of `value` has arrived (now or earlier);
  // false when the timeout passed first.
  bool WaitFor(std::uint32_t value, std::chrono::milliseconds timeout) const;

 private:
  void Record(std::uint8_t width, std::uint32_t value);
  bool Seen(std::uint32_t value) const;  // caller holds mutex_

  std::uint16_t port_;
  mutable std::mutex mutex_;
  mutable std::condition_variable arrived_;
  std::vector<Write> writes_;
};

}  // namespace quarn::model
