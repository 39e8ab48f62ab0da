/*
 * Turns a lock name into a file in one folder and holds an exclusive flock() on it while the
 * returned object lives. TryAcquire makes the folder, opens the file and gives the descriptor to
 * the lock object, whose destructor closes it. The file stays on disk after release, so its
 * existence says nothing about a holder.
 */
#include "platform/instance_locks.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/object_names.h"

namespace qv::platform {

namespace {

// Holds the lock through its own open file description: flock() refuses a
// second description of the same file even in the same process, and the
// kernel releases the lock when the holder ends.
class FileInstanceLock final : public InstanceLock {
 public:
  explicit FileInstanceLock(int fd) : fd_(fd) {}
  ~FileInstanceLock() override { close(fd_); }
  FileInstanceLock(const FileInstanceLock&) = delete;
  FileInstanceLock& operator=(const FileInstanceLock&) = delete;

 private:
  int fd_;
};

// An existing folder also makes mkdir fail, so its results are ignored and the final stat decides.
// For /a/b the loop makes /a and the last call /a/b; searching from 1 skips the root slash.
bool MakeFolderChain(const std::string& folder) {
  for (size_t slash = folder.find('/', 1); slash != std::string::npos; slash = folder.find('/', slash + 1)) {
    mkdir(folder.substr(0, slash).c_str(), 0700);
  }
  mkdir(folder.c_str(), 0700);
  struct stat info {};
  return stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string NonEmptyEnvironment(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

}  // namespace

InstanceLocks::InstanceLocks(std::string folder) : folder_(std::move(folder)) {}

std::unique_ptr<InstanceLock> InstanceLocks::TryAcquire(std::string_view name) {
  if (folder_.empty() || !MakeFolderChain(folder_)) return nullptr;
  std::string path = folder_ + "/" + SafeObjectName(name) + ".lock";
  // Without O_CLOEXEC a program executed from this process would inherit the descriptor and could
  // keep the lock held after its owner closed it.
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return nullptr;
  int result;
  do {
    // LOCK_NB makes a held lock fail at once instead of waiting; only a signal's interruption is
    // retried.
    result = flock(fd, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    close(fd);
    return nullptr;
  }
  return std::make_unique<FileInstanceLock>(fd);
}

bool InstanceLocks::FolderUsable() const {
  return !folder_.empty() && MakeFolderChain(folder_) && access(folder_.c_str(), W_OK | X_OK) == 0;
}

std::string InstanceLocks::DefaultFolder() {
  std::string folder = NonEmptyEnvironment("QV_LOCK_DIR");
  if (!folder.empty()) return folder;
  std::string runtime = NonEmptyEnvironment("XDG_RUNTIME_DIR");
  if (!runtime.empty()) return runtime + "/qvengine-locks";
  return "/tmp/qvengine-locks-" + std::to_string(getuid());
}

}  // namespace qv::platform
