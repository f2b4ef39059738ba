#include "Debugger.hpp"

#include <charconv>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "Process.hpp"

extern "C" {
#include <QuarnQemuReport.h>
}

namespace quarn::qemu {
namespace {

constexpr std::string_view kPreferredBase = "Preferred load address is ";
constexpr std::string_view kGnuLdMemoryMap = "Linker script and memory map";
constexpr std::string_view kLldMapHeader = "Address  Size     Align Out     In      Symbol";
// gdbArguments prints these two labels and readGdbOutput searches for them, so both sides stay in
// step only through the shared constants.
constexpr std::string_view kBefore = "index before: ";
constexpr std::string_view kAfter = "index after: ";
constexpr std::string_view kStubGone = "Remote communication error.  Target disconnected.";

std::optional<std::uint64_t> number(std::string_view text, int base) {
  // from_chars does not accept a 0x prefix itself. It also stops at the first character that is no
  // digit, so trailing text is ignored, while overflow gives nullopt.
  if (base == 16 && text.starts_with("0x")) {
    text.remove_prefix(2);
  }
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (error != std::errc{} || end == text.data()) {
    return std::nullopt;
  }
  return value;
}

// The word of `line` after `key`, up to a space or the line's end.
std::optional<std::uint64_t> after(std::string_view text, std::string_view key, int base) {
  const auto at = text.find(key);
  if (at == std::string_view::npos) {
    return std::nullopt;
  }
  auto rest = text.substr(at + key.size());
  return number(rest.substr(0, rest.find_first_of(" \r\n")), base);
}

std::string hex(std::uint64_t value) {
  std::ostringstream text;
  text << "0x" << std::hex << value;
  return text.str();
}

// GNU ld's memory map: input sections at one space of indent, their name
// alone on its line when it is long (address, size and object on the next),
// global symbols as "<address> <name>" lines; a function's section may
// start before the function. What comes before the memory map lists
// discarded sections, which have no address.
std::optional<std::uint64_t> gnuLdSymbolOffset(std::string_view linkMap, std::string_view symbol) {
  const auto start = linkMap.find(kGnuLdMemoryMap);
  if (start == std::string_view::npos) {
    return std::nullopt;
  }
  const std::string sectionSuffix = "." + std::string(symbol);
  std::istringstream rows{std::string(linkMap.substr(start))};
  std::string pendingSection;
  std::optional<std::uint64_t> sectionAddress;  // the symbol's own line, when there is one, is exact
  for (std::string row; std::getline(rows, row);) {
    std::istringstream in(row);
    std::vector<std::string> words;
    for (std::string word; in >> word;) {
      words.push_back(word);
    }
    if (words.empty()) {
      continue;
    }
    std::string section;
    std::size_t first = 0;
    // Only input sections have exactly one space before the dot; output sections start in column 0
    // and symbol rows are indented further.
    if (row.starts_with(" .")) {
      section = words[0];
      first = 1;
    } else if (!pendingSection.empty()) {
      section = pendingSection;
    }
    pendingSection.clear();
    // words[first] below is in range because a row holding nothing but the section name is carried
    // over here.
    if (!section.empty() && words.size() == first) {
      pendingSection = section;  // the address and size follow on the next line
      continue;
    }
    const auto address = number(words[first], 16);
    if (!address || !words[first].starts_with("0x")) {
      continue;
    }
    if (!section.empty()) {
      const auto size = words.size() > first + 1 ? number(words[first + 1], 16) : std::nullopt;
      // The first non-empty match wins: for symbol mCpuDeadLoopIndex, .bss.mCpuDeadLoopIndex with
      // size 0x8 counts, one with size 0x0 does not.
      if (!sectionAddress && section.ends_with(sectionSuffix) && size && *size > 0) {
        sectionAddress = address;
      }
    } else if (words.size() == 2 && words[1] == symbol) {
      // No base is subtracted, so the result is an offset only for an image linked at address 0.
      return address;
    }
  }
  return sectionAddress;
}

// lld-link's /lldmap (EDK II's CLANGPDB builds): under the column header,
// output sections, their input sections and the symbols of each, every row
// "<address> <size> <align>" and then its name in the column of its kind;
// a symbol's name starts in the Symbol column. An address is the virtual
// address, and EDK II links these images at base 0 (/BASE:0), so it is the
// symbol's offset from the image base.
std::optional<std::uint64_t> lldMapSymbolOffset(std::string_view linkMap, std::string_view symbol) {
  const auto header = linkMap.find(kLldMapHeader);
  if (header == std::string_view::npos) {
    return std::nullopt;
  }
  const auto column = kLldMapHeader.find("Symbol");
  std::istringstream rows{std::string(linkMap.substr(header + kLldMapHeader.size()))};
  for (std::string row; std::getline(rows, row);) {
    if (row.size() <= column || row.substr(column) != symbol || row[column - 1] != ' ') {
      continue;
    }
    std::istringstream columns(row.substr(0, column));
    std::string address;
    std::string size;
    std::string align;
    std::string extra;
    if (columns >> address >> size >> align && !(columns >> extra)) {
      return number(address, 16);
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::uint64_t> symbolOffset(std::string_view linkMap, std::string_view symbol) {
  if (linkMap.find(kLldMapHeader) != std::string_view::npos) {
    return lldMapSymbolOffset(linkMap, symbol);
  }
  if (linkMap.find(kPreferredBase) == std::string_view::npos) {
    return gnuLdSymbolOffset(linkMap, symbol);
  }
  const auto base = after(linkMap, kPreferredBase, 16);
  if (!base) {
    return std::nullopt;
  }
  // Rows read " 0003:00000098       mCpuDeadLoopIndex          0000000140004098     Lib:Object".
  std::istringstream rows{std::string(linkMap)};
  for (std::string row; std::getline(rows, row);) {
    std::istringstream words(row);
    std::string section;
    std::string name;
    std::string address;
    if (words >> section >> name >> address && name == symbol) {
      const auto value = number(address, 16);
      if (value && *value >= *base) {
        return *value - *base;
      }
    }
  }
  return std::nullopt;
}

std::optional<std::uint64_t> secondImageBase(std::string_view report) {
  constexpr std::string_view key =
      QRX_REPORT_PREFIX " " QRX_KIND_INFO " dead-loop " QRX_SECOND_IMAGE_BASE_LABEL ": ";
  const auto at = report.find(key);
  // Without its line feed the line may be only partly written, and a cut-off address would still
  // parse as a smaller number.
  if (at == std::string_view::npos || report.find('\n', at) == std::string_view::npos) {
    return std::nullopt;
  }
  return after(report.substr(at), key, 16);
}

std::vector<std::string> gdbArguments(const std::filesystem::path& gdb, const std::filesystem::path& socket,
                                      std::uint64_t address) {
  // The cast gives gdb the type and width, as no symbol file is loaded.
  const std::string index = "*(unsigned long long *)" + hex(address);
  return {gdb.string(),
          "-nx",
          "-batch",
          "-ex", "target remote " + socket.string(),
          "-ex", "printf \"" + std::string(kBefore) + "%llu\\n\", " + index,
          "-ex", "set var " + index + " = 1",
          "-ex", "printf \"" + std::string(kAfter) + "%llu\\n\", " + index,
          "-ex", "detach"};
}

void readGdbOutput(std::string_view output, DeadLoopRelease& release) {
  release.before = after(output, kBefore, 10);
  release.after = after(output, kAfter, 10);
  // The disconnect message counts only after the read-back, when the write has already been
  // confirmed and detach is the one command left.
  const auto readBack = output.find(kAfter);
  release.stubGoneInDetach = readBack != std::string_view::npos && output.find(kStubGone, readBack) != std::string_view::npos;
}

DeadLoopRelease releaseDeadLoop(const std::filesystem::path& gdb, const std::filesystem::path& socket,
                                std::uint64_t imageBase, std::uint64_t indexOffset,
                                const std::filesystem::path& log, std::chrono::seconds limit) {
  DeadLoopRelease release;
  release.imageBase = imageBase;
  release.address = imageBase + indexOffset;
  ChildProcess process(gdbArguments(gdb, socket, release.address), log);
  const auto start = std::chrono::steady_clock::now();
  while (!(release.gdbStatus = process.poll())) {
    if (std::chrono::steady_clock::now() - start > limit) {
      process.kill();
      release.gdbStatus = process.poll();
      release.problem = "gdb did not finish within " + std::to_string(limit.count()) + " s";
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // The log is read after a timeout too, so values gdb printed before it was killed are kept. A
  // log that cannot be opened leaves both values empty.
  std::ifstream in(log);
  std::ostringstream text;
  text << in.rdbuf();
  readGdbOutput(text.str(), release);
  return release;
}

}  // namespace quarn::qemu
