// Judging one QEMU boot: the application's report together with what the
// runner saw of QEMU and of the two serial logs.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Debugger.hpp"
#include "Report.hpp"

namespace quarn::qemu {

struct CaseInfo {
  std::string_view name;
  bool haltsFirmware = false;
  bool readsFirmwareVolume = false;   // needs the driver's firmware volume on the boot volume
  bool needsDebugger = false;         // waits in the dead loop until the runner's gdb releases it
};

// The cases the application knows, in its order.
std::span<const CaseInfo> knownCases();

// Whether one of the named cases reads the driver's firmware volume.
bool needsFirmwareVolume(std::span<const std::string> names);

// Whether one of the named cases needs the debugger (and so the dead-loop
// driver, its link map and gdb).
bool needsDebugger(std::span<const std::string> names);

// Why a list of cases cannot run in one boot; empty when it can.
std::vector<std::string> caseListProblems(std::span<const std::string> names);

enum class BootEnd {
  PoweredOff,           // QEMU exited with status 0
  ExitedWithError,      // QEMU exited otherwise
  StoppedAtException,   // the firmware reported an exception; the runner stopped QEMU
  TimedOut,             // the runner's time limit ran out; it stopped QEMU
};

struct BootResult {
  BootEnd end = BootEnd::TimedOut;
  int exitStatus = 0;
  std::chrono::milliseconds elapsed{0};
  std::string report;   // debug console
  std::string com1;
  std::string com2;
  std::optional<DeadLoopRelease> release;   // what gdb did, in a boot with the dead-loop case
};

// How a boot ended, in words: "QEMU powered off", ...
std::string endText(BootEnd end, int exitStatus);

struct CaseOutcome {
  std::string name;
  std::vector<std::string> infos;
  std::vector<Check> checks;   // the application's, then the runner's

  bool passed() const;
};

struct BootOutcome {
  std::vector<Check> bootChecks;
  std::vector<CaseOutcome> cases;

  bool passed() const;
};

// Where the driver's assertion report must say the check failed. Without
// one the file must be a relative path (the CLANGPDB build names each
// source by its bare file name) and the line any; a gcc build of
// edk2-stable202211 compiles each source by its absolute path in the
// workspace, which the report then carries whole.
struct AssertionSite {
  std::string file;
  unsigned long line = 0;
};

// What a second load of the driver gives, in a boot that loaded it once
// already: exactly one already-installed assertion report on each UART,
// the same bytes on both, at the site when one is given, then the
// breakpoint report on COM1.
void addSecondLoadChecks(const BootResult& boot, CaseOutcome& outcome, const std::optional<AssertionSite>& site);

BootOutcome judgeBoot(std::span<const std::string> requested, const BootResult& boot,
                      const std::optional<AssertionSite>& site = std::nullopt);

// How the firmware protects the pages of a started driver image, as the
// application reports it for the load and dispatch cases; nullopt when the
// firmware has no memory attribute protocol.
struct ImageMemory {
  std::uint64_t pages = 0;
  std::uint64_t readOnly = 0;
  std::uint64_t noExecute = 0;
  std::uint64_t writableExecutable = 0;
  std::uint64_t unreadable = 0;
};
// The report's observation of a case; nullopt and a problem when it has
// none or one the grammar does not allow.
struct ImageMemoryReport {
  std::optional<ImageMemory> memory;  // nullopt: no memory attribute protocol
  std::string problem;                // empty when the observation was read
};
ImageMemoryReport findImageMemory(const CaseOutcome& outcome);

// A firmware that enforces NX on image memory (OVMF's strict-NX build):
// the load and dispatch cases must find the memory attribute protocol, and
// the image the DXE dispatcher loaded from the firmware volume must have
// read-only code, no-execute data and no page both writable and
// executable. An image LoadImage loads from a buffer is protected or not
// as the firmware's image policy says, so the load case only shows the
// protocol there.
void addStrictNxChecks(BootOutcome& outcome);

}  // namespace quarn::qemu
