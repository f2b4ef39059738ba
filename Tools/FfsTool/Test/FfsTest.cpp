// The DXE driver file: header fields and checksums, state bits, section
// order, alignment and 24-bit sizes.
#include <gtest/gtest.h>

#include <string>

#include "FfsTool/Ffs.hpp"
#include "TestSupport.hpp"

namespace quarn::ffs {
namespace {

using test::PatternBytes;
using test::ReadSections;

// Compares built sections and driver files with expected bytes and sizes. The fixture builds a
// file around a patterned image of a chosen size and keeps that image for comparison; the
// parameterized class repeats the layout check over several sizes. Free-standing tests call
// BuildSection and EncodeUcs2 directly, mainly at the edges of what they accept.
class DriverFileTest : public ::testing::Test {
 protected:
  Bytes Build(std::size_t imageSize) {
    image_ = PatternBytes(imageSize);
    const DriverFile file{package::ParseGuidText("C47A2A9C-D5DF-4CBC-BD07-A82557A4E03E"), {0x06, 0x08}, image_, "Tiny", "1.0"};
    return BuildDriverFile(file);
  }

  // Holds the image of the latest Build call and is empty before the first.
  Bytes image_;
};

TEST_F(DriverFileTest, HeaderNamesATypeDriverFileOfItsWholeSize) {
  const Bytes file = Build(100);
  const auto name = package::ParseGuidText("C47A2A9C-D5DF-4CBC-BD07-A82557A4E03E").StorageBytes();
  EXPECT_TRUE(std::equal(name.begin(), name.end(), file.begin()));
  EXPECT_EQ(file[kFileTypeOffset], 0x07);
  EXPECT_EQ(file[kFileAttributesOffset], 0x00);
  EXPECT_EQ(LoadLe(file, kFileSizeOffset, 3), file.size());
}

TEST_F(DriverFileTest, HeaderChecksumZeroesTheHeaderWithoutStateAndFileChecksum) {
  // The image size changes the size field and with it the header sum, so the checksum has to
  // differ between these files.
  for (const std::size_t imageSize : {1u, 100u, 4093u}) {
    const Bytes file = Build(imageSize);
    Bytes header(file.begin(), file.begin() + kFileHeaderSize);
    // Both fields are filled in after the checksum is computed. Left in place, 0x07 and 0xAA would
    // make the sum 0xB1 instead of 0.
    header[kFileStateOffset] = 0;
    header[kFileDataChecksumOffset] = 0;
    EXPECT_EQ(Sum8(header), 0) << "image of " << imageSize << " bytes";
  }
}

TEST_F(DriverFileTest, FileChecksumIsTheFixedValueWithoutChecksumAttribute) {
  const Bytes file = Build(33);
  EXPECT_EQ(file[kFileAttributesOffset] & 0x40, 0);  // FFS_ATTRIB_CHECKSUM clear
  EXPECT_EQ(file[kFileDataChecksumOffset], 0xAA);
}

TEST_F(DriverFileTest, StateMarksHeaderConstructionHeaderValidAndDataValid) {
  // The bits themselves, not stored for any volume's erase polarity.
  EXPECT_EQ(Build(64)[kFileStateOffset], 0x07);
}

TEST_F(DriverFileTest, SectionsComeInOrderWithTheirContents) {
  const Bytes file = Build(10);
  const auto sections = ReadSections(file);
  ASSERT_EQ(sections.size(), 4u);
  EXPECT_EQ(sections[0].type, 0x13);
  EXPECT_EQ(sections[0].body, (Bytes{0x06, 0x08}));
  EXPECT_EQ(sections[1].type, 0x10);
  EXPECT_EQ(sections[1].body, image_);
  EXPECT_EQ(sections[2].type, 0x15);
  // Four characters take 10 bytes: two for each and two for the terminator.
  EXPECT_EQ(sections[2].body, (Bytes{'T', 0, 'i', 0, 'n', 0, 'y', 0, 0, 0}));
  EXPECT_EQ(sections[3].type, 0x14);
  EXPECT_EQ(sections[3].body, (Bytes{0, 0, '1', 0, '.', 0, '0', 0, 0, 0}));  // build number 0, then the text
}

TEST_F(DriverFileTest, VersionSectionCarriesTheBuildNumber) {
  const Bytes image = PatternBytes(8);
  // The trailing argument is the build number, which Build leaves out. Its two bytes differ, so a
  // swapped order would show.
  const DriverFile driver{package::Guid{}, {0x06, 0x08}, image, "T", "2", 0x1234};
  const auto sections = ReadSections(BuildDriverFile(driver));
  ASSERT_EQ(sections.size(), 4u);
  EXPECT_EQ(sections[3].body, (Bytes{0x34, 0x12, '2', 0, 0, 0}));
}

// Image sizes 0 to 3 modulo 4 move every later section by a different padding.
class DriverFileAlignment : public DriverFileTest, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(DriverFileAlignment, SectionsStartFourByteAlignedAfterZeroPadding) {
  const Bytes file = Build(GetParam());
  const auto sections = ReadSections(file);
  ASSERT_EQ(sections.size(), 4u);
  // The first section follows the header directly, with no padding between them.
  std::size_t expectedOffset = kFileHeaderSize;
  for (const auto& section : sections) {
    EXPECT_EQ(section.offset % 4, 0u);
    EXPECT_EQ(section.offset, expectedOffset);
    EXPECT_EQ(section.size, kSectionHeaderSize + section.body.size()) << "24-bit size includes the header";
    const std::size_t end = section.offset + section.size;
    // Rounds up to the next multiple of 4: an end of 30 gives 33 with the low two bits cleared, so
    // 32. The 6-byte dependency section is thus followed by two padding bytes.
    expectedOffset = (end + 3) & ~std::size_t{3};
    // The file-size bound matters for the last section. It is 14 bytes long here, so the rounded
    // offset lies 2 bytes past the end of the file.
    for (std::size_t pad = end; pad < expectedOffset && pad < file.size(); ++pad) {
      EXPECT_EQ(file[pad], 0x00) << "padding at " << pad;
    }
  }
  // The file ends with its last section: no padding after it.
  EXPECT_EQ(file.size(), sections.back().offset + sections.back().size);
}

// Size 0 covers an empty image, and 4095 leaves remainder 3 like the small size 3. The name
// generator puts the image size in the test name instead of an index.
INSTANTIATE_TEST_SUITE_P(ImageSizes, DriverFileAlignment, ::testing::Values(0, 1, 2, 3, 4, 5, 4095),
                         [](const auto& info) { return "Image" + std::to_string(info.param); });

TEST(Section, SizeFieldIsTwentyFourBitsLittleEndian) {
  // The header size is subtracted so that the section as a whole measures 0x012345, whose three
  // bytes all differ and so reveal a wrong order.
  const Bytes body = PatternBytes(0x012345 - kSectionHeaderSize);
  const Bytes section = BuildSection(SectionType::Pe32, body);
  EXPECT_EQ(section[0], 0x45);
  EXPECT_EQ(section[1], 0x23);
  EXPECT_EQ(section[2], 0x01);
  EXPECT_EQ(section[3], 0x10);
  EXPECT_EQ(section.size(), 0x012345u);
}

TEST(Section, LargestBodyFillsTheSizeField) {
  // With its header this body comes to exactly 0xFFFFFF bytes, the most that three bytes can
  // express.
  const Bytes body(kMaxSize24 - kSectionHeaderSize, 0);
  const Bytes section = BuildSection(SectionType::Pe32, body);
  EXPECT_EQ(LoadLe(section, 0, 3), 0xFFFFFFu);
  try {
    // The message counts the body without its header: 16777215 - 4 + 1 = 16777212.
    BuildSection(SectionType::Pe32, Bytes(body.size() + 1, 0));
    FAIL() << "a section one byte larger than the size field was built";
  } catch (const FfsError& error) {
    EXPECT_EQ(std::string(error.what()), "PE32 section of 16777212 bytes does not fit the 24-bit section size field");
  }
}

TEST_F(DriverFileTest, RejectsAFileLargerThanTheSizeField) {
  // The PE32 section itself still fits; the file around it does not.
  try {
    // The section comes to exactly 0xFFFFFF bytes and passes its own check. The file header and
    // the other sections then push the total over the limit, so the error comes from
    // BuildDriverFile.
    Build(kMaxSize24 - kSectionHeaderSize);
    FAIL() << "an oversized file was built";
  } catch (const FfsError& error) {
    EXPECT_NE(std::string(error.what()).find("does not fit the 24-bit file size field"), std::string::npos)
        << error.what();
  }
}

TEST_F(DriverFileTest, RejectsAnEmptyDependencyExpression) {
  // Build has not run in this test, so the image is empty as well; the dependency check is the
  // first thing BuildDriverFile does.
  const DriverFile driver{package::Guid{}, {}, image_, "T", "1"};
  EXPECT_THROW(BuildDriverFile(driver), FfsError);
}

TEST(Ucs2, EncodesPrintableAsciiWithTerminator) {
  // Space and '~' are the first and last characters accepted, 0x20 and 0x7E.
  EXPECT_EQ(EncodeUcs2("A~ ", "name"), (Bytes{'A', 0, '~', 0, ' ', 0, 0, 0}));
  EXPECT_EQ(EncodeUcs2("", "name"), (Bytes{0, 0}));
}

TEST(Ucs2, RejectsWhatIsNotPrintableAscii) {
  struct Case {
    std::string text;
    const char* message;
  };
  // Positions count bytes from zero, and the first bad byte ends the encoding, so the two-byte
  // last letter of the first case is reported by its 0xC3. The NUL case passes an explicit length
  // because a plain literal would end at its first byte and give an empty string.
  const Case cases[] = {
      {"Caf\xC3\xA9", "version string has byte 0xC3 at position 3, outside printable ASCII"},
      {"Tab\t", "version string has byte 0x09 at position 3, outside printable ASCII"},
      {"Del\x7F", "version string has byte 0x7F at position 3, outside printable ASCII"},
      {std::string("\0Nul", 4), "version string has byte 0x00 at position 0, outside printable ASCII"},
  };
  for (const Case& c : cases) {
    try {
      EncodeUcs2(c.text, "version string");
      FAIL() << "encoded '" << c.text << "'";
    } catch (const FfsError& error) {
      // Searching backwards from position 0 can match only at the start, so this is a prefix test
      // that leaves the rest of the message open.
      EXPECT_EQ(std::string(error.what()).rfind(c.message, 0), 0u) << error.what();
    }
  }
}

}  // namespace
}  // namespace quarn::ffs
