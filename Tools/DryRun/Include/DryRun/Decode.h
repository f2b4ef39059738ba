// Decoding the model's trace into what each access means for the hardware:
// which UART register under which divisor-latch state, which PCI function
// and register the CF8 latch selected for a CFC access, which Super I/O
// logical device a data-port write reaches, which CMOS byte is read, which
// register of the chipset's window an MMIO access touches, and what a
// boot-service call passed and got back.
//
// The decoder learns what it needs (latch, indexes, LCR, window base) from
// the trace alone, in order; the platform view only says whether anything
// answers at an address, so that all-ones reads are named as such.
//
// Copyright (c) 2026, Quarn Firmware. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Platform.h"

namespace quarn::dryrun {

// The mirrored UART pair, in the order the driver handles it.
inline constexpr std::array<std::uint16_t, 2> kUartBases = {model::board::kCom1, model::board::kCom2};

// What the platform has at an address. Each member may be empty, which
// counts as "something answers".
struct PlatformView {
  std::function<bool(std::uint16_t port)> portAnswers;
  std::function<bool(std::uint64_t address)> memoryMapped;
  std::function<bool(model::PciAddress function)> pciFunctionPresent;
};

PlatformView ViewOf(model::Platform& platform);

// Names for handles and pointers that are the same from run to run, so two
// traces can be compared: "image handle", "handle#2", "pool#1+0x10",
// "&mDebugMaskProtocol". Handles and pool blocks are numbered in the order
// the trace first shows them.
class Names {
 public:
  // A loaded image: `anyAddress` lies inside it; `tag` is appended to its
  // symbols ("" for the first load, " [load 2]" for the second).
  void AddImage(const void* anyAddress, std::string tag);
  void NameHandle(EFI_HANDLE handle, std::string name);
  bool Knows(EFI_HANDLE handle) const;
  // The handle's name; an unknown handle gets the next "handle#N".
  std::string Handle(EFI_HANDLE handle);
  // A pool block handed out by AllocatePool; named "pool#N".
  void AddPoolBlock(const void* pointer, std::uint64_t size);
  // "NULL", "pool#N" (+ offset), "&symbol" (+ offset, + image tag), or the
  // address in hex when nothing else fits.
  std::string Pointer(const void* pointer) const;

 private:
  struct Image {
    const void* base;
    std::string tag;
  };
  struct Block {
    std::uintptr_t start;
    std::uint64_t size;
    std::string name;
  };

  std::vector<Image> images_;
  std::map<EFI_HANDLE, std::string> handles_;
  unsigned nextHandle_ = 1;
  std::vector<Block> blocks_;  // newest last; a freed block's memory may come back
};

// "gEfiDebugMaskProtocolGuid" for the GUIDs the driver uses, else the GUID.
std::string GuidName(const model::Guid& guid);
// "EFI_OUT_OF_RESOURCES" and so on, else the value in hex.
std::string StatusName(EFI_STATUS status);
// A byte as text: printable ASCII as is, backslash and control bytes as C
// escapes (\r, \n, \t, \xNN).
std::string EscapeByte(std::uint8_t byte);
std::string EscapeBytes(const std::vector<std::uint8_t>& bytes);

// A value as "0x" and `digits` upper-case hex digits at least.
std::string HexDigits(std::uint64_t value, int digits);
inline std::string Hex2(std::uint64_t value) { return HexDigits(value, 2); }
inline std::string Hex8(std::uint64_t value) { return HexDigits(value, 8); }

// Field decodes shared by the trace and the final state.
std::string LineSettings(std::uint8_t lcr);          // "8N1"
std::string LpcDecodeText(std::uint16_t decode);     // "COM A 0x3F8, COM B 0x2F8, ..."
std::string LpcEnableText(std::uint16_t enable);     // "COM A, COM B, floppy, ..."
std::string BaudText(std::uint16_t divisor);         // "19200 baud (divisor 6)"
std::string PciFunctionText(model::PciAddress function);  // "0:31.1"

class Decoder {
 public:
  Decoder(PlatformView view, Names& names) : view_(std::move(view)), names_(names) {}

  // The access as recorded: "out8  0x03FB  0x80", "call".
  static std::string Raw(const model::Access& access);
  // What the access means; follows the trace's state, so accesses must be
  // given in trace order.
  std::string Meaning(const model::Access& access);

 private:
  struct UartTrack {
    std::optional<std::uint8_t> lcr;
    std::optional<std::uint8_t> dlm;
  };

  std::string Port(const model::Access& access);
  std::string Memory(const model::Access& access);
  std::string Call(const model::ServiceCall& call);
  std::string Uart(std::uint16_t base, const model::Access& access);
  std::string Cmos(const model::Access& access);
  std::string SuperIo(const model::Access& access);
  std::string PciAddressPort(const model::Access& access);
  std::string PciData(const model::Access& access);
  std::string Absent(const model::Access& access) const;

  PlatformView view_;
  Names& names_;
  std::map<std::uint16_t, UartTrack> uarts_;
  std::uint8_t cmosIndex_ = 0;
  std::map<std::uint8_t, std::uint8_t> levelBytes_;
  std::uint8_t sioIndex_ = 0;
  std::optional<std::uint8_t> sioDevice_;
  std::map<std::uint8_t, std::uint8_t> sioBaseHigh_;
  std::optional<std::uint32_t> latch_;
  std::optional<std::uint32_t> savedLatch_;
  bool dataSinceSave_ = false;
  std::optional<std::uint64_t> windowBase_;
};

}  // namespace quarn::dryrun
