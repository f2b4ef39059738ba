// The I/O port space.
#include "IoBus.h"

#include <stdexcept>
#include <string>

namespace quarn::model {

namespace {

// Rejects a bad width before a handler runs or anything is traced. Width 2 gives 0xFFFF.
std::uint32_t PortMask(std::uint8_t width) {
  if (width != 1 && width != 2 && width != 4) {
    throw std::invalid_argument("port access width " + std::to_string(width) +
                                " is not 1, 2 or 4 bytes");
  }
  return static_cast<std::uint32_t>(AllOnes(width));
}

}  // namespace

void IoBus::Claim(std::uint16_t first, std::uint16_t last, PortHandler handler) {
  if (first > last) {
    throw std::invalid_argument("port range " + Hex(first) + ".." + Hex(last) + " is empty");
  }
  for (const Range& range : ranges_) {
    // Both ends are inclusive, so 0x100..0x107 and 0x107..0x10F collide on one port. Refusing
    // overlaps means a port has at most one owner, and the order of ranges_ doesn't matter to
    // Find.
    if (first <= range.last && range.first <= last) {
      throw std::logic_error("ports " + Hex(first) + ".." + Hex(last) + " overlap ports " +
                             Hex(range.first) + ".." + Hex(range.last) +
                             " claimed by another device");
    }
  }
  ranges_.push_back({first, last, std::move(handler)});
}

bool IoBus::Claimed(std::uint16_t port) const { return Find(port) != nullptr; }

// Only the first port of an access picks the range. A 4-byte access that starts on a range's last
// port goes whole to that range's handler.
const IoBus::Range* IoBus::Find(std::uint16_t port) const {
  for (const Range& range : ranges_) {
    if (port >= range.first && port <= range.last) {
      return &range;
    }
  }
  return nullptr;
}

std::uint32_t IoBus::Read(std::uint16_t port, std::uint8_t width) {
  const std::uint32_t mask = PortMask(width);
  const Range* range = Find(port);
  // An unclaimed port reads as all ones, 0xFF for a byte. A handler's value is cut to the width,
  // so the trace and the caller see the same number.
  const std::uint32_t value = range != nullptr ? range->handler.read(port, width) & mask : mask;
  trace_.Record(PortRead(port, width, value));
  return value;
}

void IoBus::Write(std::uint16_t port, std::uint8_t width, std::uint32_t value) {
  value &= PortMask(width);
  // Recorded before the handler runs, so the write is in the trace even if the handler throws. A
  // write to an unclaimed port is traced and then dropped.
  trace_.Record(PortWrite(port, width, value));
  if (const Range* range = Find(port); range != nullptr) {
    range->handler.write(port, width, value);
  }
}

}  // namespace quarn::model
