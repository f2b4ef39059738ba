// Checking that the image handed to the packager is a boot-service driver.
#include "FfsTool/PeImage.hpp"

#include <string>

#include "FfsTool/Bytes.hpp"
#include "PackageFiles/Text.hpp"

namespace quarn::ffs {

namespace {

// Accepts an image only if its headers describe an x86-64 PE32+ boot-service driver.
// CheckDriverImage follows the header offset stored in the image, then tests the machine, optional
// header size, magic and subsystem, and throws at the first mismatch. Its reads go through Field,
// which checks bounds before loading.
std::uint64_t Field(std::span<const std::uint8_t> image, std::size_t offset, std::size_t width, const char* name) {
  // Subtracting after the offset test avoids the overflow that offset + width could hit. In a
  // 64-byte image, 4 bytes at offset 62 fail because only 2 remain.
  if (offset > image.size() || width > image.size() - offset) {
    throw FfsError(std::string("image is not a PE32+ file: it ends before its ") + name + " (" +
                   std::to_string(image.size()) + " bytes)");
  }
  return LoadLe(image, offset, width);
}

}  // namespace

void CheckDriverImage(std::span<const std::uint8_t> image) {
  if (Field(image, kDosSignatureOffset, 2, "DOS header") != 0x5A4D) {
    throw FfsError("image is not a PE32+ file: it does not start with 'MZ'");
  }
  const std::size_t pe = Field(image, kDosNewHeaderOffset, 4, "PE header offset");
  // The four bytes 'P', 'E', 0, 0 read as a little-endian number.
  if (Field(image, pe, 4, "PE signature") != 0x00004550) {
    throw FfsError("image is not a PE32+ file: no 'PE' signature at offset " + package::HexNumber(pe));
  }
  const std::uint64_t machine = Field(image, pe + kPeMachineOffset, 2, "machine type");
  if (machine != kPeMachineX64) {
    throw FfsError("image is for machine " + package::HexNumber(machine) + ", not x86-64 (0x8664)");
  }
  const std::uint64_t optionalSize = Field(image, pe + kPeOptionalHeaderSizeOffset, 2, "optional header size");
  // The header must reach past the subsystem field; otherwise the later read would take bytes that
  // belong to whatever follows it.
  if (optionalSize < kOptionalSubsystemOffset + 2) {
    throw FfsError("image's optional header is only " + std::to_string(optionalSize) + " bytes long");
  }
  const std::size_t optional = pe + kPeOptionalHeaderOffset;
  const std::uint64_t magic = Field(image, optional + kOptionalMagicOffset, 2, "optional header");
  if (magic != kPe32PlusMagic) {
    throw FfsError("image is not PE32+: optional header magic " + package::HexNumber(magic) + ", expected 0x20B");
  }
  const std::uint64_t subsystem = Field(image, optional + kOptionalSubsystemOffset, 2, "subsystem");
  if (subsystem != kSubsystemEfiBootServiceDriver) {
    throw FfsError("image has subsystem " + std::to_string(subsystem) +
                   "; a DXE driver file needs an EFI boot-service driver (subsystem 11)");
  }
}

}  // namespace quarn::ffs
