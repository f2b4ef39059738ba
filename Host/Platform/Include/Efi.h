// The UEFI and PI definitions the model works with, and the GUID as a value
// type that compares, prints and sits in containers.
//
// Copyright (c) 2026, Quarn Firmware. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

extern "C" {
#include <Uefi.h>
#include <PiDxe.h>
#include <Guid/DebugMask.h>
#include <Guid/HobList.h>
}

namespace quarn::model {

// A GUID that compares by value.
struct Guid {
  EFI_GUID value{};

  constexpr Guid() = default;
  // Implicit, so that EFI_GUID constants can be used wherever a Guid is.
  constexpr Guid(const EFI_GUID& guid) : value(guid) {}

  friend constexpr bool operator==(const Guid& a, const Guid& b) {
    if (a.value.Data1 != b.value.Data1 || a.value.Data2 != b.value.Data2 ||
        a.value.Data3 != b.value.Data3) {
      return false;
    }
    for (int i = 0; i < 8; ++i) {
      if (a.value.Data4[i] != b.value.Data4[i]) {
        return false;
      }
    }
    return true;
  }
};

// "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx", upper case.
std::string ToString(const Guid& guid);
std::ostream& operator<<(std::ostream& out, const Guid& guid);

// A number as "0x3F8", for messages.
std::string Hex(std::uint64_t value);

// A status as "0x8000000000000009", the form error messages use.
std::string StatusText(EFI_STATUS status);

// GUIDs the firmware side of the model knows by value.
inline constexpr EFI_GUID kHobListGuid = HOB_LIST_GUID;
inline constexpr EFI_GUID kDebugMaskProtocolGuid = EFI_DEBUG_MASK_PROTOCOL_GUID;
// The name of the GUID HOB that carries a debug level from the earlier boot
// phase.
inline constexpr EFI_GUID kGenericVariableGuid = {
    0x59D1C24F, 0x50F1, 0x401A, {0xB1, 0x01, 0xF3, 0x3E, 0x0D, 0xAE, 0xD4, 0x43}};

// All ones for an access width of 1, 2, 4 or 8 bytes; throws
// std::invalid_argument for any other width.
std::uint64_t AllOnes(std::uint8_t width);

}  // namespace quarn::model
