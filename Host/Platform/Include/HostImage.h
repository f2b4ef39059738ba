// A host image: the module sources and the host library instances built as
// a shared library. Loading resolves the image's HostPlatform* calls against
// the executable, which links this model. Each HostImage is a fresh load, so
// the image's globals start from their initial values as long as no other
// HostImage of the same file is alive.
//
// Copyright (c) 2026, Quarn Firmware. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#pragma once

#include <filesystem>
#include <string>
#include <type_traits>

#include "Efi.h"

namespace quarn::model {

class HostImage {
 public:
  // dlopen(RTLD_NOW | RTLD_LOCAL); throws std::runtime_error with dlerror()'s
  // text when the file does not load.
  explicit HostImage(const std::filesystem::path& file);
  ~HostImage();
  HostImage(HostImage&& other) noexcept;
  HostImage& operator=(HostImage&& other) noexcept;
  HostImage(const HostImage&) = delete;
  HostImage& operator=(const HostImage&) = delete;

  const std::filesystem::path& File() const { return file_; }

  bool Has(const std::string& symbol) const;
  // The symbol's address as a T, which is a pointer to a function or an
  // object; throws std::runtime_error when the image does not export it.
  template <typename T>
  T Symbol(const std::string& symbol) const {
    static_assert(std::is_pointer_v<T>, "a symbol is looked up as a pointer type");
    return reinterpret_cast<T>(Address(symbol));
  }

  EFI_IMAGE_ENTRY_POINT EntryPoint() const { return Symbol<EFI_IMAGE_ENTRY_POINT>("_ModuleEntryPoint"); }

 private:
  void* Address(const std::string& symbol) const;

  std::filesystem::path file_;
  void* handle_ = nullptr;
};

}  // namespace quarn::model
