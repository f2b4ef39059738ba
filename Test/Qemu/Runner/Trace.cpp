/*
 * Turns QEMU's text trace into the list of accesses the driver itself made. Lines are parsed one
 * at a time, while the bytes written to the report port tell which case is running and where a
 * window opens and closes. For a finished window the steps run in a fixed order: an unclosed
 * window is first cut at the exception handler, then the firmware's timer work is taken out, and
 * the rest is converted to the model's form. No state outlives a call.
 */
#include "Trace.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "Platform.h"
#include "Uart16550.h"
#include "SerialLog.hpp"

extern "C" {
#include <QuarnQemuReport.h>
}

namespace quarn::qemu {
namespace {

// The trailing space ends the event name, so a longer name with the same beginning does not match.
constexpr std::string_view kReadEvent = "memory_region_ops_read ";
constexpr std::string_view kWriteEvent = "memory_region_ops_write ";
constexpr std::string_view kCaseLine = QRX_REPORT_PREFIX " " QRX_KIND_CASE " ";

constexpr std::uint64_t kUartSpan = 8;

constexpr std::uint64_t kKeyboardStatusPort = 0x64;
constexpr std::uint64_t kLocalApicBase = 0xFEE00000;
constexpr std::uint64_t kLocalApicSpan = 0x1000;
constexpr std::uint64_t kLocalApicEoi = kLocalApicBase + 0xB0;
// A trace line has no field for the address space, so toModelAccess tells ports from memory by
// this limit alone.
constexpr std::uint64_t kLastPort = 0xFFFF;

// The value after "<key> " up to the next space, as a number in the base
// the trace uses for it.
std::optional<std::uint64_t> field(std::string_view line, std::string_view key, int base) {
  // Keys carry a space on both sides, so " addr " cannot match inside another word. For "... addr
  // 0xe8 value ..." the text left is "0xe8"; a field at the end of the line has no space after it
  // and is taken whole.
  const auto at = line.find(key);
  if (at == std::string_view::npos) {
    return std::nullopt;
  }
  auto text = line.substr(at + key.size());
  text = text.substr(0, text.find(' '));
  // std::from_chars takes no "0x" in base 16, so the prefix is required here and then removed.
  if (base == 16) {
    if (!text.starts_with("0x")) {
      return std::nullopt;
    }
    text.remove_prefix(2);
  }
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  // The whole text must be digits: "4x" stops early, empty text is an invalid argument and a value
  // above 64 bits is out of range. Each gives nullopt.
  if (error != std::errc{} || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

std::uint64_t uartPort(std::uint16_t base, model::UartRegister reg) { return base + static_cast<std::uint64_t>(reg); }

bool isPortRead(const TracedAccess& access, std::uint64_t port) {
  return !access.write && access.address == port && access.width == 1;
}

// Judged by the first byte's address alone; the width is not looked at.
bool onUart(const TracedAccess& access, std::uint16_t base) {
  return access.address >= base && access.address < base + kUartSpan;
}

bool onLocalApic(const TracedAccess& access) {
  return access.address >= kLocalApicBase && access.address < kLocalApicBase + kLocalApicSpan;
}

// The length of the terminal's UART poll starting at `index`, or 0.
std::size_t uartPollAt(const std::vector<TracedAccess>& accesses, std::size_t index) {
  // Adding to index instead of subtracting from size() keeps a list of fewer than three accesses
  // from wrapping the unsigned value.
  if (index + 3 > accesses.size()) {
    return 0;
  }
  // All three reads must be at the same base; a COM1 read followed by COM2 reads is no poll.
  for (const std::uint16_t base : {model::board::kCom1, model::board::kCom2}) {
    if (isPortRead(accesses[index], uartPort(base, model::UartRegister::ModemStatus)) &&
        isPortRead(accesses[index + 1], uartPort(base, model::UartRegister::ModemControl)) &&
        isPortRead(accesses[index + 2], uartPort(base, model::UartRegister::LineStatus))) {
      return 3;
    }
  }
  return 0;
}

bool isTimerWork(const TracedAccess& access) {
  return isPortRead(access, kKeyboardStatusPort) ||
         (access.write && access.address == kLocalApicEoi && access.width == 4);
}

}  // namespace

std::optional<TracedAccess> parseTraceLine(std::string_view line) {
  TracedAccess access;
  if (line.starts_with(kWriteEvent)) {
    access.write = true;
  } else if (!line.starts_with(kReadEvent)) {
    return std::nullopt;
  }
  const auto address = field(line, " addr ", 16);
  const auto value = field(line, " value ", 16);
  const auto size = field(line, " size ", 10);
  const auto name = line.find(" name '");
  // The size limit of 1 to 8 bytes lets the width fit its field and keeps the shift in
  // toModelAccess defined. Requiring the closing quote rejects a line that was cut short.
  if (!address || !value || !size || *size == 0 || *size > 8 || name == std::string_view::npos ||
      !line.ends_with('\'')) {
    return std::nullopt;
  }
  access.address = *address;
  access.value = *value;
  access.width = static_cast<std::uint8_t>(*size);
  // The 7 is the length of " name '", and the closing quote is dropped next: 'io' becomes io.
  const auto region = line.substr(name + 7);
  access.region = std::string(region.substr(0, region.size() - 1));
  return access;
}

std::vector<TraceWindow> readTraceWindows(std::istream& trace) {
  std::vector<TraceWindow> windows;
  std::string caseName;
  std::string reportLine;
  bool open = false;
  for (std::string line; std::getline(trace, line);) {
    // Most of a trace is the firmware's timer and flash reads; only the
    // report port's bytes and what falls into a window matter.
    const bool reportPort = line.find(" addr 0x402 ") != std::string::npos;
    // Outside a window this cheap text test spares the full parse for lines that cannot matter.
    if (!open && !reportPort) {
      continue;
    }
    const auto access = parseTraceLine(line);
    if (!access) {
      continue;
    }
    if (reportPort && access->write && access->width == 1) {
      const auto byte = static_cast<char>(access->value);
      if (byte == QRX_TRACE_MARK_START) {
        // Counts the windows already recorded for this case, so the first gets 1 and a second
        // start mark under the same case gets 2. A start mark that comes while a window is open
        // begins a new one and leaves the earlier one with closed false.
        const auto number = std::ranges::count(windows, caseName, &TraceWindow::caseName) + 1;
        windows.push_back({.caseName = caseName, .number = static_cast<unsigned>(number), .closed = false, .accesses = {}});
        open = true;
        continue;
      }
      if (byte == QRX_TRACE_MARK_END && open) {
        windows.back().closed = true;
        open = false;
        continue;
      }
      // The case name changes only at the end of a complete report line with the case prefix;
      // other lines are dropped.
      if (byte == '\n') {
        if (reportLine.starts_with(kCaseLine)) {
          caseName = reportLine.substr(kCaseLine.size());
        }
        reportLine.clear();
      } else {
        reportLine += byte;
      }
    }
    // Report bytes other than the marks reach this point too, so those sent inside a window are
    // part of it.
    if (open) {
      windows.back().accesses.push_back(*access);
    }
  }
  // Reaching the end of the trace also stops getline, but sets no badbit, so a normal end passes
  // here.
  if (trace.bad()) {
    throw std::runtime_error("reading the QEMU trace failed");
  }
  return windows;
}

std::vector<TraceWindow> readTraceWindows(const std::filesystem::path& trace) {
  std::ifstream in(trace);
  if (!in) {
    throw std::runtime_error("cannot open the QEMU trace " + trace.string());
  }
  return readTraceWindows(in);
}

FirmwareWorkRemoved withoutFirmwareTimerWork(const std::vector<TracedAccess>& accesses) {
  FirmwareWorkRemoved result;
  // The poll is tried first because its last read, LSR, is also one the driver makes. MSR, MCR,
  // LSR, LSR removes three and keeps the last.
  for (std::size_t index = 0; index < accesses.size();) {
    if (const auto poll = uartPollAt(accesses, index); poll != 0) {
      result.removed += poll;
      index += poll;
    } else if (isTimerWork(accesses[index])) {
      ++result.removed;
      ++index;
    } else {
      result.accesses.push_back(accesses[index++]);
    }
  }
  return result;
}

std::optional<std::size_t> exceptionHandlerStart(const std::vector<TracedAccess>& accesses) {
  const std::uint16_t com1 = model::board::kCom1;
  // COM1's transmitted bytes, with the index of the write of each.
  std::string sent;
  // Grows together with sent, so writeIndex[n] is the access that sent character n.
  std::vector<std::size_t> writeIndex;
  for (std::size_t index = 0; index < accesses.size(); ++index) {
    const auto& access = accesses[index];
    if (access.write && access.address == uartPort(com1, model::UartRegister::Data) && access.width == 1) {
      sent += static_cast<char>(access.value);
      writeIndex.push_back(index);
    }
  }
  const auto banner = sent.find(kExceptionStart);
  if (banner == std::string::npos) {
    return std::nullopt;
  }
  // Back from the banner's first byte over COM1 and local APIC accesses to
  // the handler's divisor-latch write.
  for (std::size_t index = writeIndex[banner]; index-- > 0;) {
    // The loop condition compares before it decrements, so the first access seen is the one before
    // the banner and index 0 is still visited. Any access to another device ends the search
    // without a result.
    const auto& access = accesses[index];
    if (!onUart(access, com1) && !onLocalApic(access)) {
      return std::nullopt;
    }
    if (access.write && access.address == uartPort(com1, model::UartRegister::LineControl) && (access.value & model::Uart16550::kLcrDlab) != 0) {
      return index;
    }
  }
  return std::nullopt;
}

model::Access toModelAccess(const TracedAccess& access) {
  // Shifting a 64-bit value by 64 is undefined, hence the separate case for width 8. For width 1
  // the mask is 0xFF, so an all-ones read becomes 0xFF.
  const std::uint64_t mask =
      access.width >= 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * access.width)) - 1;
  model::Access converted{.address = access.address, .width = access.width, .value = access.value & mask};
  if (access.address <= kLastPort) {
    converted.kind = access.write ? model::AccessKind::IoWrite : model::AccessKind::IoRead;
  } else {
    converted.kind = access.write ? model::AccessKind::MmioWrite : model::AccessKind::MmioRead;
  }
  return converted;
}

DriverAccesses driverAccesses(const TraceWindow& window) {
  DriverAccesses result;
  auto accesses = window.accesses;
  if (!window.closed) {
    result.cutAt = exceptionHandlerStart(accesses);
    if (result.cutAt) {
      // A cutAt of 10 keeps accesses 0 to 9. It counts accesses before the timer work is removed,
      // so it is no index into result.accesses.
      accesses.resize(*result.cutAt);
    }
  }
  const auto driver = withoutFirmwareTimerWork(accesses);
  result.firmwareRemoved = driver.removed;
  std::ranges::transform(driver.accesses, std::back_inserter(result.accesses), toModelAccess);
  return result;
}

}  // namespace quarn::qemu
