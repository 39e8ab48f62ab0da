// Named shared memory blocks, in place of the original platform's named file
// mappings: opening a name that exists gives the same bytes; a block lives
// while any region of it is open.
//
// Names belong to the user: the host name carries the user id, blocks are
// made readable by their owner alone, and a block of that name that another
// user made (or made readable to others) is refused, never used.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/instance_locks.h"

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
  // does not exist. nullptr when it cannot be made, when it exists with a
  // smaller size, or when it is not the user's own.
  virtual std::unique_ptr<SharedRegion> Open(std::string_view name, size_t size) = 0;
  // Creates the block `name` of `size` zero bytes; nullptr when a block of
  // that name exists already or it cannot be made. The name goes when the
  // region closes.
  virtual std::unique_ptr<SharedRegion> Create(std::string_view name, size_t size) = 0;
  // Removes the name of a block (one a killed run left behind); regions
  // still open keep their bytes. False when there was none to remove.
  virtual bool Remove(std::string_view name) = 0;
  // The user's lock `name`, held while the returned object lives and
  // released when its holder ends in any way; nullptr while another holder
  // (in this process or another) has it.
  virtual std::unique_ptr<InstanceLock> TryLock(std::string_view name) = 0;
};

// POSIX shared memory, visible to the user's other processes.
std::unique_ptr<SharedMemory> CreatePosixSharedMemory();

// The host name of block `name` for the user `uid`: "/qvengine-u<uid>-" and
// the safe form of the name.
std::string SharedMemoryHostName(std::string_view name, unsigned uid);

}  // namespace qv::platform
