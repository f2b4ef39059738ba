// The firmware image's PE32+ headers: what a UEFI loader checks before it
// runs a boot-service driver, and what makes the file safe to relocate and
// free of imports.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::vector<std::uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

template <typename T>
T Read(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
  T value{};
  if (offset + sizeof(T) > bytes.size()) {
    ADD_FAILURE() << "read past the end of the image at " << offset;
    return value;
  }
  std::memcpy(&value, bytes.data() + offset, sizeof(T));
  return value;
}

struct Section {
  std::string name;
  std::uint32_t virtualAddress;
  std::uint32_t virtualSize;
  std::uint32_t characteristics;
  std::uint32_t rawSize;
  std::uint32_t rawOffset;
};

class ImageHeader : public ::testing::Test {
 protected:
  void SetUp() override {
    image = ReadFile(QUARN_DRIVER_IMAGE_PATH);
    ASSERT_GE(image.size(), 0x200u) << "cannot read " << QUARN_DRIVER_IMAGE_PATH;
    ASSERT_EQ(Read<std::uint16_t>(image, 0), 0x5A4D) << "no MZ header";
    pe = Read<std::uint32_t>(image, 0x3C);
    ASSERT_EQ(Read<std::uint32_t>(image, pe), 0x00004550u) << "no PE signature";
    optional = pe + 24;
    const auto sections = Read<std::uint16_t>(image, pe + 6);
    const auto optionalSize = Read<std::uint16_t>(image, pe + 20);
    for (std::size_t i = 0, at = optional + optionalSize; i < sections; ++i, at += 40) {
      char name[9] = {};
      std::memcpy(name, image.data() + at, 8);
      table.push_back({name, Read<std::uint32_t>(image, at + 12), Read<std::uint32_t>(image, at + 8),
                       Read<std::uint32_t>(image, at + 36), Read<std::uint32_t>(image, at + 16),
                       Read<std::uint32_t>(image, at + 20)});
    }
  }

  // Data directory entry N: {RVA, size}.
  std::pair<std::uint32_t, std::uint32_t> Directory(int n) const {
    const std::size_t at = optional + 112 + 8 * n;
    return {Read<std::uint32_t>(image, at), Read<std::uint32_t>(image, at + 4)};
  }

  std::vector<std::uint8_t> image;
  std::uint32_t pe = 0;
  std::size_t optional = 0;
  std::vector<Section> table;
};

TEST_F(ImageHeader, IsPe32PlusBootServiceDriverForX64) {
  EXPECT_EQ(Read<std::uint16_t>(image, pe + 4), 0x8664) << "machine";
  EXPECT_EQ(Read<std::uint16_t>(image, optional), 0x020B) << "PE32+ magic";
  EXPECT_EQ(Read<std::uint16_t>(image, optional + 68), 11) << "EFI boot service driver subsystem";
  EXPECT_NE(Read<std::uint16_t>(image, pe + 22) & 0x0002, 0) << "executable image";
}

TEST_F(ImageHeader, EntryPointLiesInExecutableCode) {
  const auto entry = Read<std::uint32_t>(image, optional + 16);
  bool inCode = false;
  for (const auto& s : table) {
    if (entry >= s.virtualAddress && entry < s.virtualAddress + s.virtualSize) {
      inCode = (s.characteristics & 0x20000000) != 0;  // IMAGE_SCN_MEM_EXECUTE
    }
  }
  EXPECT_TRUE(inCode) << "entry RVA 0x" << std::hex << entry;
}

TEST_F(ImageHeader, RelocatableWithoutImports) {
  EXPECT_EQ(Directory(1).first, 0u) << "import directory";
  EXPECT_EQ(Directory(12).first, 0u) << "import address table";
  EXPECT_EQ(Directory(13).first, 0u) << "delay imports";
  const auto [relocRva, relocSize] = Directory(5);
  EXPECT_NE(relocRva, 0u);
  EXPECT_GT(relocSize, 8u) << "base relocations present";
  EXPECT_EQ(Read<std::uint16_t>(image, pe + 22) & 0x0001, 0) << "relocations not stripped";
}

// Firmware that maps images with strict no-execute protection needs the
// NX-compatible flag, sections on 4 KiB pages, and no section that is both
// writable and executable. The small file alignment must still put each
// section's data inside the file at an aligned offset.
TEST_F(ImageHeader, IsNxCompatibleWithPageAlignedSections) {
  constexpr std::uint32_t kWritable = 0x80000000;
  constexpr std::uint32_t kExecutable = 0x20000000;
  EXPECT_NE(Read<std::uint16_t>(image, optional + 70) & 0x0100, 0) << "NX_COMPAT in DllCharacteristics";
  EXPECT_EQ(Read<std::uint32_t>(image, optional + 32), 0x1000u) << "section alignment";
  const auto fileAlignment = Read<std::uint32_t>(image, optional + 36);
  ASSERT_NE(fileAlignment, 0u);
  EXPECT_EQ(fileAlignment & (fileAlignment - 1), 0u) << "file alignment 0x" << std::hex << fileAlignment;
  EXPECT_EQ(Read<std::uint32_t>(image, optional + 56) % 0x1000, 0u) << "size of image";
  ASSERT_FALSE(table.empty());
  for (const Section& section : table) {
    EXPECT_EQ(section.virtualAddress % 0x1000, 0u) << section.name;
    EXPECT_NE(section.characteristics & (kWritable | kExecutable), kWritable | kExecutable) << section.name;
    EXPECT_EQ(section.rawOffset % fileAlignment, 0u) << section.name;
    EXPECT_EQ(section.rawSize % fileAlignment, 0u) << section.name;
    EXPECT_LE(std::uint64_t{section.rawOffset} + section.rawSize, image.size()) << section.name;
  }
}

// Before the PE header a loader reads only the "MZ" signature and the PE
// header's offset; the rest of the DOS header and lld-link's stub program
// are cleared, as in EDK II's images.
TEST_F(ImageHeader, CarriesNothingBeforeThePeHeaderButItsOffset) {
  for (std::size_t at = 2; at < pe; ++at) {
    if (at < 0x3C || at >= 0x40) {
      EXPECT_EQ(image[at], 0) << "byte 0x" << std::hex << at;
    }
  }
}

}  // namespace
