// Only PE32+ boot-service drivers for x86-64 go into a DXE driver file.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "FfsTool/PeImage.hpp"
#include "TestSupport.hpp"

namespace quarn::ffs {
namespace {

using test::kPeOffset;
using test::MakePeImage;

// Checks that CheckDriverImage accepts the synthetic image from MakePeImage and refuses copies of
// it with one fault each. Every fault case starts from a new valid image, changes it in place
// through its damage function, and expects an FfsError whose text names the field at fault.
TEST(DriverImage, AcceptsABootServiceDriver) { EXPECT_NO_THROW(CheckDriverImage(MakePeImage())); }

struct ImageFault {
  const char* name;
  // Receives the image by reference, so it can shorten it as well as overwrite bytes.
  std::function<void(Bytes&)> damage;
  const char* message;
  friend void PrintTo(const ImageFault& c, std::ostream* os) { *os << c.name; }
};

class DriverImageRejects : public ::testing::TestWithParam<ImageFault> {};

TEST_P(DriverImageRejects, NamingTheField) {
  Bytes image = MakePeImage();
  GetParam().damage(image);
  try {
    CheckDriverImage(image);
    FAIL() << "accepted the image";
  } catch (const FfsError& error) {
    // The whole message is compared, so a fault caught by a different check than the intended one
    // fails the case.
    EXPECT_EQ(std::string(error.what()), GetParam().message);
  }
}

// Start of the optional header: 0x40 plus the 4-byte signature and the 20-byte COFF header gives
// 88.
constexpr std::size_t kOptional = kPeOffset + kPeOptionalHeaderOffset;

// The sizes sit right at the limits. The subsystem field takes bytes 68 and 69 of the optional
// header, so a declared length of 68 stops just before it, and cutting the file at 88 + 68 + 1 =
// 157 bytes leaves half of it. Likewise 0x3E bytes end in the middle of the 4-byte PE offset at
// 0x3C. An offset of 0x1000 lies beyond the 512-byte image.
INSTANTIATE_TEST_SUITE_P(
    Faults, DriverImageRejects,
    ::testing::Values(
        ImageFault{"Empty", [](Bytes& i) { i.clear(); },
                   "image is not a PE32+ file: it ends before its DOS header (0 bytes)"},
        ImageFault{"NoMz", [](Bytes& i) { i[1] = 'Y'; }, "image is not a PE32+ file: it does not start with 'MZ'"},
        ImageFault{"TruncatedDosHeader", [](Bytes& i) { i.resize(0x3E); },
                   "image is not a PE32+ file: it ends before its PE header offset (62 bytes)"},
        ImageFault{"PeOffsetOutside", [](Bytes& i) { StoreLe(i, kDosNewHeaderOffset, 0x1000, 4); },
                   "image is not a PE32+ file: it ends before its PE signature (512 bytes)"},
        ImageFault{"NoPeSignature", [](Bytes& i) { i[kPeOffset + 1] = 'X'; },
                   "image is not a PE32+ file: no 'PE' signature at offset 0x40"},
        ImageFault{"OtherMachine", [](Bytes& i) { StoreLe(i, kPeOffset + kPeMachineOffset, 0xAA64, 2); },
                   "image is for machine 0xAA64, not x86-64 (0x8664)"},
        ImageFault{"ShortOptionalHeader", [](Bytes& i) { StoreLe(i, kPeOffset + kPeOptionalHeaderSizeOffset, 68, 2); },
                   "image's optional header is only 68 bytes long"},
        ImageFault{"Pe32NotPlus", [](Bytes& i) { StoreLe(i, kOptional + kOptionalMagicOffset, 0x10B, 2); },
                   "image is not PE32+: optional header magic 0x10B, expected 0x20B"},
        ImageFault{"Application", [](Bytes& i) { StoreLe(i, kOptional + kOptionalSubsystemOffset, 10, 2); },
                   "image has subsystem 10; a DXE driver file needs an EFI boot-service driver (subsystem 11)"},
        ImageFault{"RuntimeDriver", [](Bytes& i) { StoreLe(i, kOptional + kOptionalSubsystemOffset, 12, 2); },
                   "image has subsystem 12; a DXE driver file needs an EFI boot-service driver (subsystem 11)"},
        ImageFault{"EndsInOptionalHeader", [](Bytes& i) { i.resize(kOptional + kOptionalSubsystemOffset + 1); },
                   "image is not a PE32+ file: it ends before its subsystem (157 bytes)"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quarn::ffs
