/*
 * Sets up a modelled platform with a driver image loaded into it, then lets tests plant a debug
 * mask in CMOS and see how the image uses it. Start runs the entry point; the helpers reach the
 * platform through the harness.
 */
#include "DriverHarness.h"

#include <algorithm>
#include <optional>

namespace quarn::test {

std::filesystem::path HostImagePath(std::string_view variant) {
  return std::filesystem::path(QUARN_HOST_IMAGE_DIR) / ("QuarnRuxelInterface-" + std::string(variant) + ".so");
}

// Members initialise in declaration order and are destroyed in reverse, so the platform exists
// before the scope that refers to it and outlives the image.
DriverHarness::DriverHarness(std::string_view variant, model::Preset preset)
    : platform_(model::MakePlatform(preset)),
      scope_(*platform_),
      image_(HostImagePath(variant)),
      imageHandle_(platform_->Firmware().CreateImageHandle()) {}

EFI_STATUS DriverHarness::Start() { return image_.EntryPoint()(imageHandle_, SystemTable()); }

void SetCmosMask(DriverHarness& harness, std::uint32_t mask) {
  for (std::uint8_t i = 0; i < 4; ++i) {
    // Mask 0x80000042 stores 0x42, 0x00, 0x00, 0x80 at 0x7A to 0x7D.
    harness.Platform().Cmos().SetByte(static_cast<std::uint8_t>(kCmosMaskOffset + i),
                                      static_cast<std::uint8_t>(mask >> (8 * i)));
  }
}

EFI_DEBUG_MASK_PROTOCOL* ImageDebugMask(DriverHarness& harness) {
  const std::optional<void*> interface =
      harness.Firmware().InterfaceOn(harness.ImageHandle(), model::kDebugMaskProtocolGuid);
  // An interface installed as null also comes back as nullptr.
  return interface ? static_cast<EFI_DEBUG_MASK_PROTOCOL*>(*interface) : nullptr;
}

std::size_t CmosMaskReads(DriverHarness& harness) {
  const std::vector<model::Cmos::DataRead>& reads = harness.Platform().Cmos().DataReads();
  return static_cast<std::size_t>(std::count_if(reads.begin(), reads.end(), [](const model::Cmos::DataRead& read) {
    return read.offset >= kCmosMaskOffset && read.offset < kCmosMaskOffset + 4;
  }));
}

}  // namespace quarn::test
