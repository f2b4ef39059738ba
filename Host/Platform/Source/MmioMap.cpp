// Memory-mapped registers.
#include "MmioMap.h"

#include <stdexcept>
#include <string>

namespace quarn::model {

namespace {

[[noreturn]] void ThrowUnmapped(std::uint64_t address) {
  throw std::logic_error("no MMIO register is mapped at " + Hex(address));
}

}  // namespace

// Each register is 32 bits wide and keyed by its aligned address. Find rounds addresses down to a
// multiple of 4, so an unaligned key could never be reached by Read or Write.
void MmioMap::MapRegister(std::uint64_t address, std::uint32_t initial) {
  if (address % 4 != 0) {
    throw std::invalid_argument("MMIO register address " + Hex(address) + " is not 4-byte aligned");
  }
  if (!registers_.emplace(address, initial).second) {
    throw std::logic_error("an MMIO register is already mapped at " + Hex(address));
  }
}

void MmioMap::UnmapRegister(std::uint64_t address) {
  if (registers_.erase(address) == 0) {
    ThrowUnmapped(address);
  }
}

bool MmioMap::Mapped(std::uint64_t address) const { return registers_.contains(address); }

// Looks at a register directly: nothing is traced, the address must be the exact key, and an
// unmapped one throws where Read would return ones.
std::uint32_t MmioMap::Register(std::uint64_t address) const {
  const auto found = registers_.find(address);
  if (found == registers_.end()) {
    ThrowUnmapped(address);
  }
  return found->second;
}

void MmioMap::SetRegister(std::uint64_t address, std::uint32_t value) {
  const auto found = registers_.find(address);
  if (found == registers_.end()) {
    ThrowUnmapped(address);
  }
  found->second = value;
}

// Accepts the address of any byte in a register: 0x1006 finds the one at 0x1004.
std::uint32_t* MmioMap::Find(std::uint64_t byteAddress) {
  const auto found = registers_.find(byteAddress & ~std::uint64_t{3});
  return found == registers_.end() ? nullptr : &found->second;
}

std::uint64_t MmioMap::Read(std::uint64_t address, std::uint8_t width) {
  AllOnes(width);
  std::uint64_t value = 0;
  bool strayed = false;
  // Going byte by byte in little-endian order lets an access be unaligned or span registers. If
  // 0x1000 holds 0x11223344 and 0x1004 is unmapped, a 4-byte read at 0x1002 gathers 0x22, 0x11,
  // 0xFF and 0xFF, giving 0xFFFF1122.
  for (std::uint8_t i = 0; i < width; ++i) {
    const std::uint64_t byteAddress = address + i;
    std::uint64_t byte = 0xFF;
    if (const std::uint32_t* reg = Find(byteAddress); reg != nullptr) {
      byte = (*reg >> (8 * (byteAddress & 3))) & 0xFF;
    } else {
      strayed = true;
    }
    value |= byte << (8 * i);
  }
  const Access access = MemoryRead(address, width, value);
  trace_.Record(access);
  // An access that misses in several bytes is still listed once, in addition to its trace entry.
  if (strayed) {
    unmapped_.push_back(access);
  }
  return value;
}

void MmioMap::Write(std::uint64_t address, std::uint8_t width, std::uint64_t value) {
  // The loop below uses just the low bytes anyway; the mask matters for the value that is
  // recorded.
  value &= AllOnes(width);
  bool strayed = false;
  for (std::uint8_t i = 0; i < width; ++i) {
    const std::uint64_t byteAddress = address + i;
    std::uint32_t* reg = Find(byteAddress);
    if (reg == nullptr) {
      strayed = true;
      // Only the missing byte is skipped, so a write that is partly unmapped still changes the
      // registers it does reach.
      continue;
    }
    // Replaces one byte and keeps the other three: 0xAB written to 0x1001 has shift 8 and turns
    // 0x11223344 into 0x1122AB44.
    const unsigned shift = 8 * (byteAddress & 3);
    const auto byte = static_cast<std::uint32_t>((value >> (8 * i)) & 0xFF);
    *reg = (*reg & ~(0xFFu << shift)) | (byte << shift);
  }
  const Access access = MemoryWrite(address, width, value);
  trace_.Record(access);
  if (strayed) {
    unmapped_.push_back(access);
  }
}

}  // namespace quarn::model
