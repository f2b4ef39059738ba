// The few PE/COFF header fields that say whether an image can go into a
// DXE driver file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace quarn::ffs {

inline constexpr std::uint16_t kPeMachineX64 = 0x8664;
inline constexpr std::uint16_t kPe32PlusMagic = 0x020B;
inline constexpr std::uint16_t kSubsystemEfiBootServiceDriver = 11;

// Offsets within the image.
inline constexpr std::size_t kDosSignatureOffset = 0x00;
inline constexpr std::size_t kDosNewHeaderOffset = 0x3C;
// Offsets from the PE signature.
inline constexpr std::size_t kPeMachineOffset = 4;
inline constexpr std::size_t kPeOptionalHeaderSizeOffset = 20;
inline constexpr std::size_t kPeOptionalHeaderOffset = 24;
// Offsets within the PE32+ optional header.
inline constexpr std::size_t kOptionalMagicOffset = 0;
inline constexpr std::size_t kOptionalSubsystemOffset = 68;

// Throws FfsError unless `image` is a PE32+ image for x86-64 of the EFI
// boot-service-driver subsystem, naming the first field that is wrong.
void CheckDriverImage(std::span<const std::uint8_t> image);

}  // namespace quarn::ffs
