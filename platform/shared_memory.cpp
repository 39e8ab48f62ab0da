#include "platform/shared_memory.h"

#include <fcntl.h>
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

class PosixSharedMemory final : public SharedMemory {
 public:
  std::unique_ptr<SharedRegion> Open(std::string_view name, size_t size) override {
    if (size == 0 || size > kMaxBlockSize) return nullptr;
    std::string host_name = "/qvengine-" + SafeObjectName(name);
    bool created = true;
    int fd = shm_open(host_name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EEXIST) {
      created = false;
      fd = shm_open(host_name.c_str(), O_RDWR | O_CLOEXEC, 0600);
    }
    if (fd < 0) return nullptr;
    if (created) {
      if (ftruncate(fd, static_cast<off_t>(size)) != 0) {
        close(fd);
        shm_unlink(host_name.c_str());
        return nullptr;
      }
    } else {
      size_t existing = 0;
      if (!WaitForSize(fd, size, existing)) {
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

}  // namespace qv::platform
