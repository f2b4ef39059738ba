// Helpers shared by the packager's unit tests: synthetic PE images,
// scratch directories and readers for the structures the writer emits.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "FfsTool/Bytes.hpp"
#include "FfsTool/Ffs.hpp"
#include "FfsTool/PeImage.hpp"

namespace quarn::ffs::test {

// Where a minimal PE32+ image keeps its headers.
inline constexpr std::size_t kPeOffset = 0x40;
inline constexpr std::size_t kOptionalHeaderSize = 0xF0;

// A header-only PE32+ boot-service driver for x86-64, padded to `size`.
inline Bytes MakePeImage(std::size_t size = 0x200) {
  Bytes image(size, 0);
  StoreLe(image, kDosSignatureOffset, 0x5A4D, 2);
  StoreLe(image, kDosNewHeaderOffset, kPeOffset, 4);
  StoreLe(image, kPeOffset, 0x00004550, 4);
  StoreLe(image, kPeOffset + kPeMachineOffset, kPeMachineX64, 2);
  StoreLe(image, kPeOffset + kPeOptionalHeaderSizeOffset, kOptionalHeaderSize, 2);
  const std::size_t optional = kPeOffset + kPeOptionalHeaderOffset;
  StoreLe(image, optional + kOptionalMagicOffset, kPe32PlusMagic, 2);
  StoreLe(image, optional + kOptionalSubsystemOffset, kSubsystemEfiBootServiceDriver, 2);
  return image;
}

// Bytes 0, 1, 2, ... so misplaced copies show up.
inline Bytes PatternBytes(std::size_t size) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) {
    bytes[i] = static_cast<std::uint8_t>(i * 7 + 1);
  }
  return bytes;
}

// A section as a reader sees it.
struct SectionView {
  std::size_t offset = 0;  // from the start of the file
  std::size_t size = 0;    // from the 24-bit size field
  std::uint8_t type = 0;
  Bytes body;
};

// Walks the sections of an FFS file the way a firmware parser does: each
// starts at the next 4-byte boundary after the previous one.
inline std::vector<SectionView> ReadSections(const Bytes& file) {
  std::vector<SectionView> sections;
  const std::size_t end = LoadLe(file, kFileSizeOffset, 3);
  std::size_t offset = kFileHeaderSize;
  while (offset < end) {
    SectionView section;
    section.offset = offset;
    section.size = LoadLe(file, offset, 3);
    section.type = file.at(offset + 3);
    if (section.size < kSectionHeaderSize || offset + section.size > end) {
      ADD_FAILURE() << "section at " << offset << " has size " << section.size;
      break;
    }
    section.body.assign(file.begin() + static_cast<std::ptrdiff_t>(offset + kSectionHeaderSize),
                        file.begin() + static_cast<std::ptrdiff_t>(offset + section.size));
    sections.push_back(section);
    offset = (offset + section.size + 3) & ~std::size_t{3};
  }
  return sections;
}

// A directory for one test's files, removed afterwards.
class ScratchDir {
 public:
  ScratchDir() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = "quarn-ffs-" + std::to_string(getpid()) + "-" + info->test_suite_name() + "-" + info->name();
    for (char& c : name) {
      if (c == '/') {
        c = '_';
      }
    }
    path_ = std::filesystem::temp_directory_path() / name;
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~ScratchDir() {
    std::error_code error;
    std::filesystem::remove_all(path_, error);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path Write(std::string_view name, std::string_view text) const;
  std::filesystem::path Write(std::string_view name, const Bytes& bytes) const;

 private:
  std::filesystem::path path_;
};

inline std::filesystem::path ScratchDir::Write(std::string_view name, std::string_view text) const {
  return Write(name, Bytes(text.begin(), text.end()));
}

inline std::filesystem::path ScratchDir::Write(std::string_view name, const Bytes& bytes) const {
  const std::filesystem::path file = path_ / name;
  WriteBinaryFile(file, bytes);
  return file;
}

}  // namespace quarn::ffs::test
