// The 16550-compatible UART.
#include "Uart16550.h"

namespace quarn::model {

Uart16550::Uart16550(IoBus& bus, std::uint16_t base, const Setup& setup)
    : base_(base),
      lcr_(setup.lcr),
      divisor_(setup.divisor),
      fcr_(setup.fcr),
      ier_(setup.ier),
      mcr_(setup.mcr),
      msr_(setup.msr) {
  // The claim covers the eight registers from base to base + 7. The handlers capture this, so the
  // UART must stay at its address for as long as the bus may call them.
  bus.Claim(base, static_cast<std::uint16_t>(base + 7),
            {[this](std::uint16_t port, std::uint8_t width) { return Read(port, width); },
             [this](std::uint16_t port, std::uint8_t width, std::uint32_t value) {
               Write(port, width, value);
             }});
}

void Uart16550::HoldTransmitterBusy(std::size_t reads, std::uint8_t bits) {
  busyReads_ = reads;
  // Only the two transmitter bits can be held; other bits in the argument are dropped, so data
  // ready cannot be masked this way.
  busyBits_ = bits & (kLsrThrEmpty | kLsrTransmitterEmpty);
}

std::uint32_t Uart16550::Read(std::uint16_t port, std::uint8_t width) {
  // A wider access does not reach the registers: it takes no received byte and does not count as a
  // line status read.
  if (width != 1) {
    return static_cast<std::uint32_t>(AllOnes(width));
  }
  return ReadRegister(static_cast<UartRegister>(port - base_));
}

void Uart16550::Write(std::uint16_t port, std::uint8_t width, std::uint32_t value) {
  if (width == 1) {
    WriteRegister(static_cast<UartRegister>(port - base_), static_cast<std::uint8_t>(value));
  }
}

std::uint8_t Uart16550::ReadRegister(UartRegister reg) {
  switch (reg) {
    case UartRegister::Data: {
      // With DLAB set, the first two offsets reach the divisor latch, so this read leaves the
      // receive queue alone.
      if (Dlab()) {
        return static_cast<std::uint8_t>(divisor_ & 0xFF);
      }
      if (received_.empty()) {
        return 0x00;
      }
      const std::uint8_t byte = received_.front();
      received_.pop_front();
      return byte;
    }
    case UartRegister::InterruptEnable:
      return Dlab() ? static_cast<std::uint8_t>(divisor_ >> 8) : ier_;
    case UartRegister::InterruptId: {
      // A forced value wins over the real FIFO state. It is masked to the FIFO bits, so it cannot
      // disturb the rest of the register: a forced 0x80 reads back as 0x81.
      const std::uint8_t fifoBits =
          forcedIirFifoBits_.value_or(FifoEnabled() ? kIirFifoBits : std::uint8_t{0});
      return static_cast<std::uint8_t>((fifoBits & kIirFifoBits) | kIirNoInterrupt);
    }
    case UartRegister::LineControl:
      return lcr_;
    case UartRegister::ModemControl:
      return mcr_;
    case UartRegister::LineStatus: {
      ++lsrReads_;
      std::uint8_t lsr = kLsrThrEmpty | kLsrTransmitterEmpty;
      // Time is counted in line status reads. After a hold of 2, two reads show the held bits
      // clear and the third shows them set.
      if (busyReads_ > 0) {
        --busyReads_;
        lsr = static_cast<std::uint8_t>(lsr & ~busyBits_);
      }
      if (!received_.empty()) {
        lsr |= kLsrDataReady;
      }
      return lsr;
    }
    case UartRegister::ModemStatus:
      return msr_;
    case UartRegister::Scratch:
      return scratch_;
  }
  return 0xFF;
}

void Uart16550::WriteRegister(UartRegister reg, std::uint8_t value) {
  switch (reg) {
    case UartRegister::Data:
      if (Dlab()) {
        // Each half is replaced alone: from 0x0001, writing 0x0C here gives 0x000C, and 0x01 to
        // the next offset then gives 0x010C.
        divisor_ = static_cast<std::uint16_t>((divisor_ & 0xFF00) | value);
      } else {
        // A byte written while busy is counted as an overrun but still stored, so a test can see
        // both the mistake and the full text.
        if (busyReads_ > 0) {
          ++overrunWrites_;
        }
        transmitted_.push_back(value);
      }
      break;
    case UartRegister::InterruptEnable:
      if (Dlab()) {
        divisor_ = static_cast<std::uint16_t>((divisor_ & 0x00FF) | (value << 8));
      } else {
        ier_ = value & 0x0F;
      }
      break;
    case UartRegister::InterruptId:
      // Writes at this offset go to the FIFO control register, reads to interrupt identification.
      // The raw value is logged, whatever SetFifoControl makes of it.
      fcrWrites_.push_back(value);
      SetFifoControl(value);
      break;
    case UartRegister::LineControl:
      lcr_ = value;
      break;
    case UartRegister::ModemControl:
      mcr_ = value & 0x1F;
      break;
    case UartRegister::LineStatus:
    case UartRegister::ModemStatus:
      // Read-only on this UART; the write goes nowhere.
      break;
    case UartRegister::Scratch:
      scratch_ = value;
      break;
  }
}

}  // namespace quarn::model
