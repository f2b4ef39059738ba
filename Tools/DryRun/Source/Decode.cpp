// Decoding trace entries.
#include "DryRun/Decode.h"

#include <dlfcn.h>

#include <array>
#include <cstdio>
#include <span>
#include <stdexcept>
#include <string_view>

#include "DryRun/Options.h"

extern "C" {
#include <Protocol/QuarnRuxelInterface.h>
}

namespace quarn::dryrun {

namespace {

// The baud rate at divisor 1. BaudText divides it by the divisor, so divisor 6 gives 19200.
constexpr std::uint32_t kUartClock = 115200;

constexpr EFI_GUID kRuxelGuid = QUARN_RUXEL_INTERFACE_PROTOCOL_GUID;

// The width counts bytes and each byte takes two hex digits, so the 2-byte value 0x2F8 prints as
// 0x02F8.
std::string HexWidth(std::uint64_t value, std::uint8_t width) { return HexDigits(value, width * 2); }

bool IsRead(const model::Access& access) {
  return access.kind == model::AccessKind::IoRead || access.kind == model::AccessKind::MmioRead;
}

// "a, b and c".
std::string JoinAnd(const std::vector<std::string>& items) {
  std::string text;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) {
      // The last item is joined with "and", those before it with a comma. A single item stands
      // alone and an empty list gives empty text, which WithComma and Parenthesised then leave
      // out.
      text += i + 1 == items.size() ? " and " : ", ";
    }
    text += items[i];
  }
  return text;
}

// One named flag of a register. The tables of these may also skip bits, either because they are
// reported elsewhere or because they are not shown.
struct Bit {
  std::uint32_t mask;
  std::string_view name;
};

// Names come out in table order, and a set bit without a table entry is dropped without a trace in
// the text.
std::vector<std::string> SetBits(std::uint32_t value, std::span<const Bit> bits) {
  std::vector<std::string> names;
  for (const Bit& bit : bits) {
    if ((value & bit.mask) != 0) {
      names.emplace_back(bit.name);
    }
  }
  return names;
}

// Empty text stays empty, so a decoder with nothing to say adds no bare brackets to the line.
std::string Parenthesised(const std::string& text) { return text.empty() ? text : " (" + text + ")"; }

// The comma appears only when both parts have text, so callers can pass optional parts without
// testing them first.
std::string WithComma(std::string head, const std::string& tail) {
  if (head.empty()) {
    return tail;
  }
  return tail.empty() ? head : head + ", " + tail;
}

// ---- UART fields

std::string IirText(std::uint8_t iir) {
  std::string fifo;
  switch (iir & 0xC0) {
    case 0x00:
      fifo = "no FIFO";
      break;
    case 0x80:
      fifo = "FIFO enabled but unusable";
      break;
    case 0xC0:
      fifo = "FIFOs enabled";
      break;
    default:
      fifo = "FIFO bits 01 (reserved)";
      break;
  }
  // Bit 0 works in reverse: clear means that an interrupt is pending, and bits 3:1 then name its
  // source. 0xC1 reads "FIFOs enabled, no interrupt pending"; 0xC2 selects source 1, "holding
  // register empty".
  if ((iir & 0x01) != 0) {
    return fifo + ", no interrupt pending";
  }
  static constexpr std::array<std::string_view, 8> kSources = {
      "modem status", "holding register empty", "received data", "line status",
      "source 4",     "source 5",               "character timeout", "source 7"};
  return fifo + ", " + std::string(kSources[(iir >> 1) & 0x07]) + " interrupt pending";
}

std::string FcrText(std::uint8_t fcr) {
  // With the enable bit clear the other bits are not decoded, so 0x06 reads "FIFOs off" although
  // both reset bits are set.
  if ((fcr & 0x01) == 0) {
    return "FIFOs off";
  }
  std::string text = (fcr & 0x20) != 0 ? "FIFO on, 64 bytes" : "FIFO on, 16 bytes";
  std::vector<std::string> resets;
  if ((fcr & 0x02) != 0) {
    resets.emplace_back("receive");
  }
  if ((fcr & 0x04) != 0) {
    resets.emplace_back("transmit");
  }
  if (!resets.empty()) {
    // The noun follows the number of resets: 0x03 gives "receive FIFO reset" and 0x07 gives
    // "receive and transmit FIFOs reset".
    text += ", " + JoinAnd(resets) + (resets.size() == 1 ? " FIFO reset" : " FIFOs reset");
  }
  if ((fcr & 0x08) != 0) {
    text += ", DMA mode 1";
  }
  static constexpr std::array<int, 4> kTrigger = {1, 4, 8, 14};
  // Trigger bits 00 add no text. The shift of an 8-bit value by 6 leaves 0 to 3, which keeps the
  // index inside the table.
  if ((fcr & 0xC0) != 0) {
    text += ", receive trigger " + std::to_string(kTrigger[fcr >> 6]) + " bytes";
  }
  return text;
}

std::string LsrText(std::uint8_t lsr) {
  static constexpr std::array<Bit, 6> kBits = {{{0x01, "data ready"},
                                                {0x02, "overrun"},
                                                {0x04, "parity error"},
                                                {0x08, "framing error"},
                                                {0x10, "break"},
                                                {0x80, "receive FIFO error"}}};
  std::string text;
  // Bits 5 and 6 are judged together because only their combination tells an idle transmitter from
  // one still sending. They are therefore missing from the table above, which would otherwise
  // report them twice. 0x61 reads "holding register and transmitter empty, data ready".
  switch (lsr & 0x60) {
    case 0x60:
      text = "holding register and transmitter empty";
      break;
    case 0x20:
      text = "holding register empty, transmitter busy";
      break;
    case 0x40:
      text = "transmitter empty, holding register full";
      break;
    default:
      text = "transmitter busy";
      break;
  }
  return WithComma(text, JoinAnd(SetBits(lsr, kBits)));
}

std::string McrText(std::uint8_t mcr) {
  static constexpr std::array<Bit, 5> kBits = {
      {{0x01, "DTR"}, {0x02, "RTS"}, {0x04, "OUT1"}, {0x08, "OUT2"}, {0x10, "loopback"}}};
  const auto on = SetBits(mcr, kBits);
  // A zero byte is spelled out line by line, since a bare "on" with no names would say nothing.
  // 0x03 reads "DTR and RTS on".
  return on.empty() ? "DTR, RTS, OUT1, OUT2 and loopback off" : JoinAnd(on) + " on";
}

std::string MsrText(std::uint8_t msr) {
  // CTS and DSR are named in both states, ring and carrier only when set. The change flags in bits
  // 3:0 are not shown.
  std::string text = std::string((msr & 0x10) != 0 ? "CTS set" : "CTS clear") + ", " +
                     ((msr & 0x20) != 0 ? "DSR set" : "DSR clear");
  static constexpr std::array<Bit, 2> kBits = {{{0x40, "ring"}, {0x80, "carrier"}}};
  return WithComma(text, JoinAnd(SetBits(msr, kBits)));
}

std::string IerText(std::uint8_t ier) {
  static constexpr std::array<Bit, 4> kBits = {{{0x01, "received data"},
                                                {0x02, "holding register empty"},
                                                {0x04, "line status"},
                                                {0x08, "modem status"}}};
  const auto on = SetBits(ier, kBits);
  return on.empty() ? "no interrupts" : JoinAnd(on) + " interrupts";
}

// ---- Chipset fields

std::string ComRange(std::uint32_t field) {
  static constexpr std::array<std::uint16_t, 8> kBases = {0x3F8, 0x2F8, 0x220, 0x228,
                                                          0x238, 0x2E8, 0x338, 0x3E8};
  // The mask keeps the index within the eight bases, so callers may pass the whole decode register
  // shifted to the field they want, without clearing the bits above it.
  return model::Hex(kBases[field & 0x07]);
}

// ---- CMOS

std::string CmosByteName(std::uint8_t offset) {
  switch (offset) {
    case 0x6F:
      return "baud selector";
    case 0x7A:
      return "debug level bits 7:0";
    case 0x7B:
      return "debug level bits 15:8";
    case 0x7C:
      return "debug level bits 23:16";
    case 0x7D:
      return "debug level bits 31:24";
    default:
      // An empty name lets callers print the bare index and value, as Parenthesised adds nothing
      // for it.
      return {};
  }
}

std::uint16_t BaudDivisor(std::uint8_t selector) {
  static constexpr std::array<std::uint16_t, 4> kDivisors = {1, 2, 6, 12};
  // Bits 2:1 select the divisor and the other bits are ignored: 0x04 gives index 2, divisor 6,
  // which is 19200 baud.
  return kDivisors[(selector & 0x06) >> 1];
}

// ---- Super I/O

std::string SioRegisterName(std::uint8_t reg) {
  switch (reg) {
    case model::SuperIo::kLogicalDeviceSelect:
      return "logical device select";
    case model::SuperIo::kActivate:
      return "activate";
    case model::SuperIo::kIoBaseHigh:
      return "I/O base high byte";
    case model::SuperIo::kIoBaseLow:
      return "I/O base low byte";
    case model::SuperIo::kIrq:
      return "IRQ";
    default:
      // Registers below kFirstDeviceRegister belong to the whole chip; those from there on belong
      // to the selected logical device. SuperIo draws the same line when it decides whether to
      // print a device number.
      return reg < model::SuperIo::kFirstDeviceRegister ? "global register" : "device register";
  }
}

std::string ActivateText(std::uint8_t value) {
  if (value == 0x01) {
    return "active";
  }
  if (value == 0x00) {
    return "inactive";
  }
  // Bytes other than 0x00 and 0x01 get their own wording, so that a value such as 0x03 is not
  // mistaken for the plain active state in the trace.
  return (value & 0x01) != 0 ? "activate bit set, byte not 0x01" : "activate bit clear";
}

// ---- PCI

model::PciAddress LatchFunction(std::uint32_t latch) {
  // Splits the configuration address: bus in bits 23:16, device in 15:11, function in 10:8.
  // 0x8000F910 gives bus 0, device 31, function 1.
  return {static_cast<std::uint8_t>((latch >> 16) & 0xFF), static_cast<std::uint8_t>((latch >> 11) & 0x1F),
          static_cast<std::uint8_t>((latch >> 8) & 0x07)};
}

std::string LatchText(std::uint32_t latch) {
  if ((latch & model::PciConfig::kEnable) == 0) {
    return "configuration access off";
  }
  // The register is dword aligned, hence the mask 0xFC. PciData adds the offset within the data
  // port to reach a single byte.
  return PciFunctionText(LatchFunction(latch)) + " reg " + Hex2(latch & 0xFC);
}

std::string PciRegisterMeaning(model::PciAddress function, std::uint8_t reg, std::uint8_t width,
                               std::uint32_t value) {
  // The width is part of each match below: a narrower access to the same register carries just a
  // part of the fields and gets no decoded meaning.
  if (function == model::board::kRegisterWindowFunction && reg == model::board::kRegisterWindowBar &&
      width == 4) {
    if ((value & 0xFF) == 0) {
      return "register window base";
    }
    // The low byte is not part of the base. For 0xFED10001 the text gives base 0xFED10000 and low
    // byte 0x01, matching the value that PciData stores in windowBase_.
    return "register window base " + Hex8(value & 0xFFFFFF00u) + ", low byte " + Hex2(value & 0xFF) +
           " dropped";
  }
  if (function == model::board::kLpcBridge && reg == model::board::kLpcDecodeRegister && width == 4) {
    // One dword covers two registers: the decode ranges in the low half and the enable bits in the
    // high half. 0x00030010 decodes 0x0010 as COM A 0x3F8 and COM B 0x2F8, and 0x0003 as both
    // enabled.
    return "LPC I/O decode " + model::Hex(value & 0xFFFF) + ": " + LpcDecodeText(value & 0xFFFF) +
           "; I/O enable " + model::Hex(value >> 16) + ": " + LpcEnableText(value >> 16);
  }
  if (function == model::board::kHostBridge && reg == model::board::kStrictFifoRegister && width == 1) {
    // The whole byte is compared, so a value with further bits set, such as 0x05, counts as off.
    return value == 4 ? "host bridge strict-FIFO switch on" : "host bridge strict-FIFO switch off";
  }
  return {};
}

std::string_view Arrow(const model::Access& access) { return IsRead(access) ? " -> " : " <- "; }

std::string MemoryTypeName(std::uint32_t type) {
  switch (type) {
    case EfiLoaderData:
      return "EfiLoaderData";
    case EfiBootServicesData:
      return "EfiBootServicesData";
    case EfiRuntimeServicesData:
      return "EfiRuntimeServicesData";
    default:
      return "memory type " + std::to_string(type);
  }
}

}  // namespace

// ---- Shared field decodes

std::string HexDigits(std::uint64_t value, int digits) {
  // The longest result is "0x", 16 digits and the terminator, 19 characters, so a 64-bit value
  // fits. The digits argument is a minimum width and does not cut longer values.
  char text[24];
  std::snprintf(text, sizeof text, "0x%0*llX", digits, static_cast<unsigned long long>(value));
  return text;
}

std::string LineSettings(std::uint8_t lcr) {
  const int dataBits = 5 + (lcr & 0x03);
  char parity = 'N';
  // Bits 5:4 choose the kind of parity and count only while bit 3 enables it. 0x03 therefore reads
  // "8N1" and 0x1B, with index 1, reads "8E1".
  if ((lcr & 0x08) != 0) {
    static constexpr std::array<char, 4> kParity = {'O', 'E', 'M', 'S'};
    parity = kParity[(lcr >> 4) & 0x03];
  }
  // The same stop bit setting means one and a half stop bits with 5 data bits and two with 6 to 8.
  const char* stop = (lcr & 0x04) == 0 ? "1" : (dataBits == 5 ? "1.5" : "2");
  std::string text = std::to_string(dataBits) + parity + stop;
  if ((lcr & 0x40) != 0) {
    text += ", break";
  }
  return text;
}

std::string LpcDecodeText(std::uint16_t decode) {
  static constexpr std::array<std::uint16_t, 4> kParallel = {0x378, 0x278, 0x3BC, 0};
  // A zero entry marks the reserved encoding and is turned into the word "reserved" below, so it
  // does not appear as a port.
  const std::uint16_t parallel = kParallel[(decode >> 8) & 0x03];
  return "COM A " + ComRange(decode) + ", COM B " + ComRange(decode >> 4) + ", parallel " +
         (parallel != 0 ? model::Hex(parallel) : std::string("reserved")) + ", floppy " +
         ((decode & 0x1000) != 0 ? "0x370" : "0x3F0");
}

std::string LpcEnableText(std::uint16_t enable) {
  static constexpr std::array<Bit, 10> kBits = {{{0x0001, "COM A"},
                                                 {0x0002, "COM B"},
                                                 {0x0004, "parallel"},
                                                 {0x0008, "floppy"},
                                                 {0x0100, "game port 0x200"},
                                                 {0x0200, "game port 0x208"},
                                                 {0x0400, "keyboard controller 0x60/0x64"},
                                                 {0x0800, "microcontroller 0x62/0x66"},
                                                 {0x1000, "configuration ports 0x2E/0x2F"},
                                                 {0x2000, "configuration ports 0x4E/0x4F"}}};
  const auto on = SetBits(enable, kBits);
  return on.empty() ? "nothing enabled" : JoinAnd(on);
}

std::string BaudText(std::uint16_t divisor) {
  // This must come before the division and the remainder below, which are undefined for a zero
  // divisor.
  if (divisor == 0) {
    return "no baud rate (divisor 0)";
  }
  const std::uint32_t baud = kUartClock / divisor;
  // The division truncates, so a divisor that does not divide the clock evenly is marked: 7 gives
  // "about 16457 baud".
  return std::string(kUartClock % divisor == 0 ? "" : "about ") + std::to_string(baud) + " baud (divisor " +
         std::to_string(divisor) + ")";
}

std::string PciFunctionText(model::PciAddress function) {
  return std::to_string(function.bus) + ":" + std::to_string(function.device) + "." +
         std::to_string(function.function);
}

std::string GuidName(const model::Guid& guid) {
  struct Known {
    EFI_GUID guid;
    std::string_view name;
  };
  // GUIDs with a symbolic name in the trace. Others fall through to their plain text form, so a
  // missing entry costs readability and not correctness.
  static constexpr std::array<Known, 5> kKnown = {{
      {kRuxelGuid, "gQuarnRuxelInterfaceProtocolGuid"},
      {model::kDebugMaskProtocolGuid, "gEfiDebugMaskProtocolGuid"},
      {model::kHobListGuid, "gEfiHobListGuid"},
      {model::kGenericVariableGuid, "gEfiGenericVariableGuid"},
      {model::Firmware::kImageHandleGuid, "the model's image-handle protocol"},
  }};
  for (const Known& known : kKnown) {
    if (model::Guid{known.guid} == guid) {
      return std::string(known.name);
    }
  }
  return model::ToString(guid);
}

std::string StatusName(EFI_STATUS status) {
  // The index is the error code without its top bit, so the order must not change. The empty first
  // entry keeps code 1 at index 1.
  static constexpr std::array<std::string_view, 22> kErrors = {
      "",
      "EFI_LOAD_ERROR",
      "EFI_INVALID_PARAMETER",
      "EFI_UNSUPPORTED",
      "EFI_BAD_BUFFER_SIZE",
      "EFI_BUFFER_TOO_SMALL",
      "EFI_NOT_READY",
      "EFI_DEVICE_ERROR",
      "EFI_WRITE_PROTECTED",
      "EFI_OUT_OF_RESOURCES",
      "EFI_VOLUME_CORRUPTED",
      "EFI_VOLUME_FULL",
      "EFI_NO_MEDIA",
      "EFI_MEDIA_CHANGED",
      "EFI_NOT_FOUND",
      "EFI_ACCESS_DENIED",
      "EFI_NO_RESPONSE",
      "EFI_NO_MAPPING",
      "EFI_TIMEOUT",
      "EFI_NOT_STARTED",
      "EFI_ALREADY_STARTED",
      "EFI_ABORTED",
  };
  if (status == EFI_SUCCESS) {
    return "EFI_SUCCESS";
  }
  // Error statuses carry the top bit, which is removed to get the table index: MAX_BIT with 9
  // gives "EFI_OUT_OF_RESOURCES". A warning has the same low codes without that bit, so it must
  // not be looked up here.
  const EFI_STATUS code = status & ~MAX_BIT;
  if ((status & MAX_BIT) != 0 && code > 0 && code < kErrors.size()) {
    return std::string(kErrors[code]);
  }
  return model::StatusText(status);
}

std::string EscapeByte(std::uint8_t byte) {
  switch (byte) {
    case '\r':
      return "\\r";
    case '\n':
      return "\\n";
    case '\t':
      return "\\t";
    // The backslash is doubled so that a transmitted backslash followed by "r" cannot be confused
    // with an escaped carriage return.
    case '\\':
      return "\\\\";
    default:
      break;
  }
  // The tests leave 0x20 to 0x7E as they are. DEL and bytes from 0x80 up become hex, as in \x7F,
  // which keeps the text plain ASCII.
  if (byte >= 0x20 && byte < 0x7F) {
    return std::string(1, static_cast<char>(byte));
  }
  char text[8];
  std::snprintf(text, sizeof text, "\\x%02X", byte);
  return text;
}

std::string EscapeBytes(const std::vector<std::uint8_t>& bytes) {
  std::string text;
  for (const std::uint8_t byte : bytes) {
    text += EscapeByte(byte);
  }
  return text;
}

// ---- Platform view

PlatformView ViewOf(model::Platform& platform) {
  // The three functions hold a reference to the platform, so it must outlive the view and any
  // Decoder given a copy. The memory query clears the two low address bits and thus asks about the
  // dword that contains the access.
  return {
      .portAnswers = [&platform](std::uint16_t port) { return platform.Io().Claimed(port); },
      .memoryMapped =
          [&platform](std::uint64_t address) { return platform.Mmio().Mapped(address & ~std::uint64_t{3}); },
      .pciFunctionPresent =
          [&platform](model::PciAddress function) {
            // HasPci is asked first and short-circuits, so a platform without PCI reports each
            // function as absent and Pci() is not called.
            return platform.HasPci() && platform.Pci().HasFunction(function);
          },
  };
}

// ---- Names

void Names::AddImage(const void* anyAddress, std::string tag) {
  Dl_info info{};
  // dladdr returns zero when no loaded object contains the address. Going on would store a null
  // base that no pointer could match later, so this throws.
  if (dladdr(anyAddress, &info) == 0) {
    throw std::runtime_error("no loaded image contains address " +
                             model::Hex(reinterpret_cast<std::uintptr_t>(anyAddress)));
  }
  // The load base identifies the image. Pointer compares it with the base dladdr reports for
  // another address, which is how the right tag is found when the driver is loaded twice.
  images_.push_back({info.dli_fbase, std::move(tag)});
}

// Replaces a name already given. A handle named here does not use up a number, so the "handle#N"
// count covers just the handles that were unknown.
void Names::NameHandle(EFI_HANDLE handle, std::string name) { handles_[handle] = std::move(name); }

bool Names::Knows(EFI_HANDLE handle) const { return handles_.contains(handle); }

std::string Names::Handle(EFI_HANDLE handle) {
  if (handle == nullptr) {
    return "NULL";
  }
  const auto found = handles_.find(handle);
  if (found != handles_.end()) {
    return found->second;
  }
  // The name depends on how many unknown handles came before, so asking for names out of trace
  // order, or for a handle that is not printed, would shift the later numbers.
  std::string name = "handle#" + std::to_string(nextHandle_++);
  handles_.emplace(handle, name);
  return name;
}

void Names::AddPoolBlock(const void* pointer, std::uint64_t size) {
  // Blocks are not removed when freed, so the list size gives the next number and no number is
  // used twice.
  blocks_.push_back({reinterpret_cast<std::uintptr_t>(pointer), size,
                     "pool#" + std::to_string(blocks_.size() + 1)});
}

std::string Names::Pointer(const void* pointer) const {
  if (pointer == nullptr) {
    return "NULL";
  }
  const auto address = reinterpret_cast<std::uintptr_t>(pointer);
  // The search runs from the newest block backwards. When a freed address is handed out again, it
  // resolves to the later allocation and not to the old one that still covers it.
  for (auto block = blocks_.rbegin(); block != blocks_.rend(); ++block) {
    // An empty block counts as one byte long, so that its start address still finds its name.
    if (address >= block->start && address < block->start + std::max<std::uint64_t>(block->size, 1)) {
      const std::uintptr_t offset = address - block->start;
      return offset == 0 ? block->name : block->name + "+" + model::Hex(offset);
    }
  }
  Dl_info info{};
  // dladdr can succeed without finding a symbol, and then leaves the name null. Such an address
  // goes on to the hex form.
  if (dladdr(pointer, &info) != 0 && info.dli_sname != nullptr) {
    for (const Image& image : images_) {
      if (image.base == info.dli_fbase) {
        // The symbol dladdr names is the nearest one at or before the address, so a pointer into
        // an object prints as the object plus an offset.
        const std::uintptr_t offset = address - reinterpret_cast<std::uintptr_t>(info.dli_saddr);
        return "&" + std::string(info.dli_sname) + (offset == 0 ? "" : "+" + model::Hex(offset)) + image.tag;
      }
    }
  }
  return model::Hex(address);
}

// ---- Decoder

std::string Decoder::Raw(const model::Access& access) {
  using model::AccessKind;
  char text[64];
  switch (access.kind) {
    case AccessKind::IoRead:
    case AccessKind::IoWrite:
    case AccessKind::MmioRead:
    case AccessKind::MmioWrite: {
      const bool port = access.kind == AccessKind::IoRead || access.kind == AccessKind::IoWrite;
      const std::string mnemonic = std::string(port ? (IsRead(access) ? "in" : "out") : (IsRead(access) ? "rd" : "wr")) +
                                   std::to_string(access.width * 8u);
      const std::string address = port ? HexDigits(access.address, 4) : Hex8(access.address);
      // Padding both columns to a fixed width lines the values up: "out8", "0x03FB" and "0x80"
      // start at the same places on each line. Ten characters hold an 8-digit memory address with
      // its prefix.
      std::snprintf(text, sizeof text, "%-5s %-10s %s", mnemonic.c_str(), address.c_str(),
                    HexWidth(access.value, access.width).c_str());
      return text;
    }
    case AccessKind::InterruptDisable:
      return "cli";
    case AccessKind::InterruptEnable:
      return "sti";
    case AccessKind::Breakpoint:
      return "int3";
    case AccessKind::BootService:
      return "call";
  }
  return "?";
}

// Besides returning text, the helpers called here update latches, indexes and names. Calling this
// twice for one access, or skipping one, can change what later lines say.
std::string Decoder::Meaning(const model::Access& access) {
  using model::AccessKind;
  switch (access.kind) {
    case AccessKind::IoRead:
    case AccessKind::IoWrite:
      return Port(access);
    case AccessKind::MmioRead:
    case AccessKind::MmioWrite:
      return Memory(access);
    case AccessKind::InterruptDisable:
      return "interrupts off";
    case AccessKind::InterruptEnable:
      return "interrupts on";
    case AccessKind::Breakpoint:
      return "breakpoint (the model's debugger resumes at once)";
    case AccessKind::BootService:
      return Call(access.call);
  }
  return "?";
}

std::string Decoder::Absent(const model::Access& access) const {
  const auto port = static_cast<std::uint16_t>(access.address);
  // An empty callback is tested first, as calling an empty std::function throws. Without a view
  // the value is reported with no remark.
  if (view_.portAnswers && !view_.portAnswers(port)) {
    return IsRead(access) ? " [nothing answers: all ones]" : " [nothing answers: dropped]";
  }
  return {};
}

std::string Decoder::Port(const model::Access& access) {
  const auto port = static_cast<std::uint16_t>(access.address);
  for (const std::uint16_t base : kUartBases) {
    // The base and the seven ports after it form one UART. Uart turns the distance from the base
    // into the register number.
    if (port >= base && port < base + 8) {
      return Uart(base, access) + Absent(access);
    }
  }
  if (port == model::Cmos::kIndexPort || port == model::Cmos::kDataPort) {
    return Cmos(access) + Absent(access);
  }
  if (port == model::SuperIo::kIndexPort || port == model::SuperIo::kDataPort) {
    return SuperIo(access) + Absent(access);
  }
  if (port >= model::PciConfig::kAddressPort && port < model::PciConfig::kAddressPort + 4) {
    return PciAddressPort(access) + Absent(access);
  }
  if (port >= model::PciConfig::kDataPort && port < model::PciConfig::kDataPort + 4) {
    // PciData asks Absent itself, because a data port that does not answer also changes how the
    // rest of its text is built.
    return PciData(access);
  }
  std::string text = "port " + HexDigits(port, 4) + std::string(Arrow(access)) + HexWidth(access.value, access.width);
  // The two signals are recognised only as 32-bit writes with the exact value; other accesses to
  // the port are printed as plain port traffic.
  if (port == model::PortSink::kDefaultPort && access.kind == model::AccessKind::IoWrite && access.width == 4) {
    if (access.value == model::PortSink::kLoopEntered) {
      return text + " (dead-loop signal 'Loop': entering the dead loop)";
    }
    if (access.value == model::PortSink::kLoopReleased) {
      return text + " (dead-loop signal 'LEnd': leaving the dead loop)";
    }
  }
  return text + Absent(access);
}

std::string Decoder::Uart(std::uint16_t base, const model::Access& access) {
  UartTrack& track = uarts_[base];
  const auto offset = static_cast<std::uint8_t>(access.address - base);
  const auto value = static_cast<std::uint8_t>(access.value);
  const bool read = IsRead(access);
  const std::string head = "UART " + model::Hex(base) + " ";
  const std::string shown = std::string(Arrow(access)) + Hex2(value);
  // Returning here keeps a wider access from changing the tracked LCR or DLM, in line with a UART
  // that ignores it.
  if (access.width != 1) {
    return head + "register " + std::to_string(offset) + std::string(Arrow(access)) +
           HexWidth(access.value, access.width) + " (not a byte access: the UART ignores it)";
  }
  // Offsets 0 and 1 each lead to two registers, chosen by the divisor latch bit in LCR. Until the
  // trace has shown an LCR value the choice is unknown, and the text names both candidates without
  // guessing.
  const bool latchKnown = track.lcr.has_value();
  const bool dlab = latchKnown && (*track.lcr & model::Uart16550::kLcrDlab) != 0;
  switch (static_cast<model::UartRegister>(offset)) {
    case model::UartRegister::Data: {
      if (!latchKnown) {
        return head + "THR/DLL" + shown + " (divisor latch state unknown)";
      }
      if (!dlab) {
        return head + (read ? "RBR" + shown + " (receive buffer)" : "THR" + shown + " '" + EscapeByte(value) + "'");
      }
      std::string text = head + "DLL" + shown + " (divisor low byte";
      // A baud rate needs both halves, so it is printed only if the high byte has been seen. With
      // DLM 0x00 and DLL 0x06 the divisor is 6, "19200 baud".
      if (track.dlm) {
        text += ": " + BaudText(static_cast<std::uint16_t>(*track.dlm << 8 | value));
      }
      return text + ")";
    }
    case model::UartRegister::InterruptEnable:
      if (!latchKnown) {
        return head + "IER/DLM" + shown + " (divisor latch state unknown)";
      }
      if (dlab) {
        // Kept for the later DLL access, which combines it with the low byte. With the latch bit
        // clear the same offset is IER and must leave this value alone.
        track.dlm = value;
        return head + "DLM" + shown + " (divisor high byte)";
      }
      return head + "IER" + shown + Parenthesised(IerText(value));
    case model::UartRegister::InterruptId:
      // Reading and writing this offset reach different registers: reads give the interrupt
      // identification, writes set the FIFO control.
      return read ? head + "IIR" + shown + Parenthesised(IirText(value))
                  : head + "FCR" + shown + Parenthesised(FcrText(value));
    case model::UartRegister::LineControl: {
      // The latch state was worked out before LCR is updated below, so it still describes the line
      // before this access and lets the text report the moment the latch is closed.
      const bool wasDlab = dlab;
      // Reads are stored too, as a value read from LCR shows the latch state just as well as one
      // written.
      track.lcr = value;
      std::string text;
      if ((value & model::Uart16550::kLcrDlab) != 0) {
        text = "divisor latch access on";
        // A bare 0x80 merely opens the latch; decoding its zero bits would print a misleading
        // "5N1". 0x83 adds "8N1".
        if ((value & 0x7F) != 0) {
          text += ", " + LineSettings(value);
        }
      } else {
        text = WithComma(wasDlab ? "divisor latch access off" : "", LineSettings(value));
      }
      return head + "LCR" + shown + Parenthesised(text);
    }
    case model::UartRegister::ModemControl:
      return head + "MCR" + shown + Parenthesised(McrText(value));
    case model::UartRegister::LineStatus:
      return head + "LSR" + shown + Parenthesised(read ? LsrText(value) : "line status is read-only");
    case model::UartRegister::ModemStatus:
      return head + "MSR" + shown + Parenthesised(read ? MsrText(value) : "modem status is read-only");
    case model::UartRegister::Scratch:
      return head + "SCR" + shown + " (scratch)";
  }
  return head + "register " + std::to_string(offset) + shown;
}

std::string Decoder::Cmos(const model::Access& access) {
  const auto value = static_cast<std::uint8_t>(access.value);
  const bool read = IsRead(access);
  if (access.address == model::Cmos::kIndexPort) {
    if (read) {
      return "CMOS index" + std::string(Arrow(access)) + Hex2(value) + " (the index port is write-only)";
    }
    // Bit 7 belongs to the NMI mask and not to the index: writing 0xFA selects byte 0x7A. The
    // stored index gives the following data port access its meaning.
    cmosIndex_ = value & 0x7F;
    std::string meaning = CmosByteName(cmosIndex_);
    if ((value & model::Cmos::kNmiMask) != 0) {
      meaning = WithComma(meaning, "NMI masked");
    }
    return "CMOS index <- " + Hex2(value) + Parenthesised(meaning);
  }
  const std::string head = "CMOS " + Hex2(cmosIndex_) + std::string(Arrow(access)) + Hex2(value);
  if (!read) {
    return head + Parenthesised(CmosByteName(cmosIndex_));
  }
  if (cmosIndex_ == 0x6F) {
    return head + " (baud selector: " + BaudText(BaudDivisor(value)) + ")";
  }
  if (cmosIndex_ >= 0x7A && cmosIndex_ <= 0x7D) {
    levelBytes_[cmosIndex_] = value;
    std::string meaning = CmosByteName(cmosIndex_);
    // The full level is printed at the last byte, and only if all four have been read. A trace
    // that reads 0x7D earlier gets the byte name alone.
    if (cmosIndex_ == 0x7D && levelBytes_.size() == 4) {
      // The top byte is widened before the shift to keep it out of the sign bit of an int. Bytes
      // 0x4F, 0x00, 0x00 and 0x80 give 0x8000004F.
      const std::uint32_t mask = levelBytes_[0x7A] | levelBytes_[0x7B] << 8 | levelBytes_[0x7C] << 16 |
                                 static_cast<std::uint32_t>(levelBytes_[0x7D]) << 24;
      meaning += ": debug level " + Hex8(mask);
    }
    return head + Parenthesised(meaning);
  }
  return head;
}

std::string Decoder::SuperIo(const model::Access& access) {
  const auto value = static_cast<std::uint8_t>(access.value);
  const bool read = IsRead(access);
  if (access.address == model::SuperIo::kIndexPort) {
    if (read) {
      return "Super I/O index" + std::string(Arrow(access)) + Hex2(value);
    }
    sioIndex_ = value;
    return "Super I/O index <- " + Hex2(value) + " (" + SioRegisterName(value) + ")";
  }
  const std::string shown = std::string(Arrow(access)) + Hex2(value);
  if (sioIndex_ == model::SuperIo::kLogicalDeviceSelect) {
    if (!read) {
      // Only a write changes the selection. Reading the select register back is reported without
      // touching the tracked device.
      sioDevice_ = value;
      return "Super I/O " + Hex2(sioIndex_) + shown + " (select logical device " + std::to_string(value) + ")";
    }
    return "Super I/O " + Hex2(sioIndex_) + shown + " (logical device select)";
  }
  if (sioIndex_ < model::SuperIo::kFirstDeviceRegister) {
    return "Super I/O " + Hex2(sioIndex_) + shown + " (global register)";
  }
  // Until the trace has selected a device, the question mark shows that the register's owner is
  // not known.
  const std::string device = sioDevice_ ? std::to_string(*sioDevice_) : std::string("?");
  const std::string head = "Super I/O LDN " + device + " " + Hex2(sioIndex_) + shown;
  switch (sioIndex_) {
    case model::SuperIo::kActivate:
      if (read) {
        return head + Parenthesised(ActivateText(value));
      }
      return head + ((value & 0x01) != 0 ? " (activate)" : " (deactivate)");
    case model::SuperIo::kIoBaseHigh:
      // The high byte is kept per device, so programming one device between the two halves of
      // another does not mix their bases. For high 0x03 and low 0xF8 the low byte's line shows
      // base 0x3F8.
      if (!read && sioDevice_) {
        sioBaseHigh_[*sioDevice_] = value;
      }
      return head + " (I/O base high byte)";
    case model::SuperIo::kIoBaseLow:
      if (sioDevice_ && sioBaseHigh_.contains(*sioDevice_)) {
        return head + " (I/O base low byte: base " +
               model::Hex(static_cast<std::uint16_t>(sioBaseHigh_[*sioDevice_] << 8 | value)) + ")";
      }
      return head + " (I/O base low byte)";
    case model::SuperIo::kIrq:
      return head + " (IRQ " + std::to_string(value & 0x0F) + ")";
    default:
      return head + " (device register)";
  }
}

std::string Decoder::PciAddressPort(const model::Access& access) {
  const bool read = IsRead(access);
  const std::string shown = std::string(Arrow(access)) + HexWidth(access.value, access.width);
  // Other widths and the ports after the first do not reach the latch, so the tracked address
  // stays as it is.
  if (access.address != model::PciConfig::kAddressPort || access.width != 4) {
    return "PCI address port" + shown + " (not a dword access at 0xCF8: the latch ignores it)";
  }
  const auto value = static_cast<std::uint32_t>(access.value);
  if (read) {
    // Reading the latch is taken as saving it before use. The flag is cleared so that a later
    // write can be told apart as the matching restore.
    savedLatch_ = value;
    dataSinceSave_ = false;
    return "PCI address" + shown + " (" + LatchText(value) + ")";
  }
  // Equality alone is not enough: the address selected for the access may happen to equal the
  // saved one. A data access in between shows that the write comes after the work and puts the old
  // address back.
  const bool restores = savedLatch_ && *savedLatch_ == value && dataSinceSave_;
  latch_ = value;
  if (restores) {
    // The saved address is used once, so a second identical write is shown as an ordinary
    // selection.
    savedLatch_.reset();
  }
  return "PCI address" + shown + " (" + LatchText(value) + (restores ? ", restores the saved address" : "") + ")";
}

std::string Decoder::PciData(const model::Access& access) {
  // Set before the early returns below, so an access that reaches nothing still counts as use of
  // the latch.
  dataSinceSave_ = true;
  const bool read = IsRead(access);
  const std::string shown = std::string(Arrow(access)) + HexWidth(access.value, access.width);
  const auto port = static_cast<std::uint16_t>(access.address);
  const std::string absent = Absent(access);
  if (!latch_) {
    return "PCI data" + shown + " (address not yet latched in this trace)" + absent;
  }
  if ((*latch_ & model::PciConfig::kEnable) == 0) {
    return "PCI data" + shown + " (configuration access off)" + absent;
  }
  const model::PciAddress function = LatchFunction(*latch_);
  // The port offset picks the byte within the latched dword: register 0x10 accessed at the third
  // data port is register 0x12.
  const auto reg = static_cast<std::uint8_t>((*latch_ & 0xFC) + (port - model::PciConfig::kDataPort));
  const std::string head = PciFunctionText(function) + " reg " + Hex2(reg) + shown;
  if (!absent.empty()) {
    return head + absent;
  }
  // Returning here also keeps the all-ones answer of a missing function from being stored as a
  // window base below.
  if (view_.pciFunctionPresent && !view_.pciFunctionPresent(function)) {
    return head + " [no function " + PciFunctionText(function) + (read ? ": all ones]" : ": dropped]");
  }
  const auto value = static_cast<std::uint32_t>(access.value);
  if (read && function == model::board::kRegisterWindowFunction && reg == model::board::kRegisterWindowBar &&
      access.width == 4) {
    // Memory can name the window's registers only after this read. The low byte is cleared because
    // the mirror offsets are added to the base alone.
    windowBase_ = value & 0xFFFFFF00u;
  }
  return head + Parenthesised(PciRegisterMeaning(function, reg, access.width, value));
}

std::string Decoder::Memory(const model::Access& access) {
  const bool read = IsRead(access);
  const std::string shown = std::string(Arrow(access)) + HexWidth(access.value, access.width);
  std::string text;
  // Only the exact addresses of the two mirrors are named. Before the base is known, or at any
  // other address, the access is shown as plain MMIO.
  if (windowBase_ && access.address == *windowBase_ + model::board::kDecodeMirrorOffset) {
    text = "window +" + model::Hex(model::board::kDecodeMirrorOffset) + " LPC decode mirror" + shown + " (" +
           LpcDecodeText(access.value & 0xFFFF) + ")";
  } else if (windowBase_ && access.address == *windowBase_ + model::board::kEnableMirrorOffset) {
    text = "window +" + model::Hex(model::board::kEnableMirrorOffset) + " LPC enable mirror" + shown + " (" +
           LpcEnableText(access.value & 0xFFFF) + ")";
  } else {
    text = "MMIO " + Hex8(access.address) + shown;
  }
  if (view_.memoryMapped && !view_.memoryMapped(access.address)) {
    text += read ? " [nothing mapped: all ones]" : " [nothing mapped: dropped]";
  }
  return text;
}

std::string Decoder::Call(const model::ServiceCall& call) {
  std::string result = StatusName(call.status) + (call.injected ? " [injected fault]" : "");
  // Lists each GUID with its interface where there is one, each with a leading comma, so the text
  // can follow the handle directly and is empty for a call without GUIDs.
  const auto pairs = [&] {
    std::vector<std::string> items;
    for (std::size_t i = 0; i < call.guids.size(); ++i) {
      items.push_back(GuidName(call.guids[i]) +
                      (i < call.interfaces.size() ? " = " + names_.Pointer(call.interfaces[i]) : ""));
    }
    std::string text;
    for (const std::string& item : items) {
      text += ", " + item;
    }
    return text;
  };
  const std::string firstGuid = call.guids.empty() ? std::string("NULL") : GuidName(call.guids.front());
  if (call.name == "RaiseTPL") {
    return "RaiseTPL(" + TplName(call.tpl) + ") -> " + TplName(call.previousTpl) + " (the TPL before), " + result;
  }
  if (call.name == "RestoreTPL") {
    return "RestoreTPL(" + TplName(call.tpl) + ") from " + TplName(call.previousTpl) + ", " + result;
  }
  if (call.name == "AllocatePool") {
    std::string text = "AllocatePool(" + MemoryTypeName(call.memoryType) + ", " + std::to_string(call.size) + ") -> ";
    if (call.pointer != nullptr) {
      // The block must be registered before its pointer is named, or the new address would resolve
      // to an older block or to plain hex. A failed allocation takes no number.
      names_.AddPoolBlock(call.pointer, call.size);
      text += names_.Pointer(call.pointer) + ", ";
    }
    return text + result;
  }
  if (call.name == "FreePool") {
    return "FreePool(" + names_.Pointer(call.pointer) + ") -> " + result;
  }
  if (call.name == "InstallProtocolInterface" || call.name == "InstallMultipleProtocolInterfaces") {
    std::string handle;
    // A null handle is shown without a number, so the numbering of later handles is unaffected.
    if (call.handle == nullptr) {
      handle = "new handle";
    } else if (names_.Knows(call.handle)) {
      handle = names_.Handle(call.handle);
    } else {
      // Handle registers the name, which is why Knows has to be asked first: the first install on
      // an unknown handle prints "new handle#1", later ones "handle#1".
      handle = "new " + names_.Handle(call.handle);
    }
    return call.name + "(" + handle + pairs() + ") -> " + result;
  }
  if (call.name == "UninstallProtocolInterface" || call.name == "UninstallMultipleProtocolInterfaces") {
    return call.name + "(" + names_.Handle(call.handle) + pairs() + ") -> " + result;
  }
  if (call.name == "LocateProtocol") {
    std::string found;
    // The interface and its handle are named only after success, so a failed lookup cannot use up
    // a handle number.
    if (call.status == EFI_SUCCESS) {
      found = names_.Pointer(call.pointer) + " on " + names_.Handle(call.handle) + ", ";
    }
    return "LocateProtocol(" + firstGuid + ") -> " + found + result;
  }
  if (call.name == "HandleProtocol") {
    return "HandleProtocol(" + names_.Handle(call.handle) + ", " + firstGuid + ") -> " +
           (call.pointer != nullptr ? names_.Pointer(call.pointer) + ", " : "") + result;
  }
  // Calls without a format of their own list whatever the record carries. The separator starts
  // empty and becomes a comma after the first item, so no comma leads the list.
  std::string text = call.name + "(";
  const char* separator = "";
  for (const model::Guid& guid : call.guids) {
    text += separator + GuidName(guid);
    separator = ", ";
  }
  if (call.handle != nullptr) {
    text += separator + names_.Handle(call.handle);
    separator = ", ";
  }
  if (call.pointer != nullptr) {
    text += separator + names_.Pointer(call.pointer);
    separator = ", ";
  }
  if (call.size != 0) {
    // One side has to be a std::string here, since two character pointers cannot be added.
    text += separator + std::string("size ") + std::to_string(call.size);
  }
  return text + ") -> " + result;
}

}  // namespace quarn::dryrun
