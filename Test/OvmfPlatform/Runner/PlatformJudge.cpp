/*
 * Turns the raw output of a QEMU run into lists of failure messages, where an empty list means the
 * check passed. Helpers first cut the text into lines, boots and driver windows, and each judge
 * then compares one boot's piece with its BootExpectation. The trace is the subtle part: the
 * firmware's debug bytes and the UART writes appear there in one sequence, so log lines rebuilt
 * from the bytes show which UART writes fall within the driver's start. No state is kept between
 * calls.
 */
#include "PlatformJudge.hpp"

#include <cctype>
#include <charconv>
#include <cstdio>
#include <optional>
#include <regex>

namespace quarn::ovmf {
namespace {

// Each occurrence of this text in the log starts a new boot for splitBoots.
constexpr std::string_view kSecFirstLine = "SecCoreStartupWithStack(";
constexpr std::string_view kWriteEvent = "memory_region_ops_write ";
// Has to match the iobase of the ovmflog debug console on the runner's QEMU command line.
constexpr std::uint64_t kDebugPort = 0x402;
constexpr std::uint16_t kUartBases[] = {0x3F8, 0x2F8};
// A UART takes eight ports from its base, so 0x3F8 covers 0x3F8 to 0x3FF.
constexpr std::uint64_t kUartSpan = 8;
constexpr std::uint64_t kLineControl = 3;
// Bit 7 of line control. While it is set, offsets 0 and 1 reach the low and high divisor bytes
// instead of the data and interrupt-enable registers.
constexpr unsigned kDivisorLatchAccess = 0x80;

// OVMF's lines around the driver's start.
constexpr std::string_view kDispatchLine = "Loading driver C47A2A9C-D5DF-4CBC-BD07-A82557A4E03E";
const std::regex kLoadedLine{R"(^Loading driver at 0x[0-9A-F]+ EntryPoint=0x[0-9A-F]+ QuarnRuxelInterface\.efi$)"};
// Matches the driver's own line too, so kLoadedLine has to be tested first.
const std::regex kAnyLoadedLine{R"(^Loading driver at 0x[0-9A-F]+ EntryPoint=0x[0-9A-F]+ \S+\.efi$)"};
constexpr std::string_view kRecordInstallLine = "InstallProtocolInterface: 98C694AF-5A49-4D60-A95B-E00FF1EEE853";

// Reads the 0x number that follows key, up to the next space or the end of the line. For " addr "
// in "... addr 0x402 value 0x41 ..." it cuts out "0x402" and returns 1026. A missing key, a
// missing prefix, stray characters or an overflow all give nullopt.
std::optional<std::uint64_t> hexField(std::string_view line, std::string_view key) {
  const auto at = line.find(key);
  if (at == std::string_view::npos) {
    return std::nullopt;
  }
  auto text = line.substr(at + key.size());
  text = text.substr(0, text.find(' '));
  if (!text.starts_with("0x")) {
    return std::nullopt;
  }
  // std::from_chars does not accept a 0x prefix in base 16.
  text.remove_prefix(2);
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  if (error != std::errc{} || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

std::string lower(std::string text) {
  for (auto& character : text) {
    // std::tolower is undefined for negative values, which a plain char can hold, hence the cast
    // to unsigned char.
    character = static_cast<char>(std::tolower(static_cast<unsigned char>(character)));
  }
  return text;
}

std::string hex(unsigned value) {
  char text[16];
  const auto [end, error] = std::to_chars(text, text + sizeof(text), value, 16);
  return "0x" + std::string(text, error == std::errc{} ? end : text);
}

// Latch state of one UART as the trace's writes leave it.
struct UartLatch {
  unsigned lineControl = 0;
  unsigned low = 0;
  unsigned high = 0;
  // Set by a divisor byte written while the latch is open, so opening and closing the latch
  // without such a write records no divisor.
  bool written = false;
};

}  // namespace

// The pieces join into 80 digits for 40 bytes, in memory order, so multi-byte fields are
// little-endian: "a80c" is 0x0CA8.
const std::string_view kRecordHex =
    "0100000000000000" "2000" "20" "ff" "4a" "0a" "0700" "a80c" "a00c" "0100000001000000" "00" "00" "00" "00"
    "0000" "000000000000";

// Splits at newlines and drops one trailing carriage return per line. "a\r\n\nb\n" gives "a", ""
// and "b": empty lines stay, but the final newline adds none.
std::vector<std::string> lines(std::string_view text) {
  std::vector<std::string> result;
  while (!text.empty()) {
    auto end = text.find('\n');
    auto line = text.substr(0, end);
    if (line.ends_with('\r')) {
      line.remove_suffix(1);
    }
    result.emplace_back(line);
    if (end == std::string_view::npos) {
      break;
    }
    text.remove_prefix(end + 1);
  }
  return result;
}

// Each piece runs from one start marker up to the next or to the end. Text before the first marker
// is dropped, and a log without a marker gives no boots.
std::vector<std::string> splitBoots(std::string_view log) {
  std::vector<std::string> boots;
  for (auto at = log.find(kSecFirstLine); at != std::string_view::npos;) {
    const auto next = log.find(kSecFirstLine, at + 1);
    boots.emplace_back(log.substr(at, next == std::string_view::npos ? std::string_view::npos : next - at));
    at = next;
  }
  return boots;
}

// Takes the section name without brackets and returns the first GUID in it, in the case the file
// uses, or an empty string if there is none.
std::string fvNameGuid(std::string_view fdf, std::string_view section) {
  bool inside = false;
  const std::regex name{R"(^\s*FvNameGuid\s*=\s*([0-9A-Fa-f-]{36})\s*$)"};
  for (const auto& line : lines(fdf)) {
    if (line.starts_with("[")) {
      // Every line that opens with a bracket decides this anew, so the next section's header ends
      // the search area.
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

// Makes one pass over the trace. A window opens at the driver's load line and closes at the
// install of its record; divisors set in between belong to it.
std::vector<DriverWindow> driverWindows(std::istream& trace) {
  std::vector<DriverWindow> windows;
  // Kept across windows and updated outside them too, so a latch already open when the driver
  // starts is known.
  std::map<std::uint16_t, UartLatch> uarts;
  std::string debugLine;
  bool open = false;
  for (std::string line; std::getline(trace, line);) {
    if (!line.starts_with(kWriteEvent)) {
      continue;
    }
    const auto address = hexField(line, " addr ");
    const auto value = hexField(line, " value ");
    if (!address || !value) {
      continue;
    }
    // The debug log arrives one character per write, so characters are gathered until a newline
    // completes the line.
    if (*address == kDebugPort) {
      if (*value != '\n') {
        debugLine.push_back(static_cast<char>(*value));
        continue;
      }
      if (debugLine.ends_with('\r')) {
        debugLine.pop_back();
      }
      if (std::regex_match(debugLine, kLoadedLine)) {
        windows.emplace_back();
        open = true;
      } else if (open && debugLine.starts_with(kRecordInstallLine)) {
        // A window that never gets here stays unclosed, and judgeWindow reports that.
        windows.back().closed = true;
        open = false;
      }
      debugLine.clear();
      continue;
    }
    for (const auto base : kUartBases) {
      if (*address < base || *address >= base + kUartSpan) {
        continue;
      }
      auto& uart = uarts[base];
      const auto offset = *address - base;
      if (offset == kLineControl) {
        // The divisor counts when the latch bit falls, so its bytes may come in either order.
        // Writing 0x83 to 0x3FB, 0x0C to 0x3F8, 0x00 to 0x3F9 and 0x03 to 0x3FB records 0x0C | (0
        // << 8) = 12.
        const bool wasLatched = (uart.lineControl & kDivisorLatchAccess) != 0;
        uart.lineControl = static_cast<unsigned>(*value);
        if (wasLatched && (uart.lineControl & kDivisorLatchAccess) == 0 && uart.written) {
          if (open) {
            windows.back().divisors[base].push_back(uart.low | (uart.high << 8));
          }
          // Cleared even when no window is open, so a divisor set before the driver's start cannot
          // leak into its window.
          uart.written = false;
        }
      } else if ((uart.lineControl & kDivisorLatchAccess) != 0 && offset <= 1) {
        (offset == 0 ? uart.low : uart.high) = static_cast<unsigned>(*value);
        uart.written = true;
      }
    }
  }
  return windows;
}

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
      // Remembered for the check of the two preceding lines, which is made only when there was
      // exactly one such line.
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
  if (loaded != 1) {
    failures.push_back(prefix + "OVMF's log has " + std::to_string(loaded) +
                       " 'Loading driver at ... QuarnRuxelInterface.efi' lines, not 1");
  } else if (loadedAt < 2 || all[loadedAt - 1].find("InstallProtocolInterface: 5B1B31A1") == std::string::npos ||
             all[loadedAt - 2] != kDispatchLine) {
    failures.push_back(prefix + "the driver's 'Loading driver at' line does not follow the dispatcher's '" +
                       std::string(kDispatchLine) + "' and its loaded-image install");
  }
  // Both a later driver and a boot manager line are required as proof that the firmware's log went
  // on after the driver started.
  if (laterDrivers == 0 || !laterBds) {
    failures.push_back(prefix + "OVMF's own debug output stops after the driver starts (" +
                       std::to_string(laterDrivers) + " later drivers loaded, boot manager " +
                       (laterBds ? "seen" : "not seen") + ")");
  }
  return failures;
}

// The wanted lines must appear in this order, though other lines may stand between them.
std::vector<std::string> judgeReport(const std::vector<std::string>& reportLines, const BootExpectation& expected) {
  const auto boot = std::to_string(expected.boot);
  const auto prefix = "boot " + boot + ": ";
  char selector[8];
  std::snprintf(selector, sizeof(selector), "0x%02x", expected.selector);
  const std::vector<std::pair<std::string, std::string>> wanted = {
      {"QOP boot " + boot + " cmos-6f " + selector, "the application's boot line"},
      {"QOP record-handles 1", "exactly one handle carries the interface record"},
      {"QOP record " + std::string(kRecordHex), "the record's 40 bytes are the published values"},
      {"QOP image-handles 1", "exactly one image was loaded from the driver's file"},
      {"QOP image-fv yes " + expected.dxeFv, "the driver's image came from the platform's DXE volume"},
      {"QOP debug-mask Success Success", "the debug-mask protocol is on the driver's image handle and answers"},
      {"QOP done " + boot, "the application finished"},
  };
  std::vector<std::string> failures;
  std::size_t at = 0;
  for (const auto& [line, meaning] : wanted) {
    bool found = false;
    // The position is shared by all wanted lines and moves past a match too, so no report line
    // serves twice.
    for (; at < reportLines.size() && !found; ++at) {
      const auto seen = lower(reportLines[at]);
      // Case is ignored because the .fdf may spell its GUID in either case. The debug-mask line is
      // matched as a prefix plus a space, which leaves the mask's value unchecked.
      found = seen == lower(line) || (line.starts_with("QOP debug-mask ") && seen.starts_with(lower(line) + " "));
    }
    if (!found) {
      failures.push_back(prefix + meaning + ": no '" + line + "' line in the report");
      // The search has used up the report by now, so the remaining lines would fail as well and
      // only repeat the news.
      break;
    }
  }
  return failures;
}

std::vector<std::string> judgeWindow(const DriverWindow& window, const BootExpectation& expected) {
  std::vector<std::string> failures;
  const auto prefix = "boot " + std::to_string(expected.boot) + ": ";
  if (!window.closed) {
    failures.push_back(prefix + "the trace never reaches OVMF's install of the interface record after the driver's start");
  }
  for (const auto base : kUartBases) {
    const auto found = window.divisors.find(base);
    const std::vector<unsigned> wanted{expected.divisor};
    // The whole list is compared, so for a wanted 12 both {1, 12} and {12, 12} fail, as does a
    // UART that was never programmed.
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
