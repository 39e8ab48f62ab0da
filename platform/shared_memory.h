// Named shared memory blocks, in place of the original platform's named file
// mappings: opening a name that exists gives the same bytes; a block lives
// while any region of it is open.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace qv::platform {

class SharedRegion {
 public:
  virtual ~SharedRegion() = default;
  virtual uint8_t* data() = 0;
  virtual size_t size() const = 0;
};

class SharedMemory {
 public:
  virtual ~SharedMemory() = default;
  // Opens the block `name` of `size` bytes, creating it (zero-filled) when it
  // does not exist. nullptr when it cannot be made, or when it exists with a
  // smaller size.
  virtual std::unique_ptr<SharedRegion> Open(std::string_view name, size_t size) = 0;
};

// POSIX shared memory, visible to other processes.
std::unique_ptr<SharedMemory> CreatePosixSharedMemory();

}  // namespace qv::platform
