// The CMOS/RTC RAM.
#include "Cmos.h"

#include <stdexcept>

namespace quarn::model {

namespace {

// Models an index/data port pair over one byte array: a byte written to the index port picks the
// cell that byte accesses to the data port then read or change. Byte and SetByte reach the same
// array directly, with a range check and without moving the index.
void CheckOffset(std::uint8_t offset) {
  if (offset >= Cmos::kSize) {
    throw std::out_of_range("CMOS offset " + Hex(offset) + " is outside the 128 bytes");
  }
}

}  // namespace

Cmos::Cmos(IoBus& bus) {
  bus.Claim(kIndexPort, kDataPort,
            {[this](std::uint16_t port, std::uint8_t width) { return Read(port, width); },
             [this](std::uint16_t port, std::uint8_t width, std::uint32_t value) {
               Write(port, width, value);
             }});
}

std::uint8_t Cmos::Byte(std::uint8_t offset) const {
  CheckOffset(offset);
  return bytes_[offset];
}

void Cmos::SetByte(std::uint8_t offset, std::uint8_t value) {
  CheckOffset(offset);
  bytes_[offset] = value;
}

std::uint32_t Cmos::Read(std::uint16_t port, std::uint8_t width) {
  if (width != 1 || port != kDataPort) {
    return static_cast<std::uint32_t>(AllOnes(width));
  }
  const std::uint8_t value = bytes_[index_];
  dataReads_.push_back({index_, value});
  return value;
}

void Cmos::Write(std::uint16_t port, std::uint8_t width, std::uint32_t value) {
  if (width != 1) {
    return;
  }
  const auto byte = static_cast<std::uint8_t>(value);
  if (port == kIndexPort) {
    indexWrites_.push_back(byte);
    nmiMasked_ = (byte & kNmiMask) != 0;
    // The NMI bit shares this byte with the index, so it is stripped before the index reaches the
    // array, which Read and Write use unchecked.
    index_ = static_cast<std::uint8_t>(byte & ~kNmiMask);
  } else {
    bytes_[index_] = byte;
  }
}

}  // namespace quarn::model
