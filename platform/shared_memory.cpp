#include "platform/shared_memory.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/object_names.h"

namespace qv::platform {

namespace {

// Blocks hold small records shared between instances; a size beyond this is
// a damaged request, not a block to allocate.
constexpr size_t kMaxBlockSize = size_t{1} << 30;

// ---- POSIX ------------------------------------------------------------------------

class PosixRegion final : public SharedRegion {
 public:
  PosixRegion(void* address, size_t size, std::string unlink_name)
      : address_(address), size_(size), unlink_name_(std::move(unlink_name)) {}
  ~PosixRegion() override {
    munmap(address_, size_);
    if (!unlink_name_.empty()) shm_unlink(unlink_name_.c_str());
  }
  PosixRegion(const PosixRegion&) = delete;
  PosixRegion& operator=(const PosixRegion&) = delete;

  uint8_t* data() override { return static_cast<uint8_t*>(address_); }
  size_t size() const override { return size_; }

 private:
  void* address_;
  size_t size_;
  std::string unlink_name_;  // the creator's: the name goes when it closes
};

// The lock object's name goes before its lock is released, so that the
// next holder makes a fresh one and none is left behind.
class PosixSharedLock final : public InstanceLock {
 public:
  PosixSharedLock(int fd, std::string host_name) : fd_(fd), host_name_(std::move(host_name)) {}
  ~PosixSharedLock() override {
    shm_unlink(host_name_.c_str());
    close(fd_);
  }
  PosixSharedLock(const PosixSharedLock&) = delete;
  PosixSharedLock& operator=(const PosixSharedLock&) = delete;

 private:
  int fd_;
  std::string host_name_;
};

// Only the user's own objects, readable by nobody else, are used: another
// user could otherwise read or feed the hand-over.
bool OwnedPrivately(int fd) {
  struct stat info {};
  return fstat(fd, &info) == 0 && info.st_uid == geteuid() && (info.st_mode & 077) == 0;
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
  std::unique_ptr<SharedRegion> Open(std::string_view name, size_t size) override {
    return OpenBlock(name, size, false);
  }

  std::unique_ptr<SharedRegion> Create(std::string_view name, size_t size) override {
    return OpenBlock(name, size, true);
  }

  bool Remove(std::string_view name) override {
    return shm_unlink(SharedMemoryHostName(name, geteuid()).c_str()) == 0;
  }

  std::unique_ptr<InstanceLock> TryLock(std::string_view name) override {
    const std::string host_name = SharedMemoryHostName(name, geteuid()) + ".lock";
    // A holder that releases between our open and our lock has removed the
    // name: the lock counts only on the object the name still gives.
    for (int attempt = 0; attempt < 8; ++attempt) {
      const int fd = shm_open(host_name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
      if (fd < 0) return nullptr;
      int locked;
      do {
        locked = flock(fd, LOCK_EX | LOCK_NB);
      } while (locked != 0 && errno == EINTR);
      if (!OwnedPrivately(fd) || locked != 0) {
        close(fd);
        return nullptr;
      }
      const int current = shm_open(host_name.c_str(), O_RDWR | O_CLOEXEC, 0600);
      const bool same = current >= 0 && SameObject(fd, current);
      if (current >= 0) close(current);
      if (same) return std::make_unique<PosixSharedLock>(fd, host_name);
      close(fd);
    }
    return nullptr;
  }

 private:
  std::unique_ptr<SharedRegion> OpenBlock(std::string_view name, size_t size, bool exclusive) {
    if (size == 0 || size > kMaxBlockSize) return nullptr;
    const std::string host_name = SharedMemoryHostName(name, geteuid());
    bool created = true;
    int fd = shm_open(host_name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EEXIST && !exclusive) {
      created = false;
      fd = shm_open(host_name.c_str(), O_RDWR | O_CLOEXEC, 0600);
    }
    if (fd < 0) return nullptr;
    if (created) {
      // The mode is the creator's whatever its umask, and never wider.
      if (fchmod(fd, 0600) != 0 || ftruncate(fd, static_cast<off_t>(size)) != 0) {
        close(fd);
        shm_unlink(host_name.c_str());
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
      if (created) shm_unlink(host_name.c_str());
      return nullptr;
    }
    return std::make_unique<PosixRegion>(address, size, created ? host_name : std::string());
  }
};

}  // namespace

std::unique_ptr<SharedMemory> CreatePosixSharedMemory() { return std::make_unique<PosixSharedMemory>(); }

std::string SharedMemoryHostName(std::string_view name, unsigned uid) {
  return "/qvengine-u" + std::to_string(uid) + "-" + SafeObjectName(name);
}

}  // namespace qv::platform
