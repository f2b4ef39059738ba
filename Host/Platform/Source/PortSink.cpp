// The listening port.
#include "PortSink.h"

#include <algorithm>

namespace quarn::model {

// Keeps the writes to one I/O port in arrival order and answers reads with all ones for their
// width. Bus writes go through Record, which wakes the threads blocked in WaitFor. The handlers
// capture this, so the sink must stay in place while the bus can call them.
PortSink::PortSink(IoBus& bus, std::uint16_t port) : port_(port) {
  bus.Claim(port, port,
            {[](std::uint16_t, std::uint8_t width) {
               return static_cast<std::uint32_t>(AllOnes(width));
             },
             [this](std::uint16_t, std::uint8_t width, std::uint32_t value) {
               Record(width, value);
             }});
}

void PortSink::Record(std::uint8_t width, std::uint32_t value) {
  {
    const std::lock_guard lock(mutex_);
    writes_.push_back({width, value});
  }
  // Wakes all waiters, because each may be waiting for a different value.
  arrived_.notify_all();
}

std::vector<PortSink::Write> PortSink::Writes() const {
  const std::lock_guard lock(mutex_);
  return writes_;
}

std::vector<std::uint32_t> PortSink::Values() const {
  const std::lock_guard lock(mutex_);
  std::vector<std::uint32_t> values;
  for (const Write& write : writes_) {
    if (write.width == 4) {
      values.push_back(write.value);
    }
  }
  return values;
}

// Takes no lock itself: WaitFor runs it as the wait predicate with mutex_ already held.
bool PortSink::Seen(std::uint32_t value) const {
  return std::any_of(writes_.begin(), writes_.end(), [value](const Write& write) {
    return write.width == 4 && write.value == value;
  });
}

bool PortSink::WaitFor(std::uint32_t value, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return arrived_.wait_for(lock, timeout, [this, value] { return Seen(value); });
}

}  // namespace quarn::model
