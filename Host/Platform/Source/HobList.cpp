// The HOB list builder.
#include "HobList.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

namespace quarn::model {

namespace {

constexpr std::size_t kHeaderSize = sizeof(EFI_HOB_GENERIC_HEADER);
constexpr std::size_t kGuidHobSize = sizeof(EFI_HOB_GUID_TYPE);

// Adding 7 and clearing the low three bits moves a size up to the next multiple of 8: 25 becomes
// 32, while 24 stays 24.
constexpr std::size_t RoundUp8(std::size_t bytes) { return (bytes + 7) & ~std::size_t{7}; }

void WriteHeader(std::uint8_t* hob, std::uint16_t type, std::uint16_t length) {
  const EFI_HOB_GENERIC_HEADER header = {.HobType = type, .HobLength = length, .Reserved = 0};
  std::memcpy(hob, &header, sizeof header);
}

// Takes a size that is already rounded, so the largest length it lets through for a GUID HOB is
// 0xFFF8; 0xFFF9 rounds up to 0x10000 and throws.
std::uint16_t HobLength(std::size_t bytes) {
  if (bytes > 0xFFFF) {
    throw std::length_error("a HOB of " + std::to_string(bytes) +
                            " bytes does not fit the 16-bit HobLength");
  }
  return static_cast<std::uint16_t>(bytes);
}

}  // namespace

// The buffer is made of 64-bit words so that its start, and with it every HOB, is 8-byte aligned.
// make_unique zeroes it, which the padding after each HOB relies on.
HobList::HobList(std::size_t capacity)
    : capacity_(RoundUp8(capacity)),
      storage_(std::make_unique<std::uint64_t[]>(capacity_ / sizeof(std::uint64_t))) {}

std::uint8_t* HobList::Reserve(std::size_t bytes) {
  // Subtracting keeps the test free of overflow, since size_ never exceeds capacity_. Nothing
  // changes when it throws.
  if (bytes > capacity_ - size_) {
    throw std::length_error("the HOB list buffer of " + std::to_string(capacity_) +
                            " bytes has no room for " + std::to_string(bytes) + " more");
  }
  std::uint8_t* hob = reinterpret_cast<std::uint8_t*>(storage_.get()) + size_;
  size_ += bytes;
  return hob;
}

std::size_t HobList::AddGuidHob(const EFI_GUID& name, std::span<const std::uint8_t> data) {
  // The length is checked before space is reserved, so data that is too long leaves the list as it
  // was. Five bytes of data after the 24-byte GUID HOB header make 29, stored and declared as 32.
  const std::uint16_t length = HobLength(RoundUp8(kGuidHobSize + data.size()));
  const std::size_t offset = size_;
  std::uint8_t* hob = Reserve(length);
  WriteHeader(hob, kGuidExtension, length);
  std::memcpy(hob + kHeaderSize, &name, sizeof name);
  std::copy(data.begin(), data.end(), hob + kGuidHobSize);
  return offset;
}

std::size_t HobList::AddRawHob(std::uint16_t type, std::uint16_t length,
                               std::span<const std::uint8_t> body) {
  const std::size_t offset = size_;
  // The header keeps the caller's length even when it disagrees with the body, and the space
  // covers the larger of the two. Length 4 with a 10-byte body reserves 24 bytes, from 8 + 10
  // rounded up, yet HobLength still says 4.
  std::uint8_t* hob = Reserve(RoundUp8(std::max<std::size_t>(length, kHeaderSize + body.size())));
  WriteHeader(hob, type, length);
  std::copy(body.begin(), body.end(), hob + kHeaderSize);
  return offset;
}

std::size_t HobList::AddEndHob() { return AddRawHob(kEndOfList, kHeaderSize); }

void HobList::Clear() {
  // The whole buffer is zeroed, not just size_, because adding a HOB writes no padding bytes and
  // would otherwise expose old data in them.
  std::fill_n(storage_.get(), capacity_ / sizeof(std::uint64_t), 0);
  size_ = 0;
}

// The span views the list's own buffer: it doesn't grow with later HOBs and must not outlive the
// list.
std::span<const std::uint8_t> HobList::Bytes() const {
  return {reinterpret_cast<const std::uint8_t*>(storage_.get()), size_};
}

}  // namespace quarn::model
