// The platform presets.
#include <array>
#include <stdexcept>
#include <string>

#include "Platform.h"

namespace quarn::model {

namespace {

// One row of the table that PresetName searches by value and PresetFromName by text.
struct PresetEntry {
  Preset preset;
  std::string_view name;
};

// A new preset needs a row here, with the array size raised to match, and a case in ApplyPreset;
// without the row PresetName throws for it.
constexpr std::array<PresetEntry, 4> kPresets = {{
    {Preset::Board, "board"},
    {Preset::Q35, "q35"},
    {Preset::Pc, "pc"},
    {Preset::Bare, "bare"},
}};

// The HOB list DXE firmware always publishes; here it holds only its end.
void PublishEmptyHobList(Firmware& firmware) {
  // Clearing first drops entries from an earlier call, so the end HOB is the sole entry when the
  // list is published.
  firmware.HobList().Clear();
  firmware.HobList().AddEndHob();
  firmware.PublishHobList();
}

void ApplyBoard(Platform& platform) {
  platform.AddCmos();
  platform.AddUart(board::kCom1);
  platform.AddUart(board::kCom2);
  platform.AddSuperIo({2, 3});
  PciConfig& pci = platform.AddPci();
  pci.AddFunction(board::kHostBridge);
  pci.AddFunction(board::kLpcBridge);
  pci.AddFunction(board::kRegisterWindowFunction);
  // The window's base is stored in the BAR, and the two mirrors below are mapped relative to that
  // same base. PlaceRegisterWindow later finds them by reading the BAR back, so the two must
  // agree.
  pci.Write32(board::kRegisterWindowFunction, board::kRegisterWindowBar, board::kRegisterWindow);
  platform.Mmio().MapRegister(board::kRegisterWindow + board::kDecodeMirrorOffset);
  platform.Mmio().MapRegister(board::kRegisterWindow + board::kEnableMirrorOffset);
  platform.AddPortSink();
  PublishEmptyHobList(platform.Firmware());
}

// What QEMU's machines share under OVMF: CMOS, both UARTs as OVMF sets them
// (115200 baud, 8N1, FIFO on) before any driver, the host bridge, no Super
// I/O and no 0:31.1, the port 0xE8 sink and the HOB list. Returns the PCI
// configuration space for the machine's own functions.
PciConfig& ApplyOvmfMachine(Platform& platform) {
  // LCR 0x03 leaves DLAB clear, so offset 0 reaches the data register and not the divisor. FCR
  // 0x07 is the FIFO enable 0x01 plus the reset bits 0x06.
  const Uart16550::Setup ovmf{.lcr = 0x03, .divisor = 1, .fcr = 0x07};
  platform.AddCmos();
  platform.AddUart(board::kCom1, ovmf);
  platform.AddUart(board::kCom2, ovmf);
  PciConfig& pci = platform.AddPci();
  pci.AddFunction(board::kHostBridge);
  platform.AddPortSink();
  PublishEmptyHobList(platform.Firmware());
  return pci;
}

void ApplyQ35(Platform& platform) { ApplyOvmfMachine(platform).AddFunction(board::kLpcBridge); }

}  // namespace

void ApplyPreset(Platform& platform, Preset preset) {
  switch (preset) {
    case Preset::Board:
      ApplyBoard(platform);
      break;
    case Preset::Q35:
      ApplyQ35(platform);
      break;
    case Preset::Pc:
      ApplyOvmfMachine(platform);
      break;
    // Adds nothing, so the caller gets the platform as its constructor left it.
    case Preset::Bare:
      break;
  }
}

std::unique_ptr<Platform> MakePlatform(Preset preset) {
  auto platform = std::make_unique<Platform>();
  ApplyPreset(*platform, preset);
  return platform;
}

std::string_view PresetName(Preset preset) {
  for (const PresetEntry& entry : kPresets) {
    if (entry.preset == preset) {
      return entry.name;
    }
  }
  throw std::invalid_argument("unknown preset");
}

// The match is exact and case-sensitive: "q35" gives Preset::Q35, while "Q35" gives nullopt.
// Unlike PresetName, an unknown input is not an error here.
std::optional<Preset> PresetFromName(std::string_view name) {
  for (const PresetEntry& entry : kPresets) {
    if (entry.name == name) {
      return entry.preset;
    }
  }
  return std::nullopt;
}

// Moves the register window and carries both mirror values along. The mirrors must already be
// mapped at the base the BAR holds; of the presets here, Board alone maps them.
void PlaceRegisterWindow(Platform& platform, std::uint32_t windowRegister) {
  PciConfig& pci = platform.Pci();
  const std::uint64_t oldBase =
      pci.Read32(board::kRegisterWindowFunction, board::kRegisterWindowBar) & 0xFFFFFF00u;
  // The low eight bits are not part of the base: 0x12345601 and 0x12345600 both give 0x12345600.
  const std::uint64_t newBase = windowRegister & 0xFFFFFF00u;
  MmioMap& mmio = platform.Mmio();
  // Both values are read while the old mappings still exist, since they seed the new ones.
  const std::uint32_t decode = mmio.Register(oldBase + board::kDecodeMirrorOffset);
  const std::uint32_t enable = mmio.Register(oldBase + board::kEnableMirrorOffset);
  pci.Write32(board::kRegisterWindowFunction, board::kRegisterWindowBar, windowRegister);
  // The BAR is already written, so a change in its low eight bits alone takes effect without
  // remapping.
  if (newBase == oldBase) {
    return;
  }
  mmio.UnmapRegister(oldBase + board::kDecodeMirrorOffset);
  mmio.UnmapRegister(oldBase + board::kEnableMirrorOffset);
  mmio.MapRegister(newBase + board::kDecodeMirrorOffset, decode);
  mmio.MapRegister(newBase + board::kEnableMirrorOffset, enable);
}

}  // namespace quarn::model
