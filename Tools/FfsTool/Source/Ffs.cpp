// Building the sections and the header of a DXE driver's firmware file.
#include "FfsTool/Ffs.hpp"

#include <algorithm>

#include "PackageFiles/Text.hpp"

namespace quarn::ffs {

namespace {

// Section padding is not part of any section; zero it so the output only
// depends on the inputs.
constexpr std::uint8_t kSectionPadByte = 0x00;

std::string SectionName(SectionType type) {
  switch (type) {
    case SectionType::Pe32:
      return "PE32";
    case SectionType::DxeDepex:
      return "DXE_DEPEX";
    case SectionType::Version:
      return "VERSION";
    case SectionType::UserInterface:
      return "USER_INTERFACE";
  }
  return "unknown";
}

}  // namespace

Bytes BuildSection(SectionType type, std::span<const std::uint8_t> body) {
  if (body.size() > kMaxSize24 - kSectionHeaderSize) {
    throw FfsError(SectionName(type) + " section of " + std::to_string(body.size()) +
                   " bytes does not fit the 24-bit section size field");
  }
  Bytes section;
  section.reserve(kSectionHeaderSize + body.size());
  AppendLe(section, kSectionHeaderSize + body.size(), 3);
  section.push_back(static_cast<std::uint8_t>(type));
  AppendBytes(section, body);
  return section;
}

Bytes EncodeUcs2(std::string_view text, std::string_view what) {
  Bytes out;
  out.reserve(2 * (text.size() + 1));
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto code = static_cast<unsigned char>(text[i]);
    if (code < 0x20 || code > 0x7E) {
      throw FfsError(std::string(what) + " has byte " + package::HexNumber(code, 2) + " at position " +
                     std::to_string(i) + ", outside printable ASCII; only that is stored as UCS-2 here");
    }
    AppendLe(out, code, 2);
  }
  AppendLe(out, 0, 2);
  return out;
}

Bytes BuildDriverFile(const DriverFile& file) {
  if (file.depex.empty()) {
    throw FfsError("the dependency expression is empty; a DXE driver file needs one");
  }
  Bytes version;
  AppendLe(version, file.buildNumber, 2);
  AppendBytes(version, EncodeUcs2(file.versionString, "version string"));

  const Bytes sections[] = {
      BuildSection(SectionType::DxeDepex, file.depex),
      BuildSection(SectionType::Pe32, file.image),
      BuildSection(SectionType::UserInterface, EncodeUcs2(file.userInterfaceName, "user-interface name")),
      BuildSection(SectionType::Version, version),
  };

  // The header is a multiple of 4 bytes long, so aligning offsets within the
  // file aligns each section as the volume sees it.
  Bytes out(kFileHeaderSize, 0);
  for (const Bytes& section : sections) {
    PadTo(out, kSectionAlignment, kSectionPadByte);
    AppendBytes(out, section);
  }
  if (out.size() > kMaxSize24) {
    throw FfsError("firmware file of " + std::to_string(out.size()) +
                   " bytes does not fit the 24-bit file size field");
  }

  const std::span<std::uint8_t> header(out.data(), kFileHeaderSize);
  const auto name = file.name.StorageBytes();
  std::copy(name.begin(), name.end(), header.begin() + kFileNameOffset);
  header[kFileTypeOffset] = kFileTypeDriver;
  header[kFileAttributesOffset] = 0;  // no FFS_ATTRIB_CHECKSUM, byte alignment
  StoreLe(header, kFileSizeOffset, out.size(), 3);
  // The header checksum covers the header with the state and the data
  // checksum taken as zero: both change after the header is written, and
  // the state changes again when a volume stores it for its polarity.
  header[kFileHeaderChecksumOffset] = static_cast<std::uint8_t>(0x100 - Sum8(header));
  header[kFileDataChecksumOffset] = kFixedFileChecksum;
  header[kFileStateOffset] = kFileStateComplete;
  return out;
}

}  // namespace quarn::ffs
