// PCI configuration mechanism #1.
#include "PciConfig.h"

#include <stdexcept>

namespace quarn::model {

namespace {

// Undoes the packing of ConfigAddress. A latch of 0x8000FA10 gives bus 0, device 31, function 2;
// the narrowing cast discards the bits above the bus number.
PciAddress LatchedFunction(std::uint32_t latch) {
  return {.bus = static_cast<std::uint8_t>(latch >> 16),
          .device = static_cast<std::uint8_t>((latch >> 11) & 0x1F),
          .function = static_cast<std::uint8_t>((latch >> 8) & 0x07)};
}

// Lowest byte first, whatever the host's byte order. Neither this nor Store checks bounds, so the
// caller must ensure that width bytes exist.
std::uint32_t Load(const std::uint8_t* bytes, std::uint8_t width) {
  std::uint32_t value = 0;
  for (std::uint8_t i = 0; i < width; ++i) {
    value |= std::uint32_t{bytes[i]} << (8 * i);
  }
  return value;
}

void Store(std::uint8_t* bytes, std::uint8_t width, std::uint32_t value) {
  for (std::uint8_t i = 0; i < width; ++i) {
    bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
  }
}

// The configuration space of a function, const or not as the map is.
template <typename FunctionMap>
auto& SpaceOf(FunctionMap& functions, PciAddress function, std::uint8_t reg, unsigned width) {
  // The sum is computed as unsigned and can't wrap at 8 bits: register 0xFD with width 4 gives 257
  // and throws.
  if (reg + width > 256) {
    throw std::out_of_range("PCI register " + Hex(reg) + " of width " + std::to_string(width) +
                            " runs past the 256-byte configuration space");
  }
  const auto found = functions.find(function);
  if (found == functions.end()) {
    throw std::out_of_range("PCI function " + std::to_string(function.bus) + ":" +
                            std::to_string(function.device) + "." +
                            std::to_string(function.function) + " is not there");
  }
  return found->second;
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const PciAddress& address) {
  return out << unsigned{address.bus} << ':' << unsigned{address.device} << '.'
             << unsigned{address.function};
}

// The low two register bits are dropped, so 0x3E selects 0x3C. To reach byte 0x3E, the access then
// has to go to kDataPort + 2.
std::uint32_t PciConfig::ConfigAddress(PciAddress function, std::uint8_t reg) {
  return kEnable | std::uint32_t{function.bus} << 16 | std::uint32_t{function.device} << 11 |
         std::uint32_t{function.function} << 8 | (reg & 0xFCu);
}

PciConfig::PciConfig(IoBus& bus) {
  // One claim covers the address port and all four data ports. The handlers capture this, so the
  // object must stay at its address for as long as the bus can call them.
  bus.Claim(kAddressPort, kDataPort + 3,
            {[this](std::uint16_t port, std::uint8_t width) { return Read(port, width); },
             [this](std::uint16_t port, std::uint8_t width, std::uint32_t value) {
               Write(port, width, value);
             }});
}

void PciConfig::AddFunction(PciAddress function) {
  // These are the largest values that fit the 5-bit and 3-bit fields of the latch; a function
  // beyond them could never be selected through the ports.
  if (function.device > 31 || function.function > 7) {
    throw std::invalid_argument("PCI device numbers go up to 31 and function numbers up to 7");
  }
  if (!functions_.emplace(function, Space{}).second) {
    throw std::logic_error("the PCI function is already there");
  }
}

// This and the three accessors below bypass the ports: the latch is neither used nor changed,
// writes_ gets no entry, and an absent function throws instead of reading as ones.
std::uint8_t PciConfig::Read8(PciAddress function, std::uint8_t reg) const {
  return SpaceOf(functions_, function, reg, 1)[reg];
}

std::uint32_t PciConfig::Read32(PciAddress function, std::uint8_t reg) const {
  return Load(&SpaceOf(functions_, function, reg, 4)[reg], 4);
}

void PciConfig::Write8(PciAddress function, std::uint8_t reg, std::uint8_t value) {
  SpaceOf(functions_, function, reg, 1)[reg] = value;
}

void PciConfig::Write32(PciAddress function, std::uint8_t reg, std::uint32_t value) {
  Store(&SpaceOf(functions_, function, reg, 4)[reg], 4, value);
}

// Resolves a data port access to a function's space, or null if it selects nothing. The register
// number is set only when the result is non-null.
PciConfig::Space* PciConfig::Target(std::uint16_t port, std::uint8_t width, std::uint8_t& reg) {
  const unsigned lane = port - kDataPort;
  // For a port below kDataPort the lane has wrapped to a huge number, so the port is tested first.
  // An access may not leave the four data ports: width 2 at kDataPort + 3 makes 5 and is refused.
  // This also bounds the register, since 0xFC + lane + width is at most 256.
  if (port < kDataPort || lane + width > 4 || (latch_ & kEnable) == 0) {
    return nullptr;
  }
  const auto found = functions_.find(LatchedFunction(latch_));
  if (found == functions_.end()) {
    return nullptr;
  }
  // The latch picks the 4-byte group and the port picks the byte in it: a low latch byte of 0x10
  // and port kDataPort + 2 give register 0x12.
  reg = static_cast<std::uint8_t>((latch_ & 0xFC) + lane);
  return &found->second;
}

std::uint32_t PciConfig::Read(std::uint16_t port, std::uint8_t width) {
  // Only a full 4-byte access reaches the latch. A narrower one at the address port falls through
  // to Target, which refuses it, so it reads as ones.
  if (port == kAddressPort && width == 4) {
    return latch_;
  }
  std::uint8_t reg = 0;
  Space* space = Target(port, width, reg);
  return space != nullptr ? Load(&(*space)[reg], width)
                          : static_cast<std::uint32_t>(AllOnes(width));
}

void PciConfig::Write(std::uint16_t port, std::uint8_t width, std::uint32_t value) {
  if (port == kAddressPort && width == 4) {
    latch_ = value;
    return;
  }
  std::uint8_t reg = 0;
  if (Space* space = Target(port, width, reg); space != nullptr) {
    Store(&(*space)[reg], width, value);
    // Only writes that reached a function are logged, with the function and register already
    // resolved. Setting the latch or writing to an absent function leaves no entry here.
    writes_.push_back({LatchedFunction(latch_), reg, width, value});
  }
}

}  // namespace quarn::model
