// Byte buffers as firmware storage lays them out: little-endian fields,
// alignment padding and the 8- and 16-bit sums its checksums are built on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "PackageFiles/Text.hpp"

namespace quarn::ffs {

using Bytes = std::vector<std::uint8_t>;

// A problem with the tool's input or with what it was asked to build. The
// message names the problem; the tool prints it and exits non-zero. It is
// the package reader's error, so errors in the .inf and .dec reach the user
// the same way as the packager's own.
using FfsError = package::InputError;

// Appends the low `width` bytes of `value`, least significant first.
void AppendLe(Bytes& out, std::uint64_t value, std::size_t width);
void AppendBytes(Bytes& out, std::span<const std::uint8_t> bytes);
// Stores the low `width` bytes of `value` at `offset`, which must be in range.
void StoreLe(std::span<std::uint8_t> out, std::size_t offset, std::uint64_t value, std::size_t width);
// Reads a little-endian field; throws FfsError if it does not fit.
std::uint64_t LoadLe(std::span<const std::uint8_t> in, std::size_t offset, std::size_t width);

// Appends `fill` until the size is a multiple of `alignment` (a power of two).
void PadTo(Bytes& out, std::size_t alignment, std::uint8_t fill);

// Sum of the bytes, modulo 256.
std::uint8_t Sum8(std::span<const std::uint8_t> bytes);
// Sum of the little-endian 16-bit words, modulo 65536 (the size must be even).
std::uint16_t Sum16(std::span<const std::uint8_t> bytes);

Bytes ReadBinaryFile(const std::filesystem::path& path, std::string_view what);
// Writes through a temporary file next to `path` and renames it, so a failed
// run never leaves a half-written output behind.
void WriteBinaryFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

}  // namespace quarn::ffs
