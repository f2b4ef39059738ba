// The serial console of one host image variant on a platform of the model:
// the mirrored serial port library's functions, the platform hook's and the
// PCI byte read bound by name, and the expected access sequences of the
// hardware steps they are built from.
//
// Copyright (c) 2026, Quarn Firmware. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "DriverHarness.h"
#include "TraceQueries.h"

extern "C" {
#include <Uefi.h>
#include <Library/SerialPortLib.h>
}

namespace quarn::test {

inline constexpr std::uint16_t kCom1 = model::board::kCom1;
inline constexpr std::uint16_t kCom2 = model::board::kCom2;
inline constexpr std::uint16_t kCf8 = model::PciConfig::kAddressPort;
inline constexpr std::uint16_t kCfc = model::PciConfig::kDataPort;
inline constexpr std::uint8_t kBaudSelectOffset = 0x6F;

// UART registers by the name the 16550 gives them for the access made.
inline constexpr model::UartRegister kThr = model::UartRegister::Data;
inline constexpr model::UartRegister kRbr = model::UartRegister::Data;
inline constexpr model::UartRegister kDll = model::UartRegister::Data;
inline constexpr model::UartRegister kDlm = model::UartRegister::InterruptEnable;
inline constexpr model::UartRegister kIir = model::UartRegister::InterruptId;
inline constexpr model::UartRegister kFcr = model::UartRegister::InterruptId;
inline constexpr model::UartRegister kLcr = model::UartRegister::LineControl;
inline constexpr model::UartRegister kMcr = model::UartRegister::ModemControl;
inline constexpr model::UartRegister kLsr = model::UartRegister::LineStatus;
inline constexpr model::UartRegister kMsr = model::UartRegister::ModemStatus;

// One port access to a register of the UART at `base`.
model::Access UartRead(std::uint16_t base, model::UartRegister reg, std::uint8_t value);
model::Access UartWrite(std::uint16_t base, model::UartRegister reg, std::uint8_t value);

// The accesses of one PCI configuration byte read through the CF8/CFC
// mechanism: interrupts off (traced only when they were on), the address
// latch saved, the function's dword selected, the byte read from its lane,
// the latch put back, interrupts on again only when they were on before.
std::vector<model::Access> PciByteRead(std::uint32_t configAddress, std::uint8_t lane,
                                       std::uint8_t value, std::uint32_t savedLatch,
                                       bool interruptsEnabled);

// The read of the strict-FIFO switch (host bridge byte 0xFC) with the latch
// holding `savedLatch` and interrupts enabled, as SerialPortWrite makes it.
std::vector<model::Access> StrictSwitchRead(std::uint8_t value, std::uint32_t savedLatch = 0);

// The number of accesses in `trace` equal to `access`.
std::size_t CountOf(const std::vector<model::Access>& trace, const model::Access& access);

// `to` with `more` appended.
void Append(std::vector<model::Access>& to, const std::vector<model::Access>& more);

class SerialImage {
 public:
  explicit SerialImage(std::string_view variant = "default",
                       model::Preset preset = model::Preset::Board);

  DriverHarness& Harness() { return harness_; }
  model::Platform& Platform() { return harness_.Platform(); }
  model::Trace& Trace() { return harness_.Trace(); }

  // The library class functions, called as their callers call them.
  RETURN_STATUS Initialize() { return initialize_(); }
  // Writes the bytes from a buffer of its own; an empty view is a flush.
  UINTN Write(std::string_view bytes);
  UINTN WriteNull(UINTN numberOfBytes) { return write_(nullptr, numberOfBytes); }
  UINTN Read(UINT8* buffer, UINTN numberOfBytes) { return read_(buffer, numberOfBytes); }
  bool Poll() { return poll_() != FALSE; }
  RETURN_STATUS SetControl(UINT32 control) { return setControl_(control); }
  RETURN_STATUS GetControl(UINT32* control) { return getControl_(control); }
  RETURN_STATUS SetAttributes(UINT64* baudRate, UINT32* receiveFifoDepth, UINT32* timeout,
                              EFI_PARITY_TYPE* parity, UINT8* dataBits, EFI_STOP_BITS_TYPE* stopBits) {
    return setAttributes_(baudRate, receiveFifoDepth, timeout, parity, dataBits, stopBits);
  }
  RETURN_STATUS PlatformHook() { return platformHook_(); }
  UINT8 PciRead8(UINTN address) { return pciRead8_(address); }
  void DebugAssert(const char* fileName, UINTN lineNumber, const char* description) {
    debugAssert_(fileName, lineNumber, description);
  }
  // The internal ones; the chipset steps exist only where the board's
  // platform hook is built in.
  void ProgramLpcDecode() { harness_.Symbol<void (*)(void)>("ProgramLpcDecode")(); }
  bool Writable(UINTN base) { return writable_(base) != 0; }

  // The accesses made since the last Mark().
  void Mark() { mark_ = Trace().Size(); }
  std::vector<model::Access> SinceMark() { return Trace().Since(mark_); }

 private:
  DriverHarness harness_;
  RETURN_STATUS(EFIAPI* initialize_)(VOID);
  UINTN(EFIAPI* write_)(UINT8*, UINTN);
  UINTN(EFIAPI* read_)(UINT8*, UINTN);
  BOOLEAN(EFIAPI* poll_)(VOID);
  RETURN_STATUS(EFIAPI* setControl_)(UINT32);
  RETURN_STATUS(EFIAPI* getControl_)(UINT32*);
  RETURN_STATUS(EFIAPI* setAttributes_)(UINT64*, UINT32*, UINT32*, EFI_PARITY_TYPE*, UINT8*,
                                        EFI_STOP_BITS_TYPE*);
  RETURN_STATUS(EFIAPI* platformHook_)(VOID);
  UINT8(EFIAPI* pciRead8_)(UINTN);
  VOID(EFIAPI* debugAssert_)(const CHAR8*, UINTN, const CHAR8*);
  BOOLEAN (*writable_)(UINTN);
  std::size_t mark_ = 0;
};

// A UART whose port accesses a test can act on before the UART sees them:
// it sits on a bus of its own, and the platform's ports for it forward
// there through `tap`. The tap gets the access about to happen (a read's
// value is not known yet) and the UART, whose state it may change for that
// very access. Platforms with a tapped UART start from the bare preset.
class TappedUart {
 public:
  using Tap = std::function<void(const model::Access& access, model::Uart16550& uart)>;

  TappedUart(model::Platform& platform, std::uint16_t base, const model::Uart16550::Setup& setup);
  TappedUart(const TappedUart&) = delete;
  TappedUart& operator=(const TappedUart&) = delete;

  model::Uart16550& Uart() { return uart_; }
  void SetTap(Tap tap) { tap_ = std::move(tap); }

 private:
  model::Trace ownTrace_;
  model::IoBus ownBus_{ownTrace_};
  model::Uart16550 uart_;
  Tap tap_;
};

// The mirror pair, both tapped, on the bare preset with the host bridge
// added (byte 0xFC = 0): what SerialPortWrite needs and nothing else. Both
// UARTs are set up as SerialPortInitialize leaves them (8N1, FIFO on).
class TappedMirror {
 public:
  explicit TappedMirror(std::string_view variant);

  SerialImage& Image() { return image_; }
  TappedUart& Com1() { return com1_; }
  TappedUart& Com2() { return com2_; }

 private:
  SerialImage image_;
  TappedUart com1_;
  TappedUart com2_;
};

// A tap that makes the UART's modem status read `ready` from its `after`-th
// MSR read on (counting from 1); earlier reads see the status it had.
TappedUart::Tap ModemStatusAfter(std::size_t after, std::uint8_t ready);

}  // namespace quarn::test
