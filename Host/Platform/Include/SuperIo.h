// A Super I/O with a Plug and Play style configuration port pair: index port
// 0x4E, data port 0x4F. Register 0x07 selects a logical device; registers
// 0x30 and up belong to the selected device (0x30 activate, 0x60/0x61 I/O
// base high/low, 0x70 IRQ). Registers below 0x30 are global. The chip
// answers without a configuration-mode entry sequence. Selecting a logical
// device the chip does not have makes its registers read all ones and drop
// writes. Only byte accesses reach the chip.
//
// Copyright (c) 2026, Quarn Firmware. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <map>

#include "IoBus.h"

namespace quarn::model {

class SuperIo {
 public:
  static constexpr std::uint16_t kIndexPort = 0x4E;
  static constexpr std::uint16_t kDataPort = 0x4F;
  static constexpr std::uint8_t kLogicalDeviceSelect = 0x07;
  static constexpr std::uint8_t kFirstDeviceRegister = 0x30;
  static constexpr std::uint8_t kActivate = 0x30;
  static constexpr std::uint8_t kIoBaseHigh = 0x60;
  static constexpr std::uint8_t kIoBaseLow = 0x61;
  static constexpr std::uint8_t kIrq = 0x70;

  SuperIo(IoBus& bus, std::initializer_list<std::uint8_t> logicalDevices);
  SuperIo(const SuperIo&) = delete;
  SuperIo& operator=(const SuperIo&) = delete;

  bool HasDevice(std::uint8_t ldn) const { return devices_.contains(ldn); }

  // Registers of one logical device (0x30..0xFF) without a bus access;
  // throw std::out_of_range for a device the chip does not have or a
  // global register number.
  std::uint8_t Register(std::uint8_t ldn, std::uint8_t reg) const;
  void SetRegister(std::uint8_t ldn, std::uint8_t reg, std::uint8_t value);

  std::uint8_t Activate(std::uint8_t ldn) const { return Register(ldn, kActivate); }
  void SetActivate(std::uint8_t ldn, std::uint8_t value) { SetRegister(ldn, kActivate, value); }
  std::uint16_t IoBase(std::uint8_t ldn) const;
  std::uint8_t Irq(std::uint8_t ldn) const { return Register(ldn, kIrq); }

  std::uint8_t Index() const { return index_; }
  std::uint8_t SelectedDevice() const { return selected_; }

 private:
  using DeviceRegisters = std::array<std::uint8_t, 256>;

  std::uint32_t Read(std::uint16_t port, std::uint8_t width);
  void Write(std::uint16_t port, std::uint8_t width, std::uint32_t value);

  std::map<std::uint8_t, DeviceRegisters> devices_;
  std::array<std::uint8_t, kFirstDeviceRegister> global_{};
  std::uint8_t index_ = 0;
  std::uint8_t selected_ = 0;
};

}  // namespace quarn::model
