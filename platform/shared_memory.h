// Named shared memory blocks, in place of the original platform's named file
// mappings: opening a name that exists gives the same bytes; a block lives
// while any region of it is open.
//
// Names belong to the user. Blocks are files in the user's private folder
// (see PrivateSharedMemoryFolder), where no other user can make a name, so
// nobody else can feed or block them. Without such a folder they fall back
// to POSIX shared memory under names that carry the user id; there another
// user can make our name first, and a block of that name that another user
// made (or made readable to others) is refused, never used. Blocks are made
// readable by their owner alone in both places.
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

// What a lock attempt gave: the lock, or why there is none.
struct SharedLockAttempt {
  enum class Outcome { kTaken, kHeldByAnother, kCannotBeMade };
  Outcome outcome = Outcome::kCannotBeMade;
  std::unique_ptr<InstanceLock> lock;  // set when taken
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
  // The user's lock `name`, held while the returned lock lives and released
  // when its holder ends in any way. kHeldByAnother while another holder (in
  // this process or another) has it; kCannotBeMade when the lock object
  // cannot be made at all (no usable place, or a name of ours that another
  // user made), which waiting does not mend.
  virtual SharedLockAttempt TryLock(std::string_view name) = 0;
};

// Blocks visible to the user's other processes: in the private folder when
// there is one (chosen from the environment now, which the processes the
// engine starts inherit, so they find the same blocks), else POSIX shared
// memory.
std::unique_ptr<SharedMemory> CreatePosixSharedMemory();

// "$XDG_RUNTIME_DIR/qvengine-shared" when $XDG_RUNTIME_DIR is an absolute
// path to a folder (not a link) that the user owns and nobody else may
// enter; "" when there is no such folder. The folder itself is made on
// first use; something there that is not a private folder of the user's
// makes every block and lock fail (it is never used or replaced).
std::string PrivateSharedMemoryFolder();

// The host name of block `name` for the user `uid`: "/qvengine-u<uid>-" and
// the safe form of the name.
std::string SharedMemoryHostName(std::string_view name, unsigned uid);

}  // namespace qv::platform
