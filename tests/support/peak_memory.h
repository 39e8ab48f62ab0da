// How far a piece of work raises the process's peak resident memory: the
// tests of hostile files check that a claimed size is never allocated.
#pragma once

#include <malloc.h>
#include <sys/resource.h>

#include <cstdint>

#include <cstddef>

#ifdef __SANITIZE_ADDRESS__
// The sanitizer runtime's count of live heap bytes (its allocator
// interface, whose header not every compiler ships).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace qv::test {

inline int64_t PeakResidentKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// The bytes the heap holds for live allocations now. Under
// AddressSanitizer freed blocks wait in its quarantine and keep the
// resident size up, so its own count of live bytes is taken.
inline int64_t LiveHeapBytes() {
#ifdef __SANITIZE_ADDRESS__
  return static_cast<int64_t>(__sanitizer_get_current_allocated_bytes());
#else
  const struct mallinfo2 info = mallinfo2();
  return static_cast<int64_t>(info.uordblks + info.hblkhd);
#endif
}

// The growth of the peak in MiB while `work` runs (0 when it stays below
// an earlier peak).
template <typename Work>
int64_t PeakGrowthMiB(Work&& work) {
  const int64_t before = PeakResidentKiB();
  work();
  return (PeakResidentKiB() - before) / 1024;
}

}  // namespace qv::test
