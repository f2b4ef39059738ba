/*
 * Turns what a run of boots leaves behind, OVMF's log, the application's report and QEMU's access
 * trace, into lists of failure sentences; an empty list means the check passed. splitBoots and
 * driverWindows first cut the log and the trace into one piece per boot or driver start, and the
 * judge functions then hold a piece against that boot's BootExpectation. The wanted texts come
 * from peimLine and expectedMask, so the checks agree on what a level HOB implies. No state is
 * kept between calls; only the trace stream is used up by reading it.
 */
#include "PlatformJudge.hpp"

#include <cctype>
#include <charconv>
#include <cstdio>
#include <optional>
#include <regex>

namespace quarn::ovmf {
namespace {

// splitBoots cuts the log at every occurrence, so this text has to appear exactly once per boot.
constexpr std::string_view kSecFirstLine = "SecCoreStartupWithStack(";
constexpr std::uint64_t kDebugPort = 0x402;
constexpr std::uint64_t kCmosIndexPort = 0x70;
constexpr std::uint64_t kCmosLevelFirst = 0x7A;
constexpr std::uint64_t kCmosLevelLast = 0x7D;
constexpr std::string_view kPeimPrefix = "QuarnLevelHobPei: ";
// Upper case matters here: judgePeim compares the PEIM's line exactly, without folding case.
constexpr std::string_view kLevelHobGuid = "59D1C24F-50F1-401A-B101-F33E0DAED443";
constexpr std::uint16_t kUartBases[] = {0x3F8, 0x2F8};
constexpr std::uint64_t kUartSpan = 8;
constexpr std::uint64_t kLineControl = 3;
// While this line control bit is set, offsets 0 and 1 of the UART reach the divisor's low and high
// byte instead of the data and interrupt enable registers.
constexpr unsigned kDivisorLatchAccess = 0x80;

// OVMF's lines around the driver's start.
constexpr std::string_view kDispatchLine = "Loading driver C47A2A9C-D5DF-4CBC-BD07-A82557A4E03E";
// Serves both the trace, where it opens a driver window, and the log, where it is counted.
// kAnyLoadedLine matches these lines too, so this pattern has to be tried first.
const std::regex kLoadedLine{R"(^Loading driver at 0x[0-9A-F]+ EntryPoint=0x[0-9A-F]+ QuarnRuxelInterface\.efi$)"};
const std::regex kAnyLoadedLine{R"(^Loading driver at 0x[0-9A-F]+ EntryPoint=0x[0-9A-F]+ \S+\.efi$)"};
constexpr std::string_view kRecordInstallLine = "InstallProtocolInterface: 98C694AF-5A49-4D60-A95B-E00FF1EEE853";

std::string lower(std::string text) {
  for (auto& character : text) {
    // The cast to unsigned char is needed because tolower is undefined for negative char values.
    character = static_cast<char>(std::tolower(static_cast<unsigned char>(character)));
  }
  return text;
}

std::string hex(unsigned value) {
  char text[16];
  // to_chars writes no terminator, so the string is cut at the returned end: 1016 gives 0x3f8.
  const auto [end, error] = std::to_chars(text, text + sizeof(text), value, 16);
  return "0x" + std::string(text, error == std::errc{} ? end : text);
}

// Latch state of one UART as the trace's writes leave it.
struct UartLatch {
  unsigned lineControl = 0;
  // Both bytes outlive a latch session, so writing just one of them combines it with the other's
  // earlier value.
  unsigned low = 0;
  unsigned high = 0;
  // Set by a divisor byte and cleared when the latch closes, so opening and closing the latch
  // without writing a byte records no divisor.
  bool written = false;
};

// Pads to eight digits, so 64 gives 0x00000040; ten characters and the terminator fit the buffer.
std::string hex8(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof(text), "0x%08x", value);
  return text;
}

}  // namespace

const std::string_view kPeimName = "QuarnLevelHobPei (Test/OvmfPlatform/LevelHobPei/QuarnLevelHobPei.inf)";

// Gives nothing for malformed text, which the option parser turns into a usage error. The mask
// needs its 0x prefix, in lower case.
std::optional<LevelHob> parseLevelHob(std::string_view text) {
  if (text == "none") {
    return LevelHob{.kind = LevelHob::Kind::None, .mask = 0};
  }
  if (text == "short") {
    return LevelHob{.kind = LevelHob::Kind::Short, .mask = 0};
  }
  if (!text.starts_with("0x") || text.size() < 3) {
    return std::nullopt;
  }
  std::uint32_t mask = 0;
  // In base 16 from_chars accepts no 0x, hence the offset of 2. It stops quietly at the first
  // foreign character, so the end is checked as well: 0x46h is refused there, and 0x100000000 by
  // the range error.
  const auto [end, error] = std::from_chars(text.data() + 2, text.data() + text.size(), mask, 16);
  if (error != std::errc{} || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return LevelHob{.kind = LevelHob::Kind::Mask, .mask = mask};
}

// Has to stay identical to the PEIM's DEBUG format strings, less the newline, because judgePeim
// tests for equality. A change to either side needs the same change in the other.
std::string peimLine(const LevelHob& hob) {
  switch (hob.kind) {
    case LevelHob::Kind::None:
      return std::string(kPeimPrefix) + "no level HOB";
    case LevelHob::Kind::Short:
      return std::string(kPeimPrefix) + "level HOB " + std::string(kLevelHobGuid) + ", 24 bytes, no data";
    case LevelHob::Kind::Mask:
      break;
  }
  return std::string(kPeimPrefix) + "level HOB " + std::string(kLevelHobGuid) + ", 32 bytes, mask " + hex8(hob.mask);
}

// A short HOB counts like none at all, since it holds no mask: with it, a boot whose CMOS level is
// 0x80000040 is expected to answer 0x80000040.
std::uint32_t expectedMask(const BootExpectation& expected) {
  if (expected.levelHob && expected.levelHob->kind == LevelHob::Kind::Mask) {
    return expected.levelHob->mask;
  }
  return expected.cmosLevel;
}

// The pieces join into 80 hex digits, 40 bytes. judgeReport compares the whole string, so a change
// to any byte of the record has to be made here too.
const std::string_view kRecordHex =
    "0100000000000000" "2000" "20" "ff" "4a" "0a" "0700" "a80c" "a00c" "0100000001000000" "00" "00" "00" "00"
    "0000" "000000000000";

// Keeps empty lines and a last line without a newline, but adds no empty line after a final
// newline: "a\r\n\nb\n" gives "a", "" and "b".
std::vector<std::string> lines(std::string_view text) {
  std::vector<std::string> result;
  while (!text.empty()) {
    auto end = text.find('\n');
    auto line = text.substr(0, end);
    if (line.ends_with('\r')) {
      line.remove_suffix(1);
    }
    result.emplace_back(line);
    // Without this break, npos + 1 would wrap to 0, nothing would be removed and the loop would
    // never end.
    if (end == std::string_view::npos) {
      break;
    }
    text.remove_prefix(end + 1);
  }
  return result;
}

// Text before the first marker belongs to no boot and is dropped; a log without a marker gives an
// empty list. Each piece runs up to the next marker or the end of the log.
std::vector<std::string> splitBoots(std::string_view log) {
  std::vector<std::string> boots;
  for (auto at = log.find(kSecFirstLine); at != std::string_view::npos;) {
    const auto next = log.find(kSecFirstLine, at + 1);
    boots.emplace_back(log.substr(at, next == std::string_view::npos ? std::string_view::npos : next - at));
    at = next;
  }
  return boots;
}

// Returns the first match in the section, in the case the FDF uses, or an empty string, which the
// caller treats as a setup error.
std::string fvNameGuid(std::string_view fdf, std::string_view section) {
  bool inside = false;
  const std::regex name{R"(^\s*FvNameGuid\s*=\s*([0-9A-Fa-f-]{36})\s*$)"};
  for (const auto& line : lines(fdf)) {
    if (line.starts_with("[")) {
      // Any other header line ends the section. The comparison is exact, so a header followed by a
      // blank or a comment does not count as the wanted one.
      inside = line == "[" + std::string(section) + "]";
      continue;
    }
    std::smatch match;
    if (inside && std::regex_match(line, match, name)) {
      return match[1];
    }
  }
  return {};
}

// Rebuilds OVMF's debug lines from the bytes written to the debug port and uses them to open and
// close windows in the same stream that carries the driver's accesses. A load line seen while a
// window is open starts a new one and leaves the earlier one marked as not closed. UART state is
// followed from the start of the trace, so the latch state is already known when a window opens.
std::vector<DriverWindow> driverWindows(std::istream& trace) {
  std::vector<DriverWindow> windows;
  std::map<std::uint16_t, UartLatch> uarts;
  std::string debugLine;
  bool open = false;
  for (std::string line; std::getline(trace, line);) {
    const auto access = qemu::parseTraceLine(line);
    if (!access) {
      continue;
    }
    if (access->address == kDebugPort) {
      // OVMF's own debug text, which frames the window; never the driver's.
      if (!access->write) {
        continue;
      }
      if (access->value != '\n') {
        debugLine.push_back(static_cast<char>(access->value));
        continue;
      }
      if (debugLine.ends_with('\r')) {
        debugLine.pop_back();
      }
      // The decision falls on the line's newline, so the window starts with the next access in the
      // trace.
      if (std::regex_match(debugLine, kLoadedLine)) {
        windows.emplace_back();
        open = true;
      } else if (open && debugLine.starts_with(kRecordInstallLine)) {
        windows.back().closed = true;
        open = false;
      }
      debugLine.clear();
      continue;
    }
    if (open) {
      windows.back().accesses.push_back(*access);
      // Counts index selections on port 0x70, not data reads: reading one level byte first writes
      // its index there.
      if (access->write && access->address == kCmosIndexPort && access->value >= kCmosLevelFirst &&
          access->value <= kCmosLevelLast) {
        ++windows.back().levelCmosReads;
      }
    }
    if (!access->write) {
      continue;
    }
    // Runs outside the windows too, because a latch opened before the driver starts still decides
    // what its first writes mean.
    for (const auto base : kUartBases) {
      if (access->address < base || access->address >= base + kUartSpan) {
        continue;
      }
      auto& uart = uarts[base];
      const auto offset = access->address - base;
      const auto value = static_cast<unsigned>(access->value);
      if (offset == kLineControl) {
        const bool wasLatched = (uart.lineControl & kDivisorLatchAccess) != 0;
        uart.lineControl = value;
        // A divisor counts once the latch bit goes from set to clear. Line control 0x83, then 0x0C
        // at offset 0, 0x00 at offset 1 and line control 0x03 give 0x000C, or 12.
        if (wasLatched && (uart.lineControl & kDivisorLatchAccess) == 0 && uart.written) {
          if (open) {
            windows.back().divisors[base].push_back(uart.low | (uart.high << 8));
          }
          // Cleared outside a window as well, so a divisor programmed before the driver's start is
          // not credited to the driver.
          uart.written = false;
        }
      } else if ((uart.lineControl & kDivisorLatchAccess) != 0 && offset <= 1) {
        (offset == 0 ? uart.low : uart.high) = value;
        uart.written = true;
      }
    }
  }
  return windows;
}

// Counts the driver's lines over the whole boot and requires dispatch, loaded-image install and
// load line to be direct neighbours. Later drivers and the boot manager count only after the
// driver's load line, which shows that debug output survived its start.
std::vector<std::string> judgeOvmfLog(std::string_view bootLog, const BootExpectation& expected) {
  std::vector<std::string> failures;
  const auto prefix = "boot " + std::to_string(expected.boot) + ": ";
  const auto all = lines(bootLog);
  std::size_t dispatched = 0;
  std::size_t loaded = 0;
  std::size_t loadedAt = 0;
  std::size_t laterDrivers = 0;
  bool laterBds = false;
  for (std::size_t index = 0; index < all.size(); ++index) {
    const auto& line = all[index];
    if (line == kDispatchLine) {
      ++dispatched;
    }
    if (std::regex_match(line, kLoadedLine)) {
      ++loaded;
      loadedAt = index;
    } else if (loaded > 0 && std::regex_match(line, kAnyLoadedLine)) {
      ++laterDrivers;
    }
    if (loaded > 0 && line.starts_with("[Bds]")) {
      laterBds = true;
    }
    if (line.find("ASSERT") != std::string::npos) {
      failures.push_back(prefix + "OVMF's log reports an assertion: " + line);
    }
  }
  if (dispatched != 1) {
    failures.push_back(prefix + "OVMF's DXE dispatcher loaded the driver's file " + std::to_string(dispatched) +
                       " times, not once ('" + std::string(kDispatchLine) + "')");
  }
  // The position test runs only for a single load line, where loadedAt is exact. Testing for less
  // than 2 first keeps the two look-backs from wrapping below index 0.
  if (loaded != 1) {
    failures.push_back(prefix + "OVMF's log has " + std::to_string(loaded) +
                       " 'Loading driver at ... QuarnRuxelInterface.efi' lines, not 1");
  } else if (loadedAt < 2 || all[loadedAt - 1].find("InstallProtocolInterface: 5B1B31A1") == std::string::npos ||
             all[loadedAt - 2] != kDispatchLine) {
    failures.push_back(prefix + "the driver's 'Loading driver at' line does not follow the dispatcher's '" +
                       std::string(kDispatchLine) + "' and its loaded-image install");
  }
  if (laterDrivers == 0 || !laterBds) {
    failures.push_back(prefix + "OVMF's own debug output stops after the driver starts (" +
                       std::to_string(laterDrivers) + " later drivers loaded, boot manager " +
                       (laterBds ? "seen" : "not seen") + ")");
  }
  return failures;
}

// Without a level HOB expectation there is nothing to hold the log against, so the result is
// empty. Otherwise exactly one line with the PEIM's prefix may appear, and it has to equal the
// wanted text; a correct line logged twice fails.
std::vector<std::string> judgePeim(std::string_view bootLog, const BootExpectation& expected) {
  std::vector<std::string> failures;
  if (!expected.levelHob) {
    return failures;
  }
  const auto prefix = "boot " + std::to_string(expected.boot) + ": ";
  const auto wanted = peimLine(*expected.levelHob);
  std::vector<std::string> seen;
  for (const auto& line : lines(bootLog)) {
    if (line.starts_with(kPeimPrefix)) {
      seen.push_back(line);
    }
  }
  if (seen.empty()) {
    failures.push_back(prefix + "the firmware lacks the level HOB PEIM " + std::string(kPeimName) +
                       ": OVMF's log has no '" + std::string(kPeimPrefix) +
                       "' line (a workspace built before the PEIM was added? rebuild OVMF)");
  } else if (seen.size() != 1 || seen[0] != wanted) {
    failures.push_back(prefix + "the level HOB PEIM logged '" + seen[0] + "'" +
                       (seen.size() > 1 ? " and " + std::to_string(seen.size() - 1) + " more line(s)" : "") +
                       ", not once '" + wanted + "'");
  }
  return failures;
}

// Looks for the wanted lines in order, letting other lines stand between them. Without a level HOB
// expectation any mask value is accepted after the two Success words.
std::vector<std::string> judgeReport(const std::vector<std::string>& reportLines, const BootExpectation& expected) {
  const auto boot = std::to_string(expected.boot);
  const auto prefix = "boot " + boot + ": ";
  char selector[8];
  std::snprintf(selector, sizeof(selector), "0x%02x", expected.selector);
  const std::string maskLine = expected.levelHob ? "QOP debug-mask Success Success " + hex8(expectedMask(expected))
                                                 : "QOP debug-mask Success Success";
  const std::string maskMeaning =
      expected.levelHob ? "the debug-mask protocol on the driver's image handle answers " + hex8(expectedMask(expected)) +
                              (expected.levelHob->kind == LevelHob::Kind::Mask ? " (the level HOB's)"
                                                                               : " (CMOS 0x7A-0x7D)")
                        : "the debug-mask protocol is on the driver's image handle and answers";
  const std::vector<std::pair<std::string, std::string>> wanted = {
      {"QOP boot " + boot + " cmos-6f " + selector + " cmos-7a " + hex8(expected.cmosLevel),
       "the application's boot line"},
      {"QOP record-handles 1", "exactly one handle carries the interface record"},
      {"QOP record " + std::string(kRecordHex), "the record's 40 bytes are the published values"},
      {"QOP image-handles 1", "exactly one image was loaded from the driver's file"},
      {"QOP image-fv yes " + expected.dxeFv, "the driver's image came from the platform's DXE volume"},
      {maskLine, maskMeaning},
      {"QOP done " + boot, "the application finished"},
  };
  std::vector<std::string> failures;
  std::size_t at = 0;
  for (const auto& [line, meaning] : wanted) {
    bool found = false;
    // The position moves on past a match, so one report line cannot satisfy two wanted lines and
    // an out-of-order line is missed.
    for (; at < reportLines.size() && !found; ++at) {
      const auto seen = lower(reportLines[at]);
      found = seen == lower(line) ||
              (!expected.levelHob && line.starts_with("QOP debug-mask ") && seen.starts_with(lower(line) + " "));
    }
    if (!found) {
      failures.push_back(prefix + meaning + ": no '" + line + "' line in the report");
      // A failed search has used up the report, so every later line would fail too; only the first
      // gap is reported.
      break;
    }
  }
  return failures;
}

// A window that never closed is still judged on its CMOS reads and divisors, so one boot can give
// several failures.
std::vector<std::string> judgeWindow(const DriverWindow& window, const BootExpectation& expected) {
  std::vector<std::string> failures;
  const auto prefix = "boot " + std::to_string(expected.boot) + ": ";
  if (!window.closed) {
    failures.push_back(prefix + "the trace never reaches OVMF's install of the interface record after the driver's start");
  }
  if (expected.levelHob) {
    const bool fromHob = expected.levelHob->kind == LevelHob::Kind::Mask;
    // Without a mask in the HOB, one selection is expected for each byte from 0x7A to 0x7D, four
    // in all.
    const unsigned wanted = fromHob ? 0 : 4;
    if (window.levelCmosReads != wanted) {
      failures.push_back(prefix + "the driver reads the level bytes CMOS 0x7A-0x7D " +
                         std::to_string(window.levelCmosReads) + " times, not " + std::to_string(wanted) +
                         (fromHob ? " (the level HOB gives the mask)" : " (no level HOB gives it)"));
    }
  }
  for (const auto base : kUartBases) {
    const auto found = window.divisors.find(base);
    const std::vector<unsigned> wanted{expected.divisor};
    // The whole list is compared, so programming the right divisor twice, [12, 12], fails just
    // like a wrong or missing one.
    if (found == window.divisors.end() || found->second != wanted) {
      std::string seen;
      if (found != window.divisors.end()) {
        for (const auto divisor : found->second) {
          seen += (seen.empty() ? "" : ", ") + std::to_string(divisor);
        }
      }
      failures.push_back(prefix + "the driver's start programs the UART at " + hex(base) + " with divisor(s) [" +
                         seen + "], not once with " + std::to_string(expected.divisor));
    }
  }
  return failures;
}

}  // namespace quarn::ovmf
