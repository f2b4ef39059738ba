// A builder of PI hand-off block lists. It writes into a fixed buffer it
// owns, 8-byte aligned, whose address never changes, so the list can be
// published in a configuration table before or after HOBs are added.
//
// Every HOB starts with the generic header: HobType (u16), HobLength (u16,
// bytes to the next HOB), Reserved (u32). A GUID-extension HOB (type 4) has
// its Name at byte 8 and its data at byte 24, its length rounded up to 8.
// Raw HOBs take any type and length, so malformed lists can be built too.
//
// Copyright (c) 2026, Quarn Firmware. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "Efi.h"

namespace quarn::model {

class HobList {
 public:
  static constexpr std::size_t kDefaultCapacity = 64 * 1024;
  static constexpr std::uint16_t kGuidExtension = EFI_HOB_TYPE_GUID_EXTENSION;
  static constexpr std::uint16_t kEndOfList = EFI_HOB_TYPE_END_OF_HOB_LIST;

  explicit HobList(std::size_t capacity = kDefaultCapacity);
  HobList(const HobList&) = delete;
  HobList& operator=(const HobList&) = delete;

  // Each Add returns the offset of the new HOB from the list's start, and
  // throws std::length_error when the HOB does not fit the buffer or its
  // length does not fit HobLength.

  // A GUID-extension HOB: header, Name, data, zero padding up to 8 bytes.
  std::size_t AddGuidHob(const EFI_GUID& name, std::span<const std::uint8_t> data);
  // A header with exactly this type and length, then `body`. It takes
  // max(length, 8 + body size) bytes rounded up to 8; a walker trusting a
  // shorter HobLength (0 or 4, say) lands inside it.
  std::size_t AddRawHob(std::uint16_t type, std::uint16_t length,
                        std::span<const std::uint8_t> body = {});
  // The end-of-list HOB (type 0xFFFF, length 8).
  std::size_t AddEndHob();
  // Back to an empty list (all bytes zero).
  void Clear();

  // The start of the list, for the configuration table.
  void* Data() { return storage_.get(); }
  // The bytes written so far.
  std::span<const std::uint8_t> Bytes() const;
  std::size_t Size() const { return size_; }

 private:
  std::uint8_t* Reserve(std::size_t bytes);

  std::size_t capacity_;
  std::unique_ptr<std::uint64_t[]> storage_;  // uint64_t for the alignment
  std::size_t size_ = 0;
};

}  // namespace quarn::model
