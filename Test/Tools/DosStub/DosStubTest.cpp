// quarn-clear-dos-stub's clearing of the MS-DOS part of a PE image, on
// small synthetic images: what it clears, what it keeps, and the images it
// refuses untouched.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "DosStub.hpp"

namespace {

using quarn::dosstub::ClearDosStub;
using quarn::dosstub::DosStubError;

// Leaves 0x40 bytes of stub between the end of the DOS header at 0x40 and the PE header.
constexpr std::size_t kPeHeader = 0x80;
constexpr std::size_t kImageSize = 0x100;

// "MZ", a DOS header and stub of non-zero bytes, e_lfanew = peHeader, "PE\0\0"
// there and non-zero header bytes after it.
std::vector<std::uint8_t> Image(std::uint32_t peHeader = kPeHeader) {
  std::vector<std::uint8_t> image(kImageSize);
  for (std::size_t i = 0; i < image.size(); ++i) {
    // The values run from 0x11 to 0xF0 and are never zero, so a cleared byte cannot be mistaken
    // for a kept one.
    image[i] = static_cast<std::uint8_t>(0x11 + i % 0xE0);
  }
  image[0] = 'M';
  image[1] = 'Z';
  for (std::size_t i = 0; i < 4; ++i) {
    // The offset is stored low byte first: 0x80 becomes 80 00 00 00 at 0x3C.
    image[0x3C + i] = static_cast<std::uint8_t>(peHeader >> (8 * i));
  }
  // The sum is formed in size_t; with 64 bits, 0xFFFFFFFE + 4 does not wrap, and no signature is
  // written outside the vector.
  if (std::size_t{peHeader} + 4 <= image.size()) {
    image[peHeader] = 'P';
    image[peHeader + 1] = 'E';
    image[peHeader + 2] = 0;
    image[peHeader + 3] = 0;
  }
  return image;
}

TEST(ClearDosStub, KeepsOnlyTheSignatureAndThePeHeaderOffsetBeforeThePeHeader) {
  const std::vector<std::uint8_t> original = Image();
  std::vector<std::uint8_t> image = original;
  ClearDosStub(image);
  for (std::size_t i = 0; i < image.size(); ++i) {
    // Kept are "MZ", the four offset bytes at 0x3C to 0x3F and everything from the PE header on;
    // bytes 0x02 to 0x3B and 0x40 to 0x7F must be zero.
    const bool kept = i < 2 || (i >= 0x3C && i < 0x40) || i >= kPeHeader;
    EXPECT_EQ(image[i], kept ? original[i] : 0) << "byte 0x" << std::hex << i;
  }
}

TEST(ClearDosStub, ClearsNothingButTheDosHeaderWhenThePeHeaderFollowsIt) {
  const std::vector<std::uint8_t> original = Image(0x40);
  std::vector<std::uint8_t> image = original;
  ClearDosStub(image);
  EXPECT_EQ(std::vector<std::uint8_t>(image.begin() + 0x3C, image.end()),
            std::vector<std::uint8_t>(original.begin() + 0x3C, original.end()));
  // With the PE header at 0x40 there is no stub, and the cleared range is 0x3C - 2 = 0x3A bytes.
  EXPECT_EQ(std::vector<std::uint8_t>(image.begin() + 2, image.begin() + 0x3C), std::vector<std::uint8_t>(0x3A));
}

struct Refused {
  const char* what;
  std::vector<std::uint8_t> image;
  // A part of the expected message, searched for in what().
  const char* reason;
};

TEST(ClearDosStub, RefusesImagesWhoseDosHeaderLeadsToNoPeSignatureAndLeavesThemUntouched) {
  std::vector<std::uint8_t> noMz = Image();
  noMz[1] = 'X';
  std::vector<std::uint8_t> noPe = Image();
  noPe[kPeHeader + 1] = 'X';
  std::vector<std::uint8_t> truncated = Image();
  // One byte less than the 0x40 bytes of a DOS header, so the last offset byte is missing although
  // "MZ" is intact.
  truncated.resize(0x3F);
  const Refused cases[] = {
      {"shorter than a DOS header", truncated, "no MS-DOS header"},
      {"no MZ", noMz, "no MS-DOS header"},
      {"PE header inside the DOS header", Image(0x3C), "lies outside the image"},
      {"PE header past the end", Image(kImageSize - 3), "lies outside the image"},
      {"PE header offset wrapping round", Image(0xFFFFFFFE), "lies outside the image"},
      {"no PE signature", noPe, "no PE signature"},
  };
  // Each case works on a copy, which is compared with the input after the try block. An offset of
  // 0xFD is refused because 0xFD + 4 is 0x101, one byte past the image.
  for (const Refused& refused : cases) {
    std::vector<std::uint8_t> image = refused.image;
    try {
      ClearDosStub(image);
      ADD_FAILURE() << refused.what << ": accepted";
    } catch (const DosStubError& error) {
      EXPECT_NE(std::string(error.what()).find(refused.reason), std::string::npos)
          << refused.what << ": " << error.what();
    }
    EXPECT_EQ(image, refused.image) << refused.what << ": changed";
  }
}

}  // namespace
