// A whole platform: the trace, the I/O bus, the MMIO map, the processor,
// the firmware and whichever devices a test or a preset adds. Devices are
// absent until added; once added they stay for the platform's lifetime.
//
// Image code finds the platform through one current-platform pointer, the
// only global of the model, set for a scope by PlatformScope.
//
// Copyright (c) 2026, Quarn Firmware. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string_view>

#include "Cmos.h"
#include "Cpu.h"
#include "Firmware.h"
#include "IoBus.h"
#include "MmioMap.h"
#include "PciConfig.h"
#include "PortSink.h"
#include "SuperIo.h"
#include "Trace.h"
#include "Uart16550.h"

namespace quarn::model {

class Platform {
 public:
  Platform();
  Platform(const Platform&) = delete;
  Platform& operator=(const Platform&) = delete;

  model::Trace& Trace() { return trace_; }
  IoBus& Io() { return io_; }
  MmioMap& Mmio() { return mmio_; }
  model::Cpu& Cpu() { return cpu_; }
  model::Firmware& Firmware() { return firmware_; }

  // Adding a device claims its ports; each throws std::logic_error when the
  // device (or another on its ports) is already there.
  model::Cmos& AddCmos();
  Uart16550& AddUart(std::uint16_t base, const Uart16550::Setup& setup = {});
  model::SuperIo& AddSuperIo(std::initializer_list<std::uint8_t> logicalDevices = {2, 3});
  PciConfig& AddPci();
  model::PortSink& AddPortSink(std::uint16_t port = PortSink::kDefaultPort);

  // The devices; each throws std::logic_error when the device is absent.
  model::Cmos& Cmos();
  Uart16550& Uart(std::uint16_t base);
  model::SuperIo& SuperIo();
  PciConfig& Pci();
  model::PortSink& PortSink();

  bool HasCmos() const { return cmos_ != nullptr; }
  bool HasUart(std::uint16_t base) const { return uarts_.contains(base); }
  bool HasSuperIo() const { return superIo_ != nullptr; }
  bool HasPci() const { return pci_ != nullptr; }
  bool HasPortSink() const { return portSink_ != nullptr; }

 private:
  // Devices hold their bus handlers, so they live at fixed addresses.
  model::Trace trace_;
  IoBus io_{trace_};
  MmioMap mmio_{trace_};
  model::Cpu cpu_{trace_};
  model::Firmware firmware_{trace_};
  std::unique_ptr<model::Cmos> cmos_;
  std::map<std::uint16_t, std::unique_ptr<Uart16550>> uarts_;
  std::unique_ptr<model::SuperIo> superIo_;
  std::unique_ptr<PciConfig> pci_;
  std::unique_ptr<model::PortSink> portSink_;
};

// ---- The current platform

// The platform image code reaches now, or nullptr.
Platform* CurrentPlatform() noexcept;
// The current platform; with none, prints which call needed it to stderr and
// aborts (image code cannot take an exception).
Platform& RequireCurrentPlatform(const char* caller) noexcept;

// Makes a platform current for its lifetime and restores the one before.
class PlatformScope {
 public:
  explicit PlatformScope(Platform& platform);
  ~PlatformScope();
  PlatformScope(const PlatformScope&) = delete;
  PlatformScope& operator=(const PlatformScope&) = delete;

 private:
  Platform* previous_;
};

// ---- Presets

enum class Preset {
  // The board the driver is written for: CMOS, UARTs at 0x3F8 and 0x2F8 as
  // left at reset, the Super I/O with logical devices 2 and 3 inactive, the
  // host bridge (0:0.0, byte 0xFC = 0), the LPC bridge (0:31.0), the
  // private register window (0:31.1, register 0x10 = 0xFD000000) with its
  // decode and enable mirrors, the port 0xE8 sink, and a HOB list holding
  // only its end published in the configuration table.
  Board,
  // QEMU's q35 machine under OVMF: CMOS, both UARTs as OVMF leaves them
  // (8N1, divisor 1, FIFO on), no Super I/O, the host bridge (byte 0xFC
  // reads 0), the LPC bridge, no 0:31.1 and no register window, the port
  // 0xE8 sink, and the HOB list as on Board.
  Q35,
  // QEMU's i440fx machine (pc) under OVMF: as Q35, but nothing at PCI
  // 0:31.0 either, so the whole of device 31 reads all ones; the driver's
  // write of the LPC decode there is dropped.
  Pc,
  // Nothing answers: every port and memory read returns all ones; the
  // firmware has no configuration table.
  Bare,
};

// Values of the Board preset.
namespace board {
inline constexpr PciAddress kHostBridge{0, 0, 0};
inline constexpr PciAddress kLpcBridge{0, 31, 0};
inline constexpr PciAddress kRegisterWindowFunction{0, 31, 1};
inline constexpr std::uint8_t kStrictFifoRegister = 0xFC;
inline constexpr std::uint8_t kLpcDecodeRegister = 0x80;
inline constexpr std::uint8_t kRegisterWindowBar = 0x10;
inline constexpr std::uint32_t kRegisterWindow = 0xFD000000;
inline constexpr std::uint64_t kDecodeMirrorOffset = 0xEF2770;
inline constexpr std::uint64_t kEnableMirrorOffset = 0xEF2774;
inline constexpr std::uint16_t kCom1 = 0x3F8;
inline constexpr std::uint16_t kCom2 = 0x2F8;
}  // namespace board

void ApplyPreset(Platform& platform, Preset preset);
std::unique_ptr<Platform> MakePlatform(Preset preset);
std::string_view PresetName(Preset preset);  // "board", "q35", "pc", "bare"
std::optional<Preset> PresetFromName(std::string_view name);

// Sets register 0x10 of 0:31.1 and moves the two mirror registers to the
// window it describes (value with the low 8 bits cleared), keeping their
// contents. Throws std::logic_error when the platform has no 0:31.1 or no
// mirrors.
void PlaceRegisterWindow(Platform& platform, std::uint32_t windowRegister);

}  // namespace quarn::model
