/*
 * Searches recorded platform accesses by kind, address or service name, and rebuilds the text sent
 * to a port. The index functions take predicates such as IsPortWrite, and their results can bound
 * PortWriteText.
 */
#include "TraceQueries.h"

#include <algorithm>
#include <iterator>

namespace quarn::test {

std::size_t FirstIndex(const std::vector<model::Access>& entries,
                       const std::function<bool(const model::Access&)>& match) {
  return static_cast<std::size_t>(
      std::distance(entries.begin(), std::find_if(entries.begin(), entries.end(), match)));
}

std::size_t LastIndex(const std::vector<model::Access>& entries,
                      const std::function<bool(const model::Access&)>& match) {
  const auto last = std::find_if(entries.rbegin(), entries.rend(), match);
  // Without this exit, the subtraction below would give -1 and wrap to a huge index.
  if (last == entries.rend()) {
    return entries.size();
  }
  // A reverse iterator's base() is one past its element: for a match at index 3, base() is at 4,
  // and subtracting 1 gives 3.
  return static_cast<std::size_t>(std::distance(entries.begin(), last.base()) - 1);
}

bool IsPortAccess(const model::Access& access, std::uint16_t first, std::uint16_t last) {
  return (access.kind == model::AccessKind::IoRead || access.kind == model::AccessKind::IoWrite) &&
         access.address >= first && access.address <= last;
}

bool IsPortWrite(const model::Access& access, std::uint16_t port) {
  return access.kind == model::AccessKind::IoWrite && access.address == port;
}

bool IsBootService(const model::Access& access, std::string_view name) {
  return access.kind == model::AccessKind::BootService && access.call.name == name;
}

bool IsBreakpoint(const model::Access& access) { return access.kind == model::AccessKind::Breakpoint; }

std::string PortWriteText(const std::vector<model::Access>& entries, std::uint16_t port,
                          std::size_t first, std::size_t last) {
  std::string text;
  // The size check lets the default last, or a not-found index, mean "to the end"; first at or
  // beyond last gives empty text.
  for (std::size_t i = first; i < last && i < entries.size(); ++i) {
    // Wider writes to the port are skipped, not split into characters.
    if (IsPortWrite(entries[i], port) && entries[i].width == 1) {
      text.push_back(static_cast<char>(entries[i].value));
    }
  }
  return text;
}

}  // namespace quarn::test
