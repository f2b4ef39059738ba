#include "DriverHarness.h"

namespace quarn::test {

std::filesystem::path HostImagePath(std::string_view variant) {
  return std::filesystem::path(QUARN_HOST_IMAGE_DIR) / ("QuarnRuxelInterface-" + std::string(variant) + ".so");
}

DriverHarness::DriverHarness(std::string_view variant, model::Preset preset)
    : platform_(model::MakePlatform(preset)),
      scope_(*platform_),
      image_(HostImagePath(variant)),
      imageHandle_(platform_->Firmware().CreateImageHandle()) {}

EFI_STATUS DriverHarness::Start() { return image_.EntryPoint()(imageHandle_, SystemTable()); }

}  // namespace quarn::test
