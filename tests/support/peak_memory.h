// How far a piece of work raises the process's peak resident memory: the
// tests of hostile files check that a claimed size is never allocated.
#pragma once

#include <sys/resource.h>

#include <cstdint>

namespace qv::test {

inline int64_t PeakResidentKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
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
