/*
 * Blanks the MS-DOS part of a PE image in place: all checks on the headers come first and throw on
 * failure, and two fills then write the zeros, so a rejected image is not left half cleared.
 */
#include "DosStub.hpp"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <sstream>

namespace quarn::dosstub {

namespace {

constexpr std::size_t kNewHeaderOffset = 0x3C;  // e_lfanew
constexpr std::size_t kDosHeaderSize = 0x40;

std::uint32_t ReadLittleEndian32(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return static_cast<std::uint32_t>(bytes[offset]) | static_cast<std::uint32_t>(bytes[offset + 1]) << 8 |
         static_cast<std::uint32_t>(bytes[offset + 2]) << 16 | static_cast<std::uint32_t>(bytes[offset + 3]) << 24;
}

}  // namespace

void ClearDosStub(std::span<std::uint8_t> image) {
  if (image.size() < kDosHeaderSize || image[0] != 'M' || image[1] != 'Z') {
    throw DosStubError("no MS-DOS header (\"MZ\" and 64 bytes)");
  }
  const std::size_t peHeader = ReadLittleEndian32(image, kNewHeaderOffset);
  // The size is at least 64 here, so the subtraction cannot wrap, and an offset that passes leaves
  // room for the four signature bytes.
  if (peHeader < kDosHeaderSize || peHeader > image.size() - 4) {
    std::ostringstream message;
    message << "the PE header offset 0x" << std::hex << peHeader << " lies outside the image of 0x" << image.size()
            << " bytes";
    throw DosStubError(message.str());
  }
  const std::uint8_t signature[] = {'P', 'E', 0, 0};
  if (!std::equal(std::begin(signature), std::end(signature), image.begin() + static_cast<std::ptrdiff_t>(peHeader))) {
    throw DosStubError("no PE signature at the PE header offset");
  }
  std::fill(image.begin() + 2, image.begin() + kNewHeaderOffset, std::uint8_t{0});
  // A PE header right at 0x40 makes this range empty, so an image without a stub program passes
  // through unchanged here.
  std::fill(image.begin() + kDosHeaderSize, image.begin() + static_cast<std::ptrdiff_t>(peHeader), std::uint8_t{0});
}

}  // namespace quarn::dosstub
