// libFuzzer target: the debug print level lookup fed arbitrary HOB lists
// and configuration tables. It must not crash, hang or read outside the
// HOB list's buffer, whatever the list holds, including HOBs too short to
// lead to the next one.
//
// The input describes the system table and the HOB list:
//   byte 0      configuration table shape: bits 0-1 number of entries
//               (0-3), bits 2-3 which entry is the HOB list (3: none),
//               bit 4 that entry's VendorTable is NULL, bit 5 a second HOB
//               list entry follows the first, bit 6 the constructor runs
//               at TPL_NOTIFY
//   bytes 1-4   CMOS 0x7A-0x7D
//   then HOBs   each: type (2 bytes), length code (1 byte), up to 40 bytes
//               of content. Length code 0 and 1 give HobLength 0 and 4 (a
//               HOB too short for its own header); any other code c gives
//               8 * (c % 8 + 1) bytes. Content bit 0 of the first content
//               byte set puts the level HOB's GUID into the Name field.
// The list is closed with an end HOB, and its memory ends right there, so
// AddressSanitizer reports any read past the list: nothing may be read
// beyond the HobLength of the HOB at hand.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" {
#include <PiDxe.h>
#include <Guid/DebugMask.h>
#include <Guid/HobList.h>
#include <HostPlatform.h>

EFI_STATUS EFIAPI DebugLevelConstructor(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable);
UINT32 EFIAPI GetDebugPrintErrorLevel(VOID);
extern UINT32 mDebugPrintErrorLevel;
extern BOOLEAN mLevelSettled;
extern EFI_SYSTEM_TABLE* mLevelSystemTable;
}

namespace {

std::array<std::uint8_t, 128> gCmos{};
std::uint8_t gCmosIndex = 0;
EFI_TPL gTpl = TPL_APPLICATION;
bool gInterrupts = true;

EFI_TPL EFIAPI RaiseTpl(EFI_TPL NewTpl) {
  EFI_TPL old = gTpl;
  gTpl = NewTpl;
  return old;
}
VOID EFIAPI RestoreTpl(EFI_TPL OldTpl) { gTpl = OldTpl; }
EFI_STATUS EFIAPI InstallMultiple(EFI_HANDLE*, ...) { return EFI_SUCCESS; }

}  // namespace

extern "C" {
UINT32 HostPlatformIoRead(UINT16 Port, UINT8 Width) {
  if (Port == 0x71 && Width == 1) return gCmos[gCmosIndex & 0x7F];
  return Width == 1 ? 0xFF : Width == 2 ? 0xFFFF : 0xFFFFFFFF;
}
VOID HostPlatformIoWrite(UINT16 Port, UINT8 Width, UINT32 Value) {
  if (Port == 0x70 && Width == 1) gCmosIndex = static_cast<std::uint8_t>(Value);
}
UINT64 HostPlatformMmioRead(UINT64, UINT8) { return ~UINT64{0}; }
VOID HostPlatformMmioWrite(UINT64, UINT8, UINT64) {}
BOOLEAN HostPlatformGetInterruptState(VOID) { return gInterrupts; }
VOID HostPlatformSetInterruptFlag(BOOLEAN Enabled) { gInterrupts = Enabled; }
VOID HostPlatformCpuBreakpoint(VOID) {}
VOID HostPlatformCpuPause(VOID) {}
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 5) return 0;
  const std::uint8_t shape = data[0];
  std::memcpy(&gCmos[0x7A], data + 1, 4);

  // The HOB list, in 8-byte units so every HOB starts aligned.
  std::vector<std::uint64_t> storage;
  std::vector<std::uint8_t> list;
  std::size_t at = 5;
  while (at + 3 <= size && list.size() < 4096) {
    const std::uint16_t type = static_cast<std::uint16_t>(data[at] | data[at + 1] << 8);
    const std::uint8_t code = data[at + 2];
    at += 3;
    const std::uint16_t length = code == 0 ? 0 : code == 1 ? 4 : static_cast<std::uint16_t>(8 * (code % 8 + 1));
    std::vector<std::uint8_t> hob(std::max<std::size_t>(length, 8), 0);
    std::memcpy(hob.data(), &type, 2);
    std::memcpy(hob.data() + 2, &length, 2);
    const std::size_t content = std::min<std::size_t>({size - at, std::size_t{40}, hob.size() - 8});
    std::memcpy(hob.data() + 8, data + at, content);
    if (content > 0 && (data[at] & 1) && hob.size() >= 24) {
      std::memcpy(hob.data() + 8, &gEfiGenericVariableGuid, sizeof(EFI_GUID));
    }
    at += content;
    // A short HOB still occupies 8 bytes here; the walk stops at it.
    list.insert(list.end(), hob.begin(), hob.end());
  }
  const std::uint8_t end[8] = {0xFF, 0xFF, 8, 0, 0, 0, 0, 0};
  list.insert(list.end(), std::begin(end), std::end(end));
  storage.resize(list.size() / 8);
  std::memcpy(storage.data(), list.data(), list.size());

  std::array<EFI_CONFIGURATION_TABLE, 4> table{};
  const std::size_t entries = shape & 3;
  const std::size_t hobEntry = (shape >> 2) & 3;
  for (std::size_t i = 0; i < table.size(); ++i) {
    table[i].VendorGuid = EFI_GUID{static_cast<UINT32>(i), 0, 0, {0}};
  }
  if (hobEntry < entries) {
    table[hobEntry].VendorGuid = gEfiHobListGuid;
    table[hobEntry].VendorTable = (shape & 0x10) ? nullptr : storage.data();
    if ((shape & 0x20) && hobEntry + 1 < table.size()) {
      table[hobEntry + 1].VendorGuid = gEfiHobListGuid;
      table[hobEntry + 1].VendorTable = storage.data();
    }
  }

  EFI_BOOT_SERVICES bs{};
  bs.RaiseTPL = RaiseTpl;
  bs.RestoreTPL = RestoreTpl;
  bs.InstallMultipleProtocolInterfaces = InstallMultiple;
  EFI_SYSTEM_TABLE st{};
  st.BootServices = &bs;
  st.NumberOfTableEntries = entries;
  st.ConfigurationTable = table.data();

  // Each input is a fresh image start.
  mDebugPrintErrorLevel = 0;
  mLevelSettled = FALSE;
  mLevelSystemTable = nullptr;
  gTpl = (shape & 0x40) ? TPL_NOTIFY : TPL_APPLICATION;

  int handle = 0;
  DebugLevelConstructor(&handle, &st);
  gTpl = TPL_APPLICATION;
  GetDebugPrintErrorLevel();
  return 0;
}
