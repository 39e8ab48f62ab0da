// Named single-instance locks, in place of the original platform's named
// mutexes. A lock is a locked file in a folder; a second holder, in this
// process or another, is refused until the first releases it or ends.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace qv::platform {

class InstanceLock {
 public:
  virtual ~InstanceLock() = default;  // releases the lock
};

class InstanceLocks {
 public:
  // Lock files go into `folder`, which is created when missing. Tests give
  // each run its own folder so that parallel runs never collide.
  explicit InstanceLocks(std::string folder);

  // The lock `name` (CP932, any characters), or nullptr when it is held
  // already or cannot be made.
  std::unique_ptr<InstanceLock> TryAcquire(std::string_view name);

  const std::string& folder() const { return folder_; }

  // Whether lock files can be made in the folder (it is created when
  // missing): a refused TryAcquire in a usable folder means another holder.
  bool FolderUsable() const;

  // $QV_LOCK_DIR, else $XDG_RUNTIME_DIR/qvengine-locks, else
  // /tmp/qvengine-locks-<uid>.
  static std::string DefaultFolder();

 private:
  std::string folder_;
};

}  // namespace qv::platform
