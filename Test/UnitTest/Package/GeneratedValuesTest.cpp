// Every host image takes its build-time values from the AutoGen.c that EDK
// II's `build genc` generates for its component in the host images'
// platform description, which is made from QuarnRuxelPkg.dsc's component
// block. These tests read those generated files: the default image gets
// the block's values, each variant changes only its own, and the GUIDs the
// package declares are the ones other drivers compile against.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

extern "C" {
#include <Uefi.h>
#include <Guid/DebugMask.h>
#include <Guid/HobList.h>
#include <Protocol/QuarnRuxelInterface.h>
}

namespace {

const std::filesystem::path kRoot = QUARN_SOURCE_ROOT;
const std::filesystem::path kDriverBuild = QUARN_HOST_DRIVER_BUILD;

std::string Read(const std::filesystem::path& path) {
  std::ifstream in(path);
  EXPECT_TRUE(in) << "cannot read " << path;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The generated AutoGen.c of a host image variant, and its AutoGen.h, which
// holds the values of the PCDs the driver module lists itself: the default
// keeps the module's own folder, every other is named by its FILE_GUID.
std::string VariantAutoGen(const std::string& folder) {
  return Read(kDriverBuild / folder / "DEBUG/AutoGen.c") + Read(kDriverBuild / folder / "DEBUG/AutoGen.h");
}

// _PCD_VALUE_<name> of a generated AutoGen.c, as numbers (TRUE 1, FALSE 0).
std::map<std::string, std::uint64_t> PcdValues(const std::string& source) {
  static const std::regex define(R"(#define _PCD_VALUE_(\w+) +(\w+)\b)");
  std::map<std::string, std::uint64_t> values;
  for (std::sregex_iterator it(source.begin(), source.end(), define), end; it != end; ++it) {
    const std::string value = (*it)[2];
    values[(*it)[1]] = value == "TRUE" ? 1 : value == "FALSE" ? 0 : std::stoull(value, nullptr, 0);
  }
  return values;
}

// The PCDs of the driver's component block in QuarnRuxelPkg.dsc, by name.
std::map<std::string, std::uint64_t> BlockValues() {
  const std::string dsc = Read(kRoot / "QuarnRuxelPkg.dsc");
  static const std::regex line(R"(\n\s*\w+\.(Pcd\w+)\|(0x[0-9A-Fa-f]+|[0-9]+|TRUE|FALSE)\s*\n)");
  std::map<std::string, std::uint64_t> values;
  for (auto at = dsc.cbegin();;) {
    std::smatch m;
    if (!std::regex_search(at, dsc.cend(), m, line)) break;
    values[m[1]] = m[2] == "TRUE" ? 1 : m[2] == "FALSE" ? 0 : std::stoull(m[2], nullptr, 0);
    at = m[0].second - 1;  // the closing line break opens the next line
  }
  return values;
}

// Every PCD the module and its instances read gets the block's value; one
// the block sets that nothing reads (PcdSerialBaudRate, PcdSerialClockRate)
// is not generated, as EDK II leaves such values out.
TEST(GeneratedValues, AgreeWithEveryValueOfTheBlock) {
  const auto generated = PcdValues(VariantAutoGen("QuarnRuxelInterfaceDxe"));
  const auto block = BlockValues();
  ASSERT_GE(block.size(), 15u);
  for (const auto& [name, value] : block) {
    if (name == "PcdSerialBaudRate" || name == "PcdSerialClockRate") {
      EXPECT_FALSE(generated.contains(name)) << name;
      continue;
    }
    ASSERT_TRUE(generated.contains(name)) << name;
    EXPECT_EQ(generated.at(name), value) << name;
  }
  // Read and not in the block: MdePkg's default.
  EXPECT_EQ(generated.at("PcdDebugClearMemoryValue"), 0xAFu);
}

TEST(GeneratedValues, ShipTheDebugPropertiesOfTheProduct) {
  // Assertions, messages, debug code, clear memory and the breakpoint; no
  // dead loop. Test variants change this by their own value only.
  const auto generated = PcdValues(VariantAutoGen("QuarnRuxelInterfaceDxe"));
  EXPECT_EQ(generated.at("PcdDebugPropertyMask"), 0x1Fu);
  EXPECT_EQ(generated.at("PcdFixedDebugPrintErrorLevel"), 0xFFFFFFFFu);
  EXPECT_EQ(generated.at("PcdSerialRegisterBase"), 0x3F8u);
}

// Each variant differs from the default in its own values alone.
TEST(GeneratedValues, EachVariantChangesItsOwnValuesAlone) {
  struct Variant {
    const char* folder;
    std::map<std::string, std::uint64_t> values;
  };
  const Variant variants[] = {QUARN_HOST_VARIANT_FOLDERS};
  const auto base = PcdValues(VariantAutoGen("QuarnRuxelInterfaceDxe"));
  for (const Variant& variant : variants) {
    SCOPED_TRACE(variant.folder);
    auto expected = base;
    for (const auto& [name, value] : variant.values) expected[name] = value;
    EXPECT_EQ(PcdValues(VariantAutoGen(variant.folder)), expected);
  }
}

// The GUIDs EDK II generates from the package declarations (.dec) equal
// the ones the headers give other drivers.
TEST(PackageGuids, DecAgreesWithTheHeaders) {
  const std::string autoGen = VariantAutoGen("QuarnRuxelInterfaceDxe");
  const std::map<std::string, EFI_GUID> headers = {
      {"gQuarnRuxelInterfaceProtocolGuid", QUARN_RUXEL_INTERFACE_PROTOCOL_GUID},
      {"gEfiHobListGuid", HOB_LIST_GUID},
      {"gEfiDebugMaskProtocolGuid", EFI_DEBUG_MASK_PROTOCOL_GUID}};
  for (const auto& [name, guid] : headers) {
    // The generated definition's eleven numbers, in the EFI_GUID layout.
    std::smatch definition;
    ASSERT_TRUE(std::regex_search(autoGen, definition, std::regex("EFI_GUID " + name + " = \\{([^;]*)\\};")))
        << name;
    const std::string numbers = definition[1];
    static const std::regex number("0x[0-9A-Fa-f]+");
    std::vector<std::uint64_t> generated;
    for (std::sregex_iterator it(numbers.begin(), numbers.end(), number), end; it != end; ++it) {
      generated.push_back(std::stoull(it->str(), nullptr, 16));
    }
    std::vector<std::uint64_t> expected = {guid.Data1, guid.Data2, guid.Data3};
    expected.insert(expected.end(), std::begin(guid.Data4), std::end(guid.Data4));
    EXPECT_EQ(generated, expected) << name;
  }
}

// The driver as the module description makes it: its name in reports, its
// entry point, no unload routine and no driver revision.
TEST(ModuleDescription, HasTheDriverIdentityAndNoRevisionOrUnload) {
  const std::string autoGen = VariantAutoGen("QuarnRuxelInterfaceDxe");
  EXPECT_NE(autoGen.find("gEfiCallerBaseName = \"QuarnRuxelInterface\";"), std::string::npos);
  EXPECT_NE(autoGen.find("return QuarnRuxelInterfaceEntry (ImageHandle, SystemTable);"), std::string::npos);
  EXPECT_NE(autoGen.find("_gDriverUnloadImageCount = 0U;"), std::string::npos);
  EXPECT_NE(autoGen.find("_gUefiDriverRevision = 0x00000000U;"), std::string::npos);
}

}  // namespace
