#include "DriverTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

namespace quarn::test {

namespace {

std::string UnderRoot(std::string_view source) {
  return std::string(QUARN_SOURCE_ROOT) + "/" + std::string(source);
}

}  // namespace

UINTN SourceLine(std::string_view source, std::string_view anchor, std::string_view statement) {
  const std::string path = UnderRoot(source);
  std::ifstream file(path);
  if (!file) {
    ADD_FAILURE() << "cannot read " << path;
    return 0;
  }
  bool anchored = false;
  std::string text;
  for (UINTN line = 1; std::getline(file, text); ++line) {
    anchored = anchored || text.find(anchor) != std::string::npos;
    if (anchored && text.find(statement) != std::string::npos) {
      return line;
    }
  }
  ADD_FAILURE() << path << " has no line holding \"" << statement << "\" from \"" << anchor
                << "\" on";
  return 0;
}

UINTN GlueReportLine(std::string_view routine) {
  return SourceLine(kGlueSource, "Status = " + std::string(routine) + " (",
                    "ASSERT_EFI_ERROR (Status);");
}

std::string AssertionLine(std::string_view file, UINTN line, std::string_view description) {
  return "ASSERT [QuarnRuxelInterface] " + std::string(file) + "(" + std::to_string(line) +
         "): " + std::string(description) + "\r\n";
}

std::string StatusLine(std::string_view statusName) {
  return "\r\nASSERT_EFI_ERROR (Status = " + std::string(statusName) + ")\r\n";
}

void SetCmosLevel(DriverHarness& harness, std::uint32_t level) {
  for (std::uint8_t i = 0; i < 4; ++i) {
    harness.Platform().Cmos().SetByte(static_cast<std::uint8_t>(0x7A + i),
                                      static_cast<std::uint8_t>(level >> (8 * i)));
  }
}

bool IsCall(const model::Access& access, std::string_view name) {
  return access.kind == model::AccessKind::BootService && access.call.name == name;
}

bool IsPortAccess(const model::Access& access, std::uint16_t first, std::uint16_t last) {
  return (access.kind == model::AccessKind::IoRead || access.kind == model::AccessKind::IoWrite) &&
         access.address >= first && access.address <= last;
}

bool IsPortWrite(const model::Access& access, std::uint16_t port) {
  return access.kind == model::AccessKind::IoWrite && access.address == port;
}

bool IsSerialConsoleStart(const model::Access& access) {
  return access == model::PortWrite(0xCF8, 4, 0x8000F910);
}

std::size_t FirstIndex(const std::vector<model::Access>& entries,
                       const std::function<bool(const model::Access&)>& match) {
  return static_cast<std::size_t>(std::find_if(entries.begin(), entries.end(), match) -
                                  entries.begin());
}

std::size_t LastIndex(const std::vector<model::Access>& entries,
                      const std::function<bool(const model::Access&)>& match) {
  const auto found = std::find_if(entries.rbegin(), entries.rend(), match);
  return found == entries.rend() ? entries.size()
                                 : static_cast<std::size_t>(entries.rend() - found) - 1;
}

}  // namespace quarn::test
