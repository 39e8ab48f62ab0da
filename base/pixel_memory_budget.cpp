#include "base/pixel_memory_budget.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

namespace qv {
namespace {

constexpr uint64_t kMiB = uint64_t{1} << 20;
// A machine whose size cannot be read is taken to be this small.
constexpr uint64_t kFallbackPhysicalMemory = uint64_t{2} << 30;

uint64_t PhysicalMemory() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long page_size = sysconf(_SC_PAGE_SIZE);
  if (pages <= 0 || page_size <= 0) return kFallbackPhysicalMemory;
  return static_cast<uint64_t>(pages) * static_cast<uint64_t>(page_size);
}

uint64_t ReadBudget() {
  if (const char* text = std::getenv("QV_PIXEL_BUDGET"); text != nullptr && *text != '\0') {
    char* end = nullptr;
    errno = 0;
    const unsigned long long mib = std::strtoull(text, &end, 10);
    // Anything but a plain number of MiB is ignored.
    if (errno == 0 && *end == '\0' && *text != '-' && mib <= (UINT64_MAX / kMiB)) return mib * kMiB;
  }
  // The other half is left to the rest of the engine (sounds, files,
  // scripts) and to the rest of the system.
  return PhysicalMemory() / 2;
}

std::atomic<uint64_t> g_in_use{0};

}  // namespace

uint64_t PixelMemoryBudget() {
  static const uint64_t budget = ReadBudget();
  return budget;
}

uint64_t PixelMemoryInUse() { return g_in_use.load(std::memory_order_relaxed); }

bool ChargePixelMemory(uint64_t bytes) {
  const uint64_t budget = PixelMemoryBudget();
  uint64_t in_use = g_in_use.load(std::memory_order_relaxed);
  do {
    if (bytes > budget || in_use > budget - bytes) return false;
  } while (!g_in_use.compare_exchange_weak(in_use, in_use + bytes, std::memory_order_relaxed));
  return true;
}

void ReleasePixelMemory(uint64_t bytes) {
  if (bytes != 0) g_in_use.fetch_sub(bytes, std::memory_order_relaxed);
}

PixelMemoryCharge& PixelMemoryCharge::operator=(PixelMemoryCharge&& other) noexcept {
  if (this != &other) {
    ReleasePixelMemory(bytes_);
    bytes_ = other.bytes_;
    other.bytes_ = 0;
  }
  return *this;
}

bool PixelMemoryCharge::Reset(uint64_t bytes) {
  ReleasePixelMemory(bytes_);
  bytes_ = 0;
  if (!ChargePixelMemory(bytes)) return false;
  bytes_ = bytes;
  return true;
}

}  // namespace qv
