#include "platform/shared_memory.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/object_names.h"

namespace qv::platform {

namespace {

// Blocks hold small records shared between instances; a size beyond this is
// a damaged request, not a block to allocate.
constexpr size_t kMaxBlockSize = size_t{1} << 30;

// ---- Where the objects live -------------------------------------------------------

// One named object: a file of the private folder, or a POSIX shared memory
// name when there is no private folder.
struct HostObject {
  std::string path;
  bool in_folder = false;

  int Open(int flags) const {
    // In the folder a link or a special file planted under our name is
    // never followed or waited on.
    return in_folder ? open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK, 0600)
                     : shm_open(path.c_str(), flags, 0600);
  }
  bool Remove() const { return (in_folder ? unlink(path.c_str()) : shm_unlink(path.c_str())) == 0; }
};

// A folder only the user can enter and make names in.
bool IsPrivateFolder(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == geteuid() &&
         (info.st_mode & 077) == 0;
}

// The private folder, made when missing; false when something else has
// its name, which is reported rather than used or replaced.
bool MakePrivateFolder(const std::string& folder) {
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
  return IsPrivateFolder(folder);
}

// ---- Regions and locks ------------------------------------------------------------

class PosixRegion final : public SharedRegion {
 public:
  PosixRegion(void* address, size_t size, std::optional<HostObject> created)
      : address_(address), size_(size), created_(std::move(created)) {}
  ~PosixRegion() override {
    munmap(address_, size_);
    if (created_) created_->Remove();
  }
  PosixRegion(const PosixRegion&) = delete;
  PosixRegion& operator=(const PosixRegion&) = delete;

  uint8_t* data() override { return static_cast<uint8_t*>(address_); }
  size_t size() const override { return size_; }

 private:
  void* address_;
  size_t size_;
  std::optional<HostObject> created_;  // the creator's: the name goes when it closes
};

// The lock object's name goes before its lock is released, so that the
// next holder makes a fresh one and none is left behind.
class PosixSharedLock final : public InstanceLock {
 public:
  PosixSharedLock(int fd, HostObject object) : fd_(fd), object_(std::move(object)) {}
  ~PosixSharedLock() override {
    object_.Remove();
    close(fd_);
  }
  PosixSharedLock(const PosixSharedLock&) = delete;
  PosixSharedLock& operator=(const PosixSharedLock&) = delete;

 private:
  int fd_;
  HostObject object_;
};

// Only the user's own objects, readable by nobody else, are used: another
// user could otherwise read or feed the hand-over.
bool OwnedPrivately(int fd) {
  struct stat info {};
  return fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid() &&
         (info.st_mode & 077) == 0;
}

// The size of an object another process has just created may still be 0
// until its creator sets it: wait a little for it.
bool WaitForSize(int fd, size_t wanted, size_t& actual) {
  for (int attempt = 0; attempt < 50; ++attempt) {
    struct stat info {};
    if (fstat(fd, &info) != 0) return false;
    actual = static_cast<size_t>(info.st_size);
    if (info.st_size != 0) return actual >= wanted;
    usleep(2000);
  }
  return false;
}

bool SameObject(int a, int b) {
  struct stat first {};
  struct stat second {};
  return fstat(a, &first) == 0 && fstat(b, &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

class PosixSharedMemory final : public SharedMemory {
 public:
  explicit PosixSharedMemory(std::string folder) : folder_(std::move(folder)) {}

  std::unique_ptr<SharedRegion> Open(std::string_view name, size_t size) override {
    return OpenBlock(name, size, false);
  }

  std::unique_ptr<SharedRegion> Create(std::string_view name, size_t size) override {
    return OpenBlock(name, size, true);
  }

  bool Remove(std::string_view name) override {
    const std::optional<HostObject> object = Locate(name, "");
    return object && object->Remove();
  }

  SharedLockAttempt TryLock(std::string_view name) override {
    using Outcome = SharedLockAttempt::Outcome;
    const std::optional<HostObject> object = Locate(name, ".lock");
    if (!object) return {Outcome::kCannotBeMade, nullptr};
    // A holder that releases between our open and our lock has removed the
    // name: the lock counts only on the object the name still gives.
    for (int attempt = 0; attempt < 8; ++attempt) {
      const int fd = object->Open(O_RDWR | O_CREAT | O_CLOEXEC);
      // Refused: in the shared namespace, another user has made our name.
      if (fd < 0 || !OwnedPrivately(fd)) {
        if (fd >= 0) close(fd);
        return {Outcome::kCannotBeMade, nullptr};
      }
      int locked;
      do {
        locked = flock(fd, LOCK_EX | LOCK_NB);
      } while (locked != 0 && errno == EINTR);
      if (locked != 0) {
        const bool held = errno == EWOULDBLOCK;
        close(fd);
        return {held ? Outcome::kHeldByAnother : Outcome::kCannotBeMade, nullptr};
      }
      const int current = object->Open(O_RDWR | O_CLOEXEC);
      const bool same = current >= 0 && SameObject(fd, current);
      if (current >= 0) close(current);
      if (same) return {Outcome::kTaken, std::make_unique<PosixSharedLock>(fd, *object)};
      close(fd);
    }
    return {Outcome::kHeldByAnother, nullptr};
  }

 private:
  // The object of `name`; nullopt when the private folder is unusable.
  std::optional<HostObject> Locate(std::string_view name, std::string_view suffix) const {
    if (folder_.empty()) return HostObject{SharedMemoryHostName(name, geteuid()) + std::string(suffix), false};
    if (!MakePrivateFolder(folder_)) return std::nullopt;
    return HostObject{folder_ + "/" + SafeObjectName(name) + std::string(suffix), true};
  }

  std::unique_ptr<SharedRegion> OpenBlock(std::string_view name, size_t size, bool exclusive) {
    if (size == 0 || size > kMaxBlockSize) return nullptr;
    const std::optional<HostObject> object = Locate(name, "");
    if (!object) return nullptr;
    bool created = true;
    int fd = object->Open(O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC);
    if (fd < 0 && errno == EEXIST && !exclusive) {
      created = false;
      fd = object->Open(O_RDWR | O_CLOEXEC);
    }
    if (fd < 0) return nullptr;
    if (created) {
      // The mode is the creator's whatever its umask, and never wider.
      if (fchmod(fd, 0600) != 0 || ftruncate(fd, static_cast<off_t>(size)) != 0) {
        close(fd);
        object->Remove();
        return nullptr;
      }
    } else {
      size_t existing = 0;
      if (!OwnedPrivately(fd) || !WaitForSize(fd, size, existing)) {
        close(fd);
        return nullptr;
      }
    }
    void* address = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    if (address == MAP_FAILED) {
      if (created) object->Remove();
      return nullptr;
    }
    return std::make_unique<PosixRegion>(address, size, created ? object : std::nullopt);
  }

  std::string folder_;  // "" : POSIX shared memory names
};

}  // namespace

std::unique_ptr<SharedMemory> CreatePosixSharedMemory() {
  return std::make_unique<PosixSharedMemory>(PrivateSharedMemoryFolder());
}

std::string PrivateSharedMemoryFolder() {
  // $XDG_RUNTIME_DIR is trusted only when it is what it should be: absolute,
  // the user's own and closed to others. Otherwise, as without it, the
  // blocks fall back to the machine-wide shared memory names.
  const char* runtime = getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr || runtime[0] != '/') return "";
  std::string folder(runtime);
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  if (!IsPrivateFolder(folder)) return "";
  return folder + "/qvengine-shared";
}

std::string SharedMemoryHostName(std::string_view name, unsigned uid) {
  return "/qvengine-u" + std::to_string(uid) + "-" + SafeObjectName(name);
}

}  // namespace qv::platform
