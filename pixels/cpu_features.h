// What the processor offers, read once at start-up through CPUID. Only SSE
// and SSE2 choose anything in the pixel primitives; other subsystems read the
// flags for their own faster paths and for the system-information report.
#pragma once

#include <cstdint>
#include <functional>

namespace qv {

// Each flag is 0 or 1; all stay 0 on a processor without CPUID.
struct CpuFeatureFlags {
  uint8_t mmx = 0;
  uint8_t amd_3dnow = 0;
  uint8_t amd_3dnow_ext = 0;
  uint8_t sse = 0;
  uint8_t sse2 = 0;
  uint8_t sse3 = 0;
  uint8_t ssse3 = 0;
  uint8_t sse41 = 0;
  uint8_t sse42 = 0;
  uint8_t sse4a = 0;
  uint8_t xop = 0;
};

struct CpuidRegisters {
  uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0;
};

// One CPUID query: the registers of a leaf (sub-leaf 0).
using CpuidQuery = std::function<CpuidRegisters(uint32_t leaf)>;

// True when bit 21 (ID) of the flags register can be toggled, i.e. the
// processor has the CPUID instruction.
bool HasCpuid();

// The flags that a processor answering `query` has. The extended leaf is
// read only when the highest extended leaf is above 0x80000000.
CpuFeatureFlags ReadCpuFeatures(const CpuidQuery& query);

// The flags of the running processor (all 0 without CPUID).
CpuFeatureFlags DetectCpuFeatures();

}  // namespace qv
