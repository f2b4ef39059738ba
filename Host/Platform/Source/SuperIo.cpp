// The Super I/O configuration registers.
#include "SuperIo.h"

#include <stdexcept>

namespace quarn::model {

// Models configuration registers reached through an index port and a data port: software writes a
// register number to the first, then reads or writes the second. Registers below
// kFirstDeviceRegister are global; the others belong to the logical device chosen through
// kLogicalDeviceSelect. The index and the selection persist between accesses, so the order of port
// writes matters. Register and SetRegister bypass the ports and throw for an absent device, where
// a port read gives 0xFF and a port write is dropped.
SuperIo::SuperIo(IoBus& bus, std::initializer_list<std::uint8_t> logicalDevices) {
  for (const std::uint8_t ldn : logicalDevices) {
    devices_[ldn] = DeviceRegisters{};
  }
  bus.Claim(kIndexPort, kDataPort,
            {[this](std::uint16_t port, std::uint8_t width) { return Read(port, width); },
             [this](std::uint16_t port, std::uint8_t width, std::uint32_t value) {
               Write(port, width, value);
             }});
}

namespace {

// The registers of one logical device, const or not as the map is.
template <typename DeviceMap>
auto& DeviceRegistersOf(DeviceMap& devices, std::uint8_t ldn, std::uint8_t reg) {
  if (reg < SuperIo::kFirstDeviceRegister) {
    throw std::out_of_range("Super I/O register " + Hex(reg) +
                            " is global, not a logical-device register");
  }
  const auto found = devices.find(ldn);
  if (found == devices.end()) {
    throw std::out_of_range("the Super I/O has no logical device " + Hex(ldn));
  }
  return found->second;
}

}  // namespace

std::uint8_t SuperIo::Register(std::uint8_t ldn, std::uint8_t reg) const {
  return DeviceRegistersOf(devices_, ldn, reg)[reg];
}

void SuperIo::SetRegister(std::uint8_t ldn, std::uint8_t reg, std::uint8_t value) {
  DeviceRegistersOf(devices_, ldn, reg)[reg] = value;
}

// Joins two byte registers: high 0x03 and low 0xF8 give 0x3F8. Throws when the device is absent.
std::uint16_t SuperIo::IoBase(std::uint8_t ldn) const {
  return static_cast<std::uint16_t>(Register(ldn, kIoBaseHigh) << 8 | Register(ldn, kIoBaseLow));
}

std::uint32_t SuperIo::Read(std::uint16_t port, std::uint8_t width) {
  if (width != 1) {
    return static_cast<std::uint32_t>(AllOnes(width));
  }
  if (port == kIndexPort) {
    return index_;
  }
  // Tested before the global range, so that the select register is answered from selected_ and not
  // from global_.
  if (index_ == kLogicalDeviceSelect) {
    return selected_;
  }
  if (index_ < kFirstDeviceRegister) {
    return global_[index_];
  }
  // Write stores a selection without checking it, so the selected device may not exist.
  const auto found = devices_.find(selected_);
  return found != devices_.end() ? found->second[index_] : 0xFF;
}

void SuperIo::Write(std::uint16_t port, std::uint8_t width, std::uint32_t value) {
  if (width != 1) {
    return;
  }
  const auto byte = static_cast<std::uint8_t>(value);
  if (port == kIndexPort) {
    index_ = byte;
  } else if (index_ == kLogicalDeviceSelect) {
    selected_ = byte;
  } else if (index_ < kFirstDeviceRegister) {
    global_[index_] = byte;
  } else if (const auto found = devices_.find(selected_); found != devices_.end()) {
    found->second[index_] = byte;
  }
}

}  // namespace quarn::model
