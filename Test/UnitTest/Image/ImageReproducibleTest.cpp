// The image from the same sources: byte for byte the same when built twice
// in one folder; built in another folder, different only where EDK II puts
// the build folder, the debug directory's CodeView record (the path of the
// program database, and its signature, a hash of that database), and in the
// sizes and file offsets that follow from that record's length.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::uint32_t Read32(const Bytes& bytes, std::size_t at) {
  std::uint32_t value = 0;
  if (at + 4 <= bytes.size()) {
    std::memcpy(&value, bytes.data() + at, 4);
  }
  return value;
}

std::uint16_t Read16(const Bytes& bytes, std::size_t at) {
  std::uint16_t value = 0;
  if (at + 2 <= bytes.size()) {
    std::memcpy(&value, bytes.data() + at, 2);
  }
  return value;
}

void Zero(Bytes& bytes, std::size_t at, std::size_t count) {
  std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(std::min(at, bytes.size())),
              std::min(count, bytes.size() - std::min(at, bytes.size())), 0);
}

// An image taken apart: the CodeView record's path, and the image with the
// record and the fields its length decides left out.
struct Image {
  std::string pdbPath;
  Bytes canonical;
  std::string problem;
};

constexpr std::uint32_t kCodeView = 2;
constexpr std::size_t kRecordHeader = 24;  // "RSDS", the 16-byte signature, the age

Image Analyse(const Bytes& file) {
  Image image;
  if (file.size() < 0x40 || Read16(file, 0) != 0x5A4D) {
    image.problem = "not a PE image";
    return image;
  }
  const std::size_t pe = Read32(file, 0x3C);
  const std::size_t optional = pe + 24;
  const std::size_t sections = Read16(file, pe + 6);
  const std::size_t table = optional + Read16(file, pe + 20);
  const std::size_t headersEnd = table + 40 * sections;
  const std::uint32_t debugRva = Read32(file, optional + 112 + 8 * 6);
  const std::uint32_t debugSize = Read32(file, optional + 112 + 8 * 6 + 4);
  if (headersEnd > file.size() || debugSize == 0) {
    image.problem = "no section table or no debug directory";
    return image;
  }

  // The section holding the debug directory, and the CodeView entry.
  std::size_t debugFile = 0;
  std::size_t recordFile = 0;
  std::size_t recordSize = 0;
  std::size_t recordEntry = 0;
  for (std::size_t s = 0; s < sections; ++s) {
    const std::size_t header = table + 40 * s;
    const std::uint32_t va = Read32(file, header + 12);
    const std::uint32_t vsize = Read32(file, header + 8);
    if (debugRva >= va && debugRva < va + vsize) {
      debugFile = Read32(file, header + 20) + (debugRva - va);
    }
  }
  for (std::size_t entry = debugFile; debugFile != 0 && entry + 28 <= debugFile + debugSize; entry += 28) {
    if (Read32(file, entry + 12) == kCodeView) {
      recordEntry = entry;
      recordSize = Read32(file, entry + 16);
      recordFile = Read32(file, entry + 24);
    }
  }
  if (recordEntry == 0 || recordSize <= kRecordHeader || recordFile + recordSize > file.size() ||
      Read32(file, recordFile) != 0x53445352) {  // "RSDS"
    image.problem = "no CodeView record in the debug directory";
    return image;
  }
  image.pdbPath.assign(reinterpret_cast<const char*>(file.data() + recordFile + kRecordHeader));

  // The headers without the fields the record's length decides: the size of
  // initialized data, and each section's sizes and file offset.
  Bytes headers(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(headersEnd));
  Zero(headers, optional + 8, 4);
  for (std::size_t s = 0; s < sections; ++s) {
    const std::size_t header = table + 40 * s;
    Zero(headers, header + 8, 4);
    Zero(headers, header + 16, 8);
  }
  image.canonical = headers;

  // Each section's bytes; in the one that holds the record, the record and
  // the padding after it left out, and the CodeView entry's size zeroed.
  for (std::size_t s = 0; s < sections; ++s) {
    const std::size_t header = table + 40 * s;
    std::size_t begin = Read32(file, header + 20);
    std::size_t end = begin + Read32(file, header + 16);
    if (end > file.size()) {
      image.problem = "a section lies past the end of the file";
      return image;
    }
    Bytes data(file.begin() + static_cast<std::ptrdiff_t>(begin), file.begin() + static_cast<std::ptrdiff_t>(end));
    if (recordFile >= begin && recordFile < end) {
      Zero(data, recordEntry + 16 - begin, 4);
      data.resize(recordFile - begin);
    }
    image.canonical.insert(image.canonical.end(), data.begin(), data.end());
  }
  return image;
}

bool Contains(const Bytes& bytes, const std::string& text) {
  return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
}

const std::string kWork = QUARN_REPRODUCIBLE_WORK;

TEST(ImageReproducible, SameFolderTwiceGivesTheSameBytes) {
  const Bytes first = ReadFile(kWork + "/first.efi");
  ASSERT_FALSE(first.empty()) << "cannot read " << kWork << "/first.efi";
  EXPECT_TRUE(first == ReadFile(kWork + "/first-again.efi"));
}

TEST(ImageReproducible, AnotherFolderChangesOnlyTheDebugDirectorysRecord) {
  const Image first = Analyse(ReadFile(kWork + "/first.efi"));
  const Image second = Analyse(ReadFile(kWork + "/second.efi"));
  ASSERT_EQ(first.problem, "");
  ASSERT_EQ(second.problem, "");
  EXPECT_EQ(first.pdbPath.rfind(kWork + "/first/", 0), 0u) << first.pdbPath;
  EXPECT_EQ(second.pdbPath.rfind(kWork + "/second-tree-with-a-longer-path/", 0), 0u) << second.pdbPath;
  EXPECT_TRUE(first.canonical == second.canonical)
      << first.canonical.size() << " and " << second.canonical.size() << " bytes outside the record";
}

// Outside that record no path of the build machine: not the workspace's,
// not the repository's.
TEST(ImageReproducible, NamesTheBuildFolderOnlyInThatRecord) {
  for (const char* name : {"first", "second"}) {
    const Image image = Analyse(ReadFile(kWork + "/" + name + ".efi"));
    ASSERT_EQ(image.problem, "") << name;
    for (const std::string& path : {kWork, std::string(QUARN_SOURCE_ROOT), std::string("/pkgs/QuarnRuxelPkg/")}) {
      EXPECT_FALSE(Contains(image.canonical, path)) << name << " holds " << path;
    }
  }
}

}  // namespace
