// A 16550-compatible UART at an I/O base, eight byte-wide registers.
//
//   +0  THR (write) / RBR (read); DLL while LCR.DLAB is set
//   +1  IER;                      DLM while LCR.DLAB is set
//   +2  IIR (read) / FCR (write)
//   +3  LCR   +4 MCR   +5 LSR   +6 MSR   +7 SCR
//
// Transmission is instant: LSR reads "holding register and transmitter
// empty" unless a test holds those bits clear for a number of LSR reads.
// Received bytes are what a test queues with Receive: LSR's data-ready bit
// is set while any is queued, and each RBR read (DLAB clear) takes the next;
// with none queued RBR reads 0.
// IIR reads "no interrupt pending" with its FIFO status bits set while the
// FIFO is enabled. Only byte accesses reach the device; wider ones read all
// ones and are dropped.
//
// Copyright (c) 2026, Quarn Firmware. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "IoBus.h"

namespace quarn::model {

enum class UartRegister : std::uint8_t {
  Data = 0,             // THR / RBR, DLL under DLAB
  InterruptEnable = 1,  // IER, DLM under DLAB
  InterruptId = 2,      // IIR on read, FCR on write
  LineControl = 3,
  ModemControl = 4,
  LineStatus = 5,
  ModemStatus = 6,
  Scratch = 7,
};

class Uart16550 {
 public:
  static constexpr std::uint8_t kLcrDlab = 0x80;
  static constexpr std::uint8_t kLsrDataReady = 0x01;
  static constexpr std::uint8_t kLsrThrEmpty = 0x20;
  static constexpr std::uint8_t kLsrTransmitterEmpty = 0x40;
  static constexpr std::uint8_t kFcrFifoEnable = 0x01;
  static constexpr std::uint8_t kFcrResetMask = 0x06;  // self-clearing FIFO resets
  static constexpr std::uint8_t kIirFifoBits = 0xC0;
  static constexpr std::uint8_t kIirNoInterrupt = 0x01;

  // The state earlier firmware left the UART in.
  struct Setup {
    std::uint8_t lcr = 0x00;
    std::uint16_t divisor = 0x0000;
    std::uint8_t fcr = 0x00;
    std::uint8_t ier = 0x00;
    std::uint8_t mcr = 0x00;
    std::uint8_t msr = 0x00;
  };

  Uart16550(IoBus& bus, std::uint16_t base, const Setup& setup);
  Uart16550(IoBus& bus, std::uint16_t base) : Uart16550(bus, base, Setup{}) {}
  Uart16550(const Uart16550&) = delete;
  Uart16550& operator=(const Uart16550&) = delete;

  std::uint16_t Base() const { return base_; }

  std::uint8_t Lcr() const { return lcr_; }
  std::uint8_t Ier() const { return ier_; }
  std::uint8_t Mcr() const { return mcr_; }
  std::uint8_t Msr() const { return msr_; }
  std::uint16_t Divisor() const { return divisor_; }
  bool FifoEnabled() const { return (fcr_ & kFcrFifoEnable) != 0; }
  // The last value written to FCR (or the setup's), reset bits included.
  std::uint8_t Fcr() const { return fcr_; }
  // Every FCR write through the bus, in order.
  const std::vector<std::uint8_t>& FcrWrites() const { return fcrWrites_; }

  // Every byte written to THR with DLAB clear, in order.
  const std::vector<std::uint8_t>& Transmitted() const { return transmitted_; }
  std::string TransmittedText() const { return {transmitted_.begin(), transmitted_.end()}; }
  void ClearTransmitted() { transmitted_.clear(); }

  // Bytes arriving on the line, read in order through RBR.
  void Receive(std::string_view bytes) { received_.insert(received_.end(), bytes.begin(), bytes.end()); }
  // How many received bytes RBR has not yet given out.
  std::size_t PendingReceived() const { return received_.size(); }

  std::size_t LsrReads() const { return lsrReads_; }
  // THR writes made while LSR still reported the transmitter busy: bytes a
  // real UART would have lost.
  std::size_t OverrunWrites() const { return overrunWrites_; }

  // State changes without a bus access, for setup.
  void SetLcr(std::uint8_t value) { lcr_ = value; }
  void SetDivisor(std::uint16_t value) { divisor_ = value; }
  void SetFifoControl(std::uint8_t fcr) { fcr_ = fcr; }
  void SetMsr(std::uint8_t value) { msr_ = value; }

  // The next `reads` LSR reads return `bits` (of 0x60) clear.
  void HoldTransmitterBusy(std::size_t reads,
                           std::uint8_t bits = kLsrThrEmpty | kLsrTransmitterEmpty);
  // IIR bits 7:6 read `bits` instead of following the FIFO enable; nullopt
  // goes back to following it.
  void ForceIirFifoBits(std::optional<std::uint8_t> bits) { forcedIirFifoBits_ = bits; }

 private:
  std::uint32_t Read(std::uint16_t port, std::uint8_t width);
  void Write(std::uint16_t port, std::uint8_t width, std::uint32_t value);
  std::uint8_t ReadRegister(UartRegister reg);
  void WriteRegister(UartRegister reg, std::uint8_t value);
  bool Dlab() const { return (lcr_ & kLcrDlab) != 0; }

  std::uint16_t base_;
  std::uint8_t lcr_;
  std::uint16_t divisor_;
  std::uint8_t fcr_;
  std::uint8_t ier_;
  std::uint8_t mcr_;
  std::uint8_t msr_;
  std::uint8_t scratch_ = 0;
  std::vector<std::uint8_t> fcrWrites_;
  std::vector<std::uint8_t> transmitted_;
  std::deque<std::uint8_t> received_;
  std::size_t lsrReads_ = 0;
  std::size_t busyReads_ = 0;
  std::uint8_t busyBits_ = 0;
  std::size_t overrunWrites_ = 0;
  std::optional<std::uint8_t> forcedIirFifoBits_;
};

}  // namespace quarn::model
