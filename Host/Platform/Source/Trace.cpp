// The access trace.
#include "Trace.h"

#include <ios>
#include <iomanip>

namespace quarn::model {

// Records port, memory, interrupt, breakpoint and boot-service events in order, and offers
// filtered copies and a text form of them. The free functions build an Access for each simple
// kind, and Trace::Record appends it. Most queries go through Select, which holds the mutex while
// it scans and returns copies, so results stay valid after later records or Clear. Queries that
// call another query leave the locking to it and then work on the returned copy.
std::string_view ToString(AccessKind kind) {
  switch (kind) {
    case AccessKind::IoRead:
      return "IoRead";
    case AccessKind::IoWrite:
      return "IoWrite";
    case AccessKind::MmioRead:
      return "MmioRead";
    case AccessKind::MmioWrite:
      return "MmioWrite";
    case AccessKind::InterruptDisable:
      return "InterruptDisable";
    case AccessKind::InterruptEnable:
      return "InterruptEnable";
    case AccessKind::Breakpoint:
      return "Breakpoint";
    case AccessKind::BootService:
      return "BootService";
  }
  return "?";
}

// Prints only the arguments that are set: a null pointer, a zero size or a zero TPL counts as
// absent and is left out.
std::ostream& operator<<(std::ostream& out, const ServiceCall& call) {
  out << call.name << '(';
  // Empty until something has been printed, so the first argument present gets no comma whichever
  // one it is. A call with only a size of 16 prints as name(size 16).
  const char* separator = "";
  for (const Guid& guid : call.guids) {
    out << separator << guid;
    separator = ", ";
  }
  if (call.handle != nullptr) {
    out << separator << "handle " << call.handle;
    separator = ", ";
  }
  if (call.pointer != nullptr) {
    out << separator << "pointer " << call.pointer;
    separator = ", ";
  }
  if (call.size != 0) {
    out << separator << "size " << call.size;
    separator = ", ";
  }
  // The last possible argument, so the separator needs no update after it.
  if (call.tpl != 0) {
    out << separator << "TPL " << call.tpl << " (was " << call.previousTpl << ')';
  }
  out << ") = " << StatusText(call.status);
  if (call.injected) {
    out << " [injected]";
  }
  return out;
}

std::ostream& operator<<(std::ostream& out, const Access& access) {
  out << ToString(access.kind);
  switch (access.kind) {
    case AccessKind::IoRead:
    case AccessKind::IoWrite:
    case AccessKind::MmioRead:
    case AccessKind::MmioWrite: {
      // The caller's stream flags are saved here and put back below, since hex and uppercase would
      // otherwise persist into later output.
      const std::ios_base::fmtflags flags = out.flags();
      // A one-byte write of 0x7A to port 0x70 prints as IoWrite 0x70/1 = 0x7A. The width is
      // widened to unsigned because a uint8_t would print as a character.
      out << std::hex << std::uppercase << " 0x" << access.address << '/' << std::dec
          << unsigned{access.width} << " = 0x" << std::hex << access.value;
      out.flags(flags);
      break;
    }
    case AccessKind::BootService:
      out << ' ' << access.call;
      break;
    // Interrupt changes and breakpoints carry no details, so the kind alone is printed.
    default:
      break;
  }
  return out;
}

Access PortRead(std::uint16_t port, std::uint8_t width, std::uint32_t value) {
  return {.kind = AccessKind::IoRead, .address = port, .width = width, .value = value};
}

Access PortWrite(std::uint16_t port, std::uint8_t width, std::uint32_t value) {
  return {.kind = AccessKind::IoWrite, .address = port, .width = width, .value = value};
}

Access MemoryRead(std::uint64_t address, std::uint8_t width, std::uint64_t value) {
  return {.kind = AccessKind::MmioRead, .address = address, .width = width, .value = value};
}

Access MemoryWrite(std::uint64_t address, std::uint8_t width, std::uint64_t value) {
  return {.kind = AccessKind::MmioWrite, .address = address, .width = width, .value = value};
}

// Only the kind is set; the new interrupt state is told by which of the two kinds it is.
Access InterruptChange(bool enabled) {
  return {.kind = enabled ? AccessKind::InterruptEnable : AccessKind::InterruptDisable};
}

void Trace::Record(Access access) {
  const std::lock_guard lock(mutex_);
  entries_.push_back(std::move(access));
}

void Trace::Clear() {
  const std::lock_guard lock(mutex_);
  entries_.clear();
}

std::size_t Trace::Size() const {
  const std::lock_guard lock(mutex_);
  return entries_.size();
}

std::vector<Access> Trace::Entries() const {
  const std::lock_guard lock(mutex_);
  return entries_;
}

// Takes a mark from an earlier Size call: with a mark of 5 and 7 entries now, it returns the last
// two. A mark at or past the end, as can happen after Clear, gives an empty result.
std::vector<Access> Trace::Since(std::size_t mark) const {
  const std::lock_guard lock(mutex_);
  if (mark >= entries_.size()) {
    return {};
  }
  return {entries_.begin() + static_cast<std::ptrdiff_t>(mark), entries_.end()};
}

// The predicate runs with mutex_ held, so it must not call back into this Trace.
std::vector<Access> Trace::Select(const std::function<bool(const Access&)>& keep) const {
  const std::lock_guard lock(mutex_);
  std::vector<Access> selected;
  for (const Access& access : entries_) {
    if (keep(access)) {
      selected.push_back(access);
    }
  }
  return selected;
}

std::vector<Access> Trace::OfKind(AccessKind kind) const {
  return Select([kind](const Access& access) { return access.kind == kind; });
}

// Both bounds are inclusive and only the starting port is compared: a two-byte access at 0x70 is
// not found by Ports(0x71, 0x71).
std::vector<Access> Trace::Ports(std::uint16_t first, std::uint16_t last) const {
  return Select([first, last](const Access& access) {
    return (access.kind == AccessKind::IoRead || access.kind == AccessKind::IoWrite) &&
           access.address >= first && access.address <= last;
  });
}

std::vector<std::uint32_t> Trace::PortWrites(std::uint16_t port) const {
  std::vector<std::uint32_t> values;
  for (const Access& access : Ports(port, port)) {
    if (access.kind == AccessKind::IoWrite) {
      // The shared value field is 64 bits wide, but PortWrite fills it from a 32-bit value, so the
      // cast loses nothing for such entries.
      values.push_back(static_cast<std::uint32_t>(access.value));
    }
  }
  return values;
}

std::size_t Trace::PortReadCount(std::uint16_t port) const {
  return Select([port](const Access& access) {
           return access.kind == AccessKind::IoRead && access.address == port;
         }).size();
}

// As with Ports, the range is inclusive and tests where an access starts, not the bytes it covers.
std::vector<Access> Trace::Memory(std::uint64_t first, std::uint64_t last) const {
  return Select([first, last](const Access& access) {
    return (access.kind == AccessKind::MmioRead || access.kind == AccessKind::MmioWrite) &&
           access.address >= first && access.address <= last;
  });
}

std::vector<ServiceCall> Trace::Calls(std::string_view name) const {
  std::vector<ServiceCall> calls;
  for (const Access& access : OfKind(AccessKind::BootService)) {
    if (access.call.name == name) {
      calls.push_back(access.call);
    }
  }
  return calls;
}

// Names stay in call order and repeats are kept, so the result shows the sequence of calls.
std::vector<std::string> Trace::CallNames() const {
  std::vector<std::string> names;
  for (const Access& access : OfKind(AccessKind::BootService)) {
    names.push_back(access.call.name);
  }
  return names;
}

}  // namespace quarn::model
