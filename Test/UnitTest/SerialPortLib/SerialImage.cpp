/*
 * Supplies both sides of a serial port test: the access sequences a step is expected to make, and
 * the image whose functions make them. The sequence helpers only build values, which tests join
 * with Append and compare with the trace since the last mark. SerialImage looks its functions up
 * once, at construction, and calls them through the stored pointers. The tapped classes put a UART
 * behind a forwarding port range, so that a test can change its state in the middle of a library
 * call.
 */
#include "SerialImage.h"

#include <algorithm>

namespace quarn::test {

model::Access UartRead(std::uint16_t base, model::UartRegister reg, std::uint8_t value) {
  return model::PortRead(static_cast<std::uint16_t>(base + static_cast<std::uint8_t>(reg)), 1, value);
}

model::Access UartWrite(std::uint16_t base, model::UartRegister reg, std::uint8_t value) {
  return model::PortWrite(static_cast<std::uint16_t>(base + static_cast<std::uint8_t>(reg)), 1, value);
}

std::vector<model::Access> PciByteRead(std::uint32_t configAddress, std::uint8_t lane,
                                       std::uint8_t value, std::uint32_t savedLatch,
                                       bool interruptsEnabled) {
  std::vector<model::Access> accesses;
  if (interruptsEnabled) {
    accesses.push_back(model::InterruptChange(false));
  }
  accesses.push_back(model::PortRead(kCf8, 4, savedLatch));
  accesses.push_back(model::PortWrite(kCf8, 4, configAddress));
  accesses.push_back(model::PortRead(static_cast<std::uint16_t>(kCfc + lane), 1, value));
  accesses.push_back(model::PortWrite(kCf8, 4, savedLatch));
  if (interruptsEnabled) {
    accesses.push_back(model::InterruptChange(true));
  }
  return accesses;
}

// 0xFC is a multiple of four, so the dword address is the register itself and the byte comes from
// lane 0.
std::vector<model::Access> StrictSwitchRead(std::uint8_t value, std::uint32_t savedLatch) {
  return PciByteRead(0x800000FC, 0, value, savedLatch, true);
}

std::size_t CountOf(const std::vector<model::Access>& trace, const model::Access& access) {
  return static_cast<std::size_t>(std::count(trace.begin(), trace.end(), access));
}

void Append(std::vector<model::Access>& to, const std::vector<model::Access>& more) {
  to.insert(to.end(), more.begin(), more.end());
}

// The harness has to be the first member, since each lookup below goes through it. The type given
// to Symbol is the one the call uses, so it must match the library's signature, EFIAPI included;
// SerialPortWritable is bound without it.
SerialImage::SerialImage(std::string_view variant, model::Preset preset)
    : harness_(variant, preset),
      initialize_(harness_.Symbol<RETURN_STATUS(EFIAPI*)(VOID)>("SerialPortInitialize")),
      write_(harness_.Symbol<UINTN(EFIAPI*)(UINT8*, UINTN)>("SerialPortWrite")),
      read_(harness_.Symbol<decltype(read_)>("SerialPortRead")),
      poll_(harness_.Symbol<decltype(poll_)>("SerialPortPoll")),
      setControl_(harness_.Symbol<decltype(setControl_)>("SerialPortSetControl")),
      getControl_(harness_.Symbol<decltype(getControl_)>("SerialPortGetControl")),
      setAttributes_(harness_.Symbol<decltype(setAttributes_)>("SerialPortSetAttributes")),
      platformHook_(harness_.Symbol<RETURN_STATUS(EFIAPI*)(VOID)>("PlatformHookSerialPortInitialize")),
      pciRead8_(harness_.Symbol<UINT8(EFIAPI*)(UINTN)>("PciRead8")),
      debugAssert_(harness_.Symbol<VOID(EFIAPI*)(const CHAR8*, UINTN, const CHAR8*)>("DebugAssert")),
      writable_(harness_.Symbol<BOOLEAN (*)(UINTN)>("SerialPortWritable")) {}

UINTN SerialImage::Write(std::string_view bytes) {
  // One byte more than is written, so that even a flush gets a real buffer.
  std::vector<UINT8> buffer(bytes.size() + 1, 0);
  // The copy is needed because the library takes a non-const UINT8 pointer, while the view's bytes
  // are read-only.
  std::copy(bytes.begin(), bytes.end(), buffer.begin());
  return write_(buffer.data(), bytes.size());
}

// The handlers capture this, so the object must stay in place and outlive any port access the
// platform forwards to it.
TappedUart::TappedUart(model::Platform& platform, std::uint16_t base,
                       const model::Uart16550::Setup& setup)
    : uart_(ownBus_, base, setup) {
  platform.Io().Claim(
      base, static_cast<std::uint16_t>(base + 7),
      {[this](std::uint16_t port, std::uint8_t width) {
         // Calling an empty std::function throws, so without a tap the access is simply forwarded.
         if (tap_) {
           tap_(model::PortRead(port, width, 0), uart_);
         }
         return ownBus_.Read(port, width);
       },
       [this](std::uint16_t port, std::uint8_t width, std::uint32_t value) {
         if (tap_) {
           tap_(model::PortWrite(port, width, value), uart_);
         }
         ownBus_.Write(port, width, value);
       }});
}

namespace {

// Bit 7 of the line control value is clear, so offset 0 reaches the data register and not the
// divisor latch.
constexpr model::Uart16550::Setup kInitialized{.lcr = 0x03, .divisor = 1, .fcr = 0x01};

}  // namespace

// The image comes first because both UARTs claim ports on its platform.
TappedMirror::TappedMirror(std::string_view variant)
    : image_(variant, model::Preset::Bare),
      com1_(image_.Platform(), kCom1, kInitialized),
      com2_(image_.Platform(), kCom2, kInitialized) {
  image_.Platform().AddPci().AddFunction(model::board::kHostBridge);
}

TappedUart::Tap ModemStatusAfter(std::size_t after, std::uint8_t ready) {
  return [after, ready, reads = std::size_t{0}](const model::Access& access,
                                                model::Uart16550& uart) mutable {
    const auto msr = static_cast<std::uint64_t>(uart.Base() + static_cast<std::uint8_t>(kMsr));
    // The order of the conditions matters: the counter advances only on MSR reads. With after = 3,
    // reads 1 and 2 pass untouched, and the third sets the status before the UART answers. Later
    // reads set it again, and 0 acts like 1.
    if (access.kind == model::AccessKind::IoRead && access.address == msr && ++reads >= after) {
      uart.SetMsr(ready);
    }
  };
}

}  // namespace quarn::test
