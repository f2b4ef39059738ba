// Little-endian fields, padding, sums and binary file I/O for the packager.
#include "FfsTool/Bytes.hpp"

#include <fstream>
#include <system_error>

namespace quarn::ffs {

// Turns integers into little-endian byte runs and back, pads and sums buffers, and moves whole
// files between disk and memory. The appending functions grow a buffer, while StoreLe and LoadLe
// work on one whose size is already settled and throw FfsError before touching a byte when the
// field does not fit. Sum16 reads its words through LoadLe, so both share one byte order.
void AppendLe(Bytes& out, std::uint64_t value, std::size_t width) {
  for (std::size_t i = 0; i < width; ++i) {
    out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  }
}

void AppendBytes(Bytes& out, std::span<const std::uint8_t> bytes) {
  out.insert(out.end(), bytes.begin(), bytes.end());
}

void StoreLe(std::span<std::uint8_t> out, std::size_t offset, std::uint64_t value, std::size_t width) {
  // Comparing width with the space left, rather than offset + width with the size, cannot wrap
  // around for huge offsets; the first test keeps the subtraction from going below zero.
  if (offset > out.size() || width > out.size() - offset) {
    throw FfsError("internal error: field at offset " + std::to_string(offset) + " is outside the buffer");
  }
  for (std::size_t i = 0; i < width; ++i) {
    out[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
  }
}

std::uint64_t LoadLe(std::span<const std::uint8_t> in, std::size_t offset, std::size_t width) {
  if (offset > in.size() || width > in.size() - offset) {
    throw FfsError("field at offset " + std::to_string(offset) + " lies beyond the end of the data (" +
                   std::to_string(in.size()) + " bytes)");
  }
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < width; ++i) {
    // The byte is widened before the shift because a promoted int could not take shifts of 32 bits
    // or more. The bytes 34 12 give 0x34 | 0x1200 = 0x1234.
    value |= static_cast<std::uint64_t>(in[offset + i]) << (8 * i);
  }
  return value;
}

void PadTo(Bytes& out, std::size_t alignment, std::uint8_t fill) {
  // The mask equals size modulo alignment only for powers of two: 13 bytes at alignment 8 leave 5,
  // so 3 fill bytes follow, and 16 bytes leave 0 and get none.
  const std::size_t remainder = out.size() & (alignment - 1);
  if (remainder != 0) {
    out.insert(out.end(), alignment - remainder, fill);
  }
}

std::uint8_t Sum8(std::span<const std::uint8_t> bytes) {
  std::uint8_t sum = 0;
  for (const std::uint8_t byte : bytes) {
    sum = static_cast<std::uint8_t>(sum + byte);
  }
  return sum;
}

std::uint16_t Sum16(std::span<const std::uint8_t> bytes) {
  if (bytes.size() % 2 != 0) {
    throw FfsError("internal error: 16-bit sum over an odd number of bytes");
  }
  std::uint16_t sum = 0;
  for (std::size_t i = 0; i < bytes.size(); i += 2) {
    sum = static_cast<std::uint16_t>(sum + static_cast<std::uint16_t>(LoadLe(bytes, i, 2)));
  }
  return sum;
}

Bytes ReadBinaryFile(const std::filesystem::path& path, std::string_view what) {
  const std::string data = package::ReadWholeFile(path, what);
  return Bytes(data.begin(), data.end());
}

void WriteBinaryFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  std::filesystem::path temporary = path;
  temporary += ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) {
      throw FfsError("cannot create output file '" + temporary.string() + "'");
    }
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes buffered data, so a write that fails only then still shows in the stream
    // state tested next, before the rename can replace the old file.
    out.close();
    if (!out) {
      throw FfsError("cannot write output file '" + temporary.string() + "'");
    }
  }
  std::error_code error;
  std::filesystem::rename(temporary, path, error);
  if (error) {
    std::filesystem::remove(temporary, error);
    throw FfsError("cannot replace output file '" + path.string() + "'");
  }
}

}  // namespace quarn::ffs
