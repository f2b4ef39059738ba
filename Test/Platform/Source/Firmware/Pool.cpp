// The pool and its accounting.
#include "Firmware/Pool.h"

#include <algorithm>

namespace quarn::model {

namespace {

bool ValidPoolType(EFI_MEMORY_TYPE type) {
  // OEM (0x70000000..) and OS (0x80000000..) types are allowed as well.
  const auto value = static_cast<std::uint32_t>(type);
  // Values from EfiMaxMemoryType up to 0x6FFFFFFF are refused: 0x6FFFFFFF fails, while 0x70000000
  // and 0x80000001 pass.
  if (value >= EfiMaxMemoryType) {
    return value >= 0x70000000u;
  }
  return type != EfiConventionalMemory && type != EfiPersistentMemory &&
         type != EfiUnacceptedMemoryType;
}

}  // namespace

void* Pool::Allocate(std::size_t size, EFI_MEMORY_TYPE type) {
  // A zero-byte request still gets one byte, so it has a distinct non-null pointer that FreePool
  // accepts. The block's recorded size stays zero.
  auto memory = std::make_unique<std::byte[]>(std::max<std::size_t>(size, 1));
  std::fill_n(memory.get(), size, std::byte{kFill});
  // The address is taken before memory is moved into the block; the move hands over ownership and
  // leaves the bytes where they are.
  void* pointer = memory.get();
  blocks_.emplace(pointer, Block{std::move(memory), size, type, serial_++});
  return pointer;
}

EFI_STATUS Pool::AllocatePool(EFI_MEMORY_TYPE type, UINTN size, VOID** buffer) {
  return calls_.Serve(
      Service::AllocatePool,
      {.name = "AllocatePool", .size = size, .memoryType = static_cast<std::uint32_t>(type)},
      [&](ServiceCall& call) {
        if (buffer == nullptr || !ValidPoolType(type)) {
          return EFI_INVALID_PARAMETER;
        }
        // The limit applies to this service alone. Allocate does not check it, so buffers the
        // model makes itself can exceed it.
        if (size > kLimit) {
          return EFI_OUT_OF_RESOURCES;
        }
        *buffer = Allocate(size, type);
        call.pointer = *buffer;
        return EFI_SUCCESS;
      });
}

EFI_STATUS Pool::FreePool(VOID* buffer) {
  return calls_.Serve(Service::FreePool, {.name = "FreePool", .pointer = buffer},
                      [&](ServiceCall& call) {
                        const auto found = blocks_.find(buffer);
                        // Only the exact start of a live block matches. NULL, a pointer into a
                        // block and a block already freed all end here.
                        if (found == blocks_.end()) {
                          return EFI_INVALID_PARAMETER;
                        }
                        // The size is read before the erase, which destroys the block and its
                        // memory.
                        call.size = found->second.size;
                        blocks_.erase(found);
                        return EFI_SUCCESS;
                      });
}

std::vector<PoolAllocation> Pool::Allocations() const {
  std::vector<std::pair<std::uint64_t, PoolAllocation>> bySerial;
  for (const auto& [pointer, block] : blocks_) {
    bySerial.push_back({block.serial, {pointer, block.size, block.type}});
  }
  // blocks_ is keyed by address, so sorting by serial is what brings back the order of allocation.
  std::sort(bySerial.begin(), bySerial.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<PoolAllocation> allocations;
  for (const auto& entry : bySerial) {
    allocations.push_back(entry.second);
  }
  return allocations;
}

std::size_t Pool::OutstandingBytes() const {
  std::size_t bytes = 0;
  for (const auto& entry : blocks_) {
    bytes += entry.second.size;
  }
  return bytes;
}

std::optional<PoolAllocation> Pool::Find(const void* pointer) const {
  const auto found = blocks_.find(pointer);
  if (found == blocks_.end()) {
    return std::nullopt;
  }
  return PoolAllocation{found->first, found->second.size, found->second.type};
}

}  // namespace quarn::model
