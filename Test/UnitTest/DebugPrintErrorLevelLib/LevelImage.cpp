/*
 * Supplies the inputs and expected port traces that the level tests share, and binds the library's
 * functions and globals by symbol name. Tests arrange CMOS bytes or HOBs through the fixture, run
 * the constructor, then compare what was recorded with what these helpers build.
 */
#include "LevelImage.h"

namespace quarn::test {

std::vector<model::Access> CmosLevelReads(const CmosLevel& bytes) {
  std::vector<model::Access> accesses;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Order counts, as tests compare whole vectors: kCmosBytes gives write 0x7A, read 0x11, and so
    // on up to write 0x7D, read 0x44.
    accesses.push_back(model::PortWrite(model::Cmos::kIndexPort, 1,
                                        static_cast<std::uint32_t>(kCmosMaskOffset + i)));
    accesses.push_back(model::PortRead(model::Cmos::kDataPort, 1, bytes[i]));
  }
  return accesses;
}

std::array<std::uint8_t, 8> LevelHobData(std::uint32_t mask, std::uint32_t upper) {
  std::array<std::uint8_t, 8> data{};
  for (std::size_t i = 0; i < 4; ++i) {
    // Shifting fixes the byte order whatever the host's: mask 0x80000046 becomes 46 00 00 80.
    data[i] = static_cast<std::uint8_t>(mask >> (8 * i));
    data[4 + i] = static_cast<std::uint8_t>(upper >> (8 * i));
  }
  return data;
}

void AddLevelHob(model::HobList& hobs, std::uint32_t mask) {
  hobs.AddGuidHob(model::kGenericVariableGuid, LevelHobData(mask));
}

void FillLevelList(model::HobList& hobs, std::uint32_t mask) {
  // Drops any earlier end HOB, behind which the walk would not reach the level HOB.
  hobs.Clear();
  AddLevelHob(hobs, mask);
  hobs.AddEndHob();
}

// harness_ is declared first, so it is constructed before the symbol lookups that use it.
LevelImage::LevelImage(std::string_view variant, model::Preset preset)
    : harness_(variant, preset),
      constructor_(harness_.Symbol<LibraryHook>("DebugLevelConstructor")),
      destructor_(harness_.Symbol<LibraryHook>("DebugLevelDestructor")),
      query_(harness_.Symbol<LevelQuery>("GetDebugPrintErrorLevel")),
      setter_(harness_.Symbol<LevelSetter>("SetDebugPrintErrorLevel")),
      protocol_(harness_.Symbol<EFI_DEBUG_MASK_PROTOCOL*>("mDebugMaskProtocol")),
      mask_(harness_.Symbol<UINT32*>("mDebugPrintErrorLevel")),
      settled_(harness_.Symbol<BOOLEAN*>("mLevelSettled")),
      systemTable_(harness_.Symbol<EFI_SYSTEM_TABLE**>("mLevelSystemTable")) {}

EFI_DEBUG_MASK_PROTOCOL* LevelImage::Installed() { return ImageDebugMask(harness_); }

void LevelImage::SetCmosLevel(const CmosLevel& bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    harness_.Platform().Cmos().SetByte(static_cast<std::uint8_t>(kCmosMaskOffset + i), bytes[i]);
  }
}

std::size_t LevelImage::CmosLevelByteReads() { return CmosMaskReads(harness_); }

model::HobList& LevelImage::FreshHobList() {
  // This removes the end HOB too, so the caller adds its HOBs first and the end last.
  Firmware().HobList().Clear();
  return Firmware().HobList();
}

void LevelImage::PublishLevelHob(std::uint32_t mask) { FillLevelList(Firmware().HobList(), mask); }

}  // namespace quarn::test
