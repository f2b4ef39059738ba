// A platform of the model with one build variant of the driver's host image
// loaded into it: what every driver test starts from.
//
// The platform is current for the harness's whole lifetime, so image code
// called through it (or directly through Symbol) reaches this platform.
//
// Copyright (c) 2026, Quarn Firmware. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "HostImage.h"
#include "Platform.h"

extern "C" {
#include <Guid/DebugMask.h>
}

namespace quarn::test {

// The host image file of a build variant ("default", "props-2F", ...).
std::filesystem::path HostImagePath(std::string_view variant);

class DriverHarness {
 public:
  explicit DriverHarness(std::string_view variant = "default",
                         model::Preset preset = model::Preset::Board);
  DriverHarness(const DriverHarness&) = delete;
  DriverHarness& operator=(const DriverHarness&) = delete;

  model::Platform& Platform() { return *platform_; }
  model::Firmware& Firmware() { return platform_->Firmware(); }
  model::Trace& Trace() { return platform_->Trace(); }
  model::HostImage& Image() { return image_; }
  EFI_HANDLE ImageHandle() const { return imageHandle_; }
  EFI_SYSTEM_TABLE* SystemTable() { return platform_->Firmware().SystemTable(); }

  // The image entry point with this image's handle and the system table.
  EFI_STATUS Start();

  // An exported function or object of the image.
  template <typename T>
  T Symbol(const std::string& name) const {
    return image_.Symbol<T>(name);
  }

  // Text each UART transmitted so far.
  std::string Com1Text() { return platform_->Uart(model::board::kCom1).TransmittedText(); }
  std::string Com2Text() { return platform_->Uart(model::board::kCom2).TransmittedText(); }

 private:
  std::unique_ptr<model::Platform> platform_;
  model::PlatformScope scope_;
  model::HostImage image_;
  EFI_HANDLE imageHandle_;
};

// Where the image's debug mask sits in CMOS: four bytes from here, least
// significant first.
inline constexpr std::uint8_t kCmosMaskOffset = 0x7A;

// Puts the image's debug mask into CMOS bytes 0x7A to 0x7D, least
// significant byte first, where the debug print level library reads it.
void SetCmosMask(DriverHarness& harness, std::uint32_t mask);

// The interface on the image handle under the debug-mask GUID, or nullptr
// when the handle does not carry it.
EFI_DEBUG_MASK_PROTOCOL* ImageDebugMask(DriverHarness& harness);

// How many CMOS reads of the mask bytes 0x7A to 0x7D there were so far.
std::size_t CmosMaskReads(DriverHarness& harness);

}  // namespace quarn::test
