// QEMU's access trace: the lines the trace events memory_region_ops_read
// and memory_region_ops_write write (qemu-system-x86_64 -trace ... -D FILE),
// one per port or MMIO access, cut into the windows between the test
// application's trace marks, with OVMF's own accesses in a window taken out
// by fixed rules.
//
// A line reads
//   memory_region_ops_write cpu 0 mr 0x55... addr 0xe8 value 0x4c6f6f70 size 4 name 'io'
// where addr is the port or the physical address, value is what was read
// or written (an unassigned port reads as all ones in 64 bits), size is in
// bytes and name is the device region ('io' for a port nothing decodes).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Trace.h"

namespace quarn::qemu {

struct TracedAccess {
  bool write = false;
  std::uint64_t address = 0;
  std::uint8_t width = 0;  // bytes
  std::uint64_t value = 0;
  std::string region;

  friend bool operator==(const TracedAccess&, const TracedAccess&) = default;
};

// The access a trace line records; nullopt for any other line.
std::optional<TracedAccess> parseTraceLine(std::string_view line);

// The accesses between a start mark and the end mark after it (or the end
// of the trace, when the firmware never came back). The marks themselves
// are not in it; every other access is, OVMF's own included.
struct TraceWindow {
  std::string caseName;  // from the last "QRX case" line before the start mark
  unsigned number = 1;   // among the windows of that case, from 1
  bool closed = false;   // the end mark came
  std::vector<TracedAccess> accesses;
};

// Follows the report port's bytes through the trace, so that each window
// is known by its case. Throws std::runtime_error when the file cannot be
// read.
std::vector<TraceWindow> readTraceWindows(std::istream& trace);
std::vector<TraceWindow> readTraceWindows(const std::filesystem::path& trace);

// OVMF's periodic timer work, which the DXE core runs inside the window
// whenever a timer tick falls into the driver's start-up (at a boot-service
// call that restores the TPL). As measured on q35 under Debian's OVMF
// 2022.11 and 2025.02 (its strict-NX build too), one rule for all three,
// it is made of exactly these, in any order around the driver's accesses:
//   - the terminal driver's poll of a UART: reads of MSR, MCR and LSR, in
//     that order, back to back (0x3FE, 0x3FC, 0x3FD or 0x2FE, 0x2FC, 0x2FD);
//   - the PS/2 keyboard driver's status read: in8 0x64;
//   - the local APIC's end of interrupt: a 32-bit write to 0xFEE000B0.
// The driver reads a UART's LSR itself, but never its MSR or MCR, so only
// an LSR read that completes a poll is taken out; the driver never touches
// the keyboard controller or the local APIC.
struct FirmwareWorkRemoved {
  std::vector<TracedAccess> accesses;  // what is left: the driver's
  std::size_t removed = 0;
};
FirmwareWorkRemoved withoutFirmwareTimerWork(const std::vector<TracedAccess>& accesses);

// A window the firmware never left ends where OVMF's exception handler
// begins: its serial set-up of COM1 (a write of LCR with the divisor latch
// bit set), after which everything up to COM1's first byte of the banner
// "!!!! X64 Exception Type - " touches COM1 or the local APIC only. Returns the
// number of accesses before it, or nullopt when there is no such report.
std::optional<std::size_t> exceptionHandlerStart(const std::vector<TracedAccess>& accesses);

// The access as the model records it: a port access for addresses up to
// 0xFFFF, else an MMIO access, with the value cut to its width.
model::Access toModelAccess(const TracedAccess& access);

// The driver's accesses in a window, as the model records them: OVMF's
// timer work taken out, and a window the firmware never left cut where the
// exception handler starts.
struct DriverAccesses {
  std::vector<model::Access> accesses;
  std::size_t firmwareRemoved = 0;
  std::optional<std::size_t> cutAt;  // where the exception handler started
};
DriverAccesses driverAccesses(const TraceWindow& window);

}  // namespace quarn::qemu
