// The firmware model: the system table, the boot-services table whose
// entries reach the current platform's firmware, and the memory services,
// which need none of the parts.
#include "Firmware.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string_view>

#include "Platform.h"

namespace quarn::model {

namespace {

constexpr std::uint32_t kUefiRevision = (2u << 16) | 70u;  // 2.70

// A service name usable as a template argument.
template <std::size_t N>
struct ServiceName {
  char text[N];
  constexpr ServiceName(const char (&name)[N]) { std::copy_n(name, N, text); }
};

// Runs a service on the current platform's firmware. Nothing may unwind
// into the image's C frames, so a model error ends the process with its
// message.
template <ServiceName Name, typename Body>
auto OnCurrentFirmware(Body body) {
  try {
    return body(RequireCurrentPlatform(Name.text).Firmware());
  } catch (const std::exception& error) {
    std::fprintf(stderr, "platform model: boot service %s failed: %s\n", Name.text,
                 error.what());
    std::abort();
  }
}

// The table entry of a service: the member of Firmware that implements it,
// called with the arguments of the table member's type it is assigned to.
template <ServiceName Name, auto Member, typename Result, typename... Parameters>
Result EFIAPI Entry(Parameters... arguments) {
  return OnCurrentFirmware<Name>(
      [&](Firmware& firmware) { return (firmware.*Member)(arguments...); });
}

// The multiple-protocol services take their GUID / interface pairs as
// variadic arguments, which only a variadic entry can read.
template <ServiceName Name, auto Member, typename Handle>
EFI_STATUS EFIAPI MultipleEntry(Handle handle, ...) {
  VA_LIST args;
  VA_START(args, handle);
  const std::vector<ProtocolPair> pairs = CollectProtocolPairs(args);
  VA_END(args);
  return OnCurrentFirmware<Name>(
      [&](Firmware& firmware) { return (firmware.*Member)(handle, pairs); });
}

// A member the model leaves out; its parameters come from the table
// member's type it is assigned to.
template <ServiceName Name, typename... Parameters>
EFI_STATUS EFIAPI UnsupportedEntry(Parameters...) {
  return OnCurrentFirmware<Name>(
      [](Firmware& firmware) { return firmware.Unsupported(Name.text); });
}

EFI_BOOT_SERVICES BootServicesTable() {
  EFI_BOOT_SERVICES bs{};
  bs.Hdr.Signature = EFI_BOOT_SERVICES_SIGNATURE;
  bs.Hdr.Revision = kUefiRevision;
  bs.Hdr.HeaderSize = sizeof(EFI_BOOT_SERVICES);
  bs.RaiseTPL = &Entry<"RaiseTPL", &Firmware::RaiseTpl>;
  bs.RestoreTPL = &Entry<"RestoreTPL", &Firmware::RestoreTpl>;
  bs.AllocatePages = &UnsupportedEntry<"AllocatePages">;
  bs.FreePages = &UnsupportedEntry<"FreePages">;
  bs.GetMemoryMap = &UnsupportedEntry<"GetMemoryMap">;
  bs.AllocatePool = &Entry<"AllocatePool", &Firmware::AllocatePool>;
  bs.FreePool = &Entry<"FreePool", &Firmware::FreePool>;
  bs.CreateEvent = &UnsupportedEntry<"CreateEvent">;
  bs.SetTimer = &UnsupportedEntry<"SetTimer">;
  bs.WaitForEvent = &UnsupportedEntry<"WaitForEvent">;
  bs.SignalEvent = &UnsupportedEntry<"SignalEvent">;
  bs.CloseEvent = &UnsupportedEntry<"CloseEvent">;
  bs.CheckEvent = &UnsupportedEntry<"CheckEvent">;
  bs.InstallProtocolInterface =
      &Entry<"InstallProtocolInterface", &Firmware::InstallProtocolInterface>;
  bs.ReinstallProtocolInterface = &UnsupportedEntry<"ReinstallProtocolInterface">;
  bs.UninstallProtocolInterface =
      &Entry<"UninstallProtocolInterface", &Firmware::UninstallProtocolInterface>;
  bs.HandleProtocol = &Entry<"HandleProtocol", &Firmware::HandleProtocol>;
  bs.Reserved = nullptr;
  bs.RegisterProtocolNotify = &UnsupportedEntry<"RegisterProtocolNotify">;
  bs.LocateHandle = &Entry<"LocateHandle", &Firmware::LocateHandle>;
  bs.LocateDevicePath = &UnsupportedEntry<"LocateDevicePath">;
  bs.InstallConfigurationTable = &UnsupportedEntry<"InstallConfigurationTable">;
  bs.LoadImage = &UnsupportedEntry<"LoadImage">;
  bs.StartImage = &UnsupportedEntry<"StartImage">;
  bs.Exit = &UnsupportedEntry<"Exit">;
  bs.UnloadImage = &UnsupportedEntry<"UnloadImage">;
  bs.ExitBootServices = &UnsupportedEntry<"ExitBootServices">;
  bs.GetNextMonotonicCount = &UnsupportedEntry<"GetNextMonotonicCount">;
  bs.Stall = &UnsupportedEntry<"Stall">;
  bs.SetWatchdogTimer = &UnsupportedEntry<"SetWatchdogTimer">;
  bs.ConnectController = &UnsupportedEntry<"ConnectController">;
  bs.DisconnectController = &UnsupportedEntry<"DisconnectController">;
  bs.OpenProtocol = &UnsupportedEntry<"OpenProtocol">;
  bs.CloseProtocol = &UnsupportedEntry<"CloseProtocol">;
  bs.OpenProtocolInformation = &UnsupportedEntry<"OpenProtocolInformation">;
  bs.ProtocolsPerHandle = &Entry<"ProtocolsPerHandle", &Firmware::ProtocolsPerHandle>;
  bs.LocateHandleBuffer = &Entry<"LocateHandleBuffer", &Firmware::LocateHandleBuffer>;
  bs.LocateProtocol = &Entry<"LocateProtocol", &Firmware::LocateProtocol>;
  bs.InstallMultipleProtocolInterfaces =
      &MultipleEntry<"InstallMultipleProtocolInterfaces",
                     &Firmware::InstallMultipleProtocolInterfaces>;
  bs.UninstallMultipleProtocolInterfaces =
      &MultipleEntry<"UninstallMultipleProtocolInterfaces",
                     &Firmware::UninstallMultipleProtocolInterfaces>;
  bs.CalculateCrc32 = &Entry<"CalculateCrc32", &Firmware::CalculateCrc32>;
  bs.CopyMem = &Entry<"CopyMem", &Firmware::CopyMem>;
  bs.SetMem = &Entry<"SetMem", &Firmware::SetMem>;
  bs.CreateEventEx = &UnsupportedEntry<"CreateEventEx">;
  UpdateHeaderCrc(bs);
  return bs;
}

constexpr std::array<CHAR16, 24> VendorName() {
  constexpr std::u16string_view kVendor = u"Quarn platform model";
  std::array<CHAR16, 24> name{};
  std::copy(kVendor.begin(), kVendor.end(), name.begin());
  return name;
}

// Everything but the configuration table, which keeps the rest in step.
EFI_SYSTEM_TABLE SystemTableOver(CHAR16* vendor, EFI_BOOT_SERVICES* bootServices) {
  EFI_SYSTEM_TABLE st{};
  st.Hdr.Signature = EFI_SYSTEM_TABLE_SIGNATURE;
  st.Hdr.Revision = kUefiRevision;
  st.Hdr.HeaderSize = sizeof(EFI_SYSTEM_TABLE);
  st.FirmwareVendor = vendor;
  st.FirmwareRevision = 0x00010000;
  st.BootServices = bootServices;
  return st;
}

}  // namespace

Firmware::Firmware(Trace& trace)
    : calls_(trace),
      bootServices_(BootServicesTable()),
      vendor_(VendorName()),
      systemTable_(SystemTableOver(vendor_.data(), &bootServices_)) {}

// ---- Memory services

EFI_STATUS Firmware::CalculateCrc32(VOID* data, UINTN dataSize, UINT32* crc32) {
  return calls_.Serve({.name = "CalculateCrc32", .pointer = data, .size = dataSize},
                      [&](ServiceCall&) {
                        if (data == nullptr || dataSize == 0 || crc32 == nullptr) {
                          return EFI_INVALID_PARAMETER;
                        }
                        *crc32 = Crc32({static_cast<const std::uint8_t*>(data), dataSize});
                        return EFI_SUCCESS;
                      });
}

void Firmware::CopyMem(VOID* destination, VOID* source, UINTN length) {
  calls_.Serve({.name = "CopyMem", .pointer = destination, .size = length}, [&](ServiceCall&) {
    if (length != 0) {
      std::memmove(destination, source, length);
    }
    return EFI_SUCCESS;
  });
}

void Firmware::SetMem(VOID* buffer, UINTN size, UINT8 value) {
  calls_.Serve({.name = "SetMem", .pointer = buffer, .size = size}, [&](ServiceCall&) {
    if (size != 0) {
      std::memset(buffer, value, size);
    }
    return EFI_SUCCESS;
  });
}

EFI_STATUS Firmware::Unsupported(const char* name) {
  return calls_.Serve({.name = name}, [](ServiceCall&) { return EFI_UNSUPPORTED; });
}

}  // namespace quarn::model
