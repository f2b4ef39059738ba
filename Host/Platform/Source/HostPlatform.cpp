// The C boundary the host library instances call: each function forwards to
// the current platform. Image code cannot take an exception, so a model
// error (an access width no bus has, say) ends the process with its message.
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "Platform.h"

extern "C" {
#include <HostPlatform.h>
}

namespace {

template <typename Body>
auto Forward(const char* function, Body body) noexcept {
  try {
    return body(quarn::model::RequireCurrentPlatform(function));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "platform model: %s failed: %s\n", function, error.what());
    std::abort();
  }
}

}  // namespace

extern "C" {

UINT32 HostPlatformIoRead(UINT16 Port, UINT8 Width) {
  return Forward("HostPlatformIoRead",
                 [&](quarn::model::Platform& platform) { return platform.Io().Read(Port, Width); });
}

VOID HostPlatformIoWrite(UINT16 Port, UINT8 Width, UINT32 Value) {
  Forward("HostPlatformIoWrite",
          [&](quarn::model::Platform& platform) { platform.Io().Write(Port, Width, Value); });
}

UINT64 HostPlatformMmioRead(UINT64 Address, UINT8 Width) {
  return Forward("HostPlatformMmioRead", [&](quarn::model::Platform& platform) {
    return platform.Mmio().Read(Address, Width);
  });
}

VOID HostPlatformMmioWrite(UINT64 Address, UINT8 Width, UINT64 Value) {
  Forward("HostPlatformMmioWrite", [&](quarn::model::Platform& platform) {
    platform.Mmio().Write(Address, Width, Value);
  });
}

BOOLEAN HostPlatformGetInterruptState(VOID) {
  return Forward("HostPlatformGetInterruptState", [](quarn::model::Platform& platform) {
    return static_cast<BOOLEAN>(platform.Cpu().InterruptsEnabled() ? 1 : 0);
  });
}

VOID HostPlatformSetInterruptFlag(BOOLEAN Enabled) {
  Forward("HostPlatformSetInterruptFlag", [&](quarn::model::Platform& platform) {
    platform.Cpu().SetInterruptFlag(Enabled != 0);
  });
}

VOID HostPlatformCpuBreakpoint(VOID) {
  Forward("HostPlatformCpuBreakpoint",
          [](quarn::model::Platform& platform) { platform.Cpu().Breakpoint(); });
}

VOID HostPlatformCpuPause(VOID) {
  Forward("HostPlatformCpuPause", [](quarn::model::Platform& platform) { platform.Cpu().Pause(); });
}

}  // extern "C"
