// The MS-DOS part of a PE image: the DOS header before the PE signature and
// the stub program after it, which a UEFI loader never runs.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>

namespace quarn::dosstub {

// An image whose DOS header does not lead to a PE signature.
class DosStubError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Zeroes every byte before the PE signature except the "MZ" signature and
// the offset of the PE header (e_lfanew, at 0x3C), which are all a UEFI
// loader reads there, as EDK II's images carry them. The PE headers and
// the sections stay as they are. Throws DosStubError, leaving the image
// untouched, unless "MZ" leads through e_lfanew to "PE\0\0".
void ClearDosStub(std::span<std::uint8_t> image);

}  // namespace quarn::dosstub
