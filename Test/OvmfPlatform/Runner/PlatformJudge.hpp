// What the two boots of the OVMF platform left behind, read from OVMF's own
// debug log (port 0x402), the platform check application's report (its own
// port) and QEMU's access trace, and the checks made on them.
#pragma once

#include <cstdint>
#include <istream>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Trace.hpp"

namespace quarn::ovmf {

// OVMF's debug log cut into boots: each starts at SEC's first line.
std::vector<std::string> splitBoots(std::string_view log);

// The lines of `text`, without their line ends (LF or CR LF).
std::vector<std::string> lines(std::string_view text);

// FvNameGuid of the FDF's section `section` (e.g. "FV.DXEFV"); empty when
// the section or the name is missing.
std::string fvNameGuid(std::string_view fdf, std::string_view section);

// The driver's start in QEMU's access trace: from OVMF's "Loading driver at
// ... QuarnRuxelInterface.efi" line on the debug port up to OVMF's line for
// the install of the interface protocol. `divisors` holds, per UART base,
// each divisor programmed in that window (latched when the divisor latch
// access bit is cleared again); `accesses` every port and MMIO access in it
// but OVMF's own debug port's, and `levelCmosReads` the CMOS index writes of
// the level bytes 0x7A to 0x7D among them.
struct DriverWindow {
  std::map<std::uint16_t, std::vector<unsigned>> divisors;
  std::vector<qemu::TracedAccess> accesses;
  unsigned levelCmosReads = 0;
  bool closed = false;
};

// Every driver window of the trace, in order (one per boot).
std::vector<DriverWindow> driverWindows(std::istream& trace);

// The checks of one boot. `boot` counts from 1; `selector` is the CMOS 0x6F
// value the boot ran with, `divisor` the divisor it selects, `dxeFv` the
// DXE volume's name. Each failed check adds one line to the result; an
// empty result means the boot passed.
// What the test PEIM was built to leave: no level HOB, a HOB too short for
// a mask (24 bytes), or one carrying `mask`.
struct LevelHob {
  enum class Kind { None, Short, Mask };
  Kind kind = Kind::None;
  std::uint32_t mask = 0;
};

// "none", "short" or a mask ("0x80000046"); nullopt for anything else.
std::optional<LevelHob> parseLevelHob(std::string_view text);

// The line the PEIM logs for it on OVMF's debug port.
std::string peimLine(const LevelHob& hob);

// The PEIM's module name, as a firmware without it is told.
extern const std::string_view kPeimName;

struct BootExpectation {
  int boot = 1;
  unsigned selector = 0;
  unsigned divisor = 1;
  std::string dxeFv;
  // When set: the PEIM's line in OVMF's log, the mask the debug-mask
  // protocol answers (the HOB's, else `cmosLevel` from CMOS 0x7A-0x7D) and
  // whether the driver read the level bytes from CMOS.
  std::optional<LevelHob> levelHob;
  std::uint32_t cmosLevel = 0;
};

// The mask the driver settles on in that boot.
std::uint32_t expectedMask(const BootExpectation& expected);

std::vector<std::string> judgeOvmfLog(std::string_view bootLog, const BootExpectation& expected);
// The PEIM's line in one boot's OVMF log (only with `levelHob` set).
std::vector<std::string> judgePeim(std::string_view bootLog, const BootExpectation& expected);
std::vector<std::string> judgeReport(const std::vector<std::string>& reportLines, const BootExpectation& expected);
std::vector<std::string> judgeWindow(const DriverWindow& window, const BootExpectation& expected);

// The 40 bytes of the published record, in hex, as the application prints them.
extern const std::string_view kRecordHex;

}  // namespace quarn::ovmf
