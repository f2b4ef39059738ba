// Loading host images.
#include "HostImage.h"

#include <dlfcn.h>

#include <stdexcept>
#include <utility>

namespace quarn::model {

namespace {

// dlerror hands out a pending message once and then forgets it, so the text is fetched a single
// time and tested before use.
std::string LastError() {
  const char* text = dlerror();
  return text != nullptr ? text : "no reason given";
}

}  // namespace

HostImage::HostImage(const std::filesystem::path& file) : file_(file) {
  dlerror();
  // RTLD_NOW makes an unresolved function fail here instead of at its first call. RTLD_LOCAL keeps
  // the image's symbols from satisfying references in libraries loaded later.
  handle_ = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    throw std::runtime_error("cannot load host image " + file.string() + ": " + LastError());
  }
}

HostImage::~HostImage() {
  if (handle_ != nullptr) {
    dlclose(handle_);
  }
}

// Nulling the source's handle leaves one owner, so the image is closed once.
HostImage::HostImage(HostImage&& other) noexcept
    : file_(std::move(other.file_)), handle_(std::exchange(other.handle_, nullptr)) {}

HostImage& HostImage::operator=(HostImage&& other) noexcept {
  // Without this test a self-move would close the image and then keep the closed handle.
  if (this != &other) {
    if (handle_ != nullptr) {
      dlclose(handle_);
    }
    file_ = std::move(other.file_);
    handle_ = std::exchange(other.handle_, nullptr);
  }
  return *this;
}

// A moved-from image has no symbols, and a symbol whose address is null counts as absent.
bool HostImage::Has(const std::string& symbol) const {
  return handle_ != nullptr && dlsym(handle_, symbol.c_str()) != nullptr;
}

void* HostImage::Address(const std::string& symbol) const {
  if (handle_ == nullptr) {
    throw std::runtime_error("host image " + file_.string() + " was moved away");
  }
  // Drops any older error, so the message below can only come from this lookup. The address found
  // is good only while the image stays loaded.
  dlerror();
  void* address = dlsym(handle_, symbol.c_str());
  if (address == nullptr) {
    throw std::runtime_error("host image " + file_.string() + " does not export " + symbol +
                             ": " + LastError());
  }
  return address;
}

}  // namespace quarn::model
