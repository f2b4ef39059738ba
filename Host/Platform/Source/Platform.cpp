// The platform and the current-platform pointer.
#include "Platform.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace quarn::model {

namespace {

// The one global of the model. Atomic because a test thread and a thread
// running image code may both look at it.
std::atomic<Platform*> gCurrentPlatform{nullptr};

template <typename Device, typename... Arguments>
Device& Add(std::unique_ptr<Device>& slot, const char* what, Arguments&&... arguments) {
  // Tested before construction, because a device may claim ports as it is built, as PciConfig
  // does. If the constructor throws, the slot stays empty.
  if (slot != nullptr) {
    throw std::logic_error(std::string("the platform already has ") + what);
  }
  slot = std::make_unique<Device>(std::forward<Arguments>(arguments)...);
  return *slot;
}

// Turns a request for a device that was never added into an exception naming it, so callers need
// no null test. The platform keeps ownership of what is returned.
template <typename Device>
Device& Present(const std::unique_ptr<Device>& slot, const char* what) {
  if (slot == nullptr) {
    throw std::logic_error(std::string("the platform has no ") + what);
  }
  return *slot;
}

}  // namespace

Platform::Platform() = default;

model::Cmos& Platform::AddCmos() { return Add(cmos_, "CMOS", io_); }

Uart16550& Platform::AddUart(std::uint16_t base, const Uart16550::Setup& setup) {
  // UARTs are keyed by base port, so a platform can hold several, unlike the single-slot devices.
  if (HasUart(base)) {
    throw std::logic_error("the platform already has a UART at " + Hex(base));
  }
  // Built before the map is touched, so a constructor that throws leaves no null entry for Uart to
  // find.
  auto uart = std::make_unique<Uart16550>(io_, base, setup);
  return *uarts_.emplace(base, std::move(uart)).first->second;
}

model::SuperIo& Platform::AddSuperIo(std::initializer_list<std::uint8_t> logicalDevices) {
  return Add(superIo_, "a Super I/O", io_, logicalDevices);
}

PciConfig& Platform::AddPci() { return Add(pci_, "PCI configuration ports", io_); }

model::PortSink& Platform::AddPortSink(std::uint16_t port) {
  return Add(portSink_, "a port sink", io_, port);
}

model::Cmos& Platform::Cmos() { return Present(cmos_, "CMOS"); }

// The base must be the one given to AddUart; another port of the same UART is not found.
Uart16550& Platform::Uart(std::uint16_t base) {
  const auto found = uarts_.find(base);
  if (found == uarts_.end()) {
    throw std::logic_error("the platform has no UART at " + Hex(base));
  }
  return *found->second;
}

model::SuperIo& Platform::SuperIo() { return Present(superIo_, "Super I/O"); }

PciConfig& Platform::Pci() { return Present(pci_, "PCI configuration ports"); }

model::PortSink& Platform::PortSink() { return Present(portSink_, "port sink"); }

// Null when no PlatformScope is active. Callers that can't go on without a platform use
// RequireCurrentPlatform.
Platform* CurrentPlatform() noexcept { return gCurrentPlatform.load(); }

// Ends the process instead of throwing, so the returned reference is always to a platform and the
// message names the function that was called too early.
Platform& RequireCurrentPlatform(const char* caller) noexcept {
  Platform* platform = gCurrentPlatform.load();
  if (platform == nullptr) {
    std::fprintf(stderr,
                 "platform model: %s was called with no current platform; make one current "
                 "with quarn::model::PlatformScope before running image code\n",
                 caller);
    std::abort();
  }
  return *platform;
}

// Swaps the pointer in one atomic step and remembers the old one, so scopes nest: with A current,
// a scope for B makes B current and its end brings A back. The pointer is shared by all threads,
// and the scope doesn't own the platform, which must outlive it.
PlatformScope::PlatformScope(Platform& platform) : previous_(gCurrentPlatform.exchange(&platform)) {}

// Restores what was current at construction without checking what is current now, so scopes must
// end in the reverse order of their creation.
PlatformScope::~PlatformScope() { gCurrentPlatform.store(previous_); }

}  // namespace quarn::model
