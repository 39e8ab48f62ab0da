/*
 * Turns CPUID register bits into flags of 0 or 1. DetectCpuFeatures asks HasCpuid first, then
 * hands QueryProcessor to ReadCpuFeatures, which decodes whatever registers its query returns.
 */
#include "pixels/cpu_features.h"

#include <cpuid.h>
#include <x86intrin.h>

namespace qv {
namespace {

constexpr uint64_t kIdFlag = uint64_t{1} << 21;

uint8_t Bit(uint32_t value, int bit) { return static_cast<uint8_t>((value >> bit) & 1); }

CpuidRegisters QueryProcessor(uint32_t leaf) {
  CpuidRegisters r;
  __cpuid_count(leaf, 0, r.eax, r.ebx, r.ecx, r.edx);
  return r;
}

}  // namespace

bool HasCpuid() {
  const uint64_t original = __readeflags();
  __writeeflags(original ^ kIdFlag);
  const uint64_t toggled = __readeflags();
  // Puts the flags register back as it was, whether or not the bit changed.
  __writeeflags(original);
  return ((original ^ toggled) & kIdFlag) != 0;
}

CpuFeatureFlags ReadCpuFeatures(const CpuidQuery& query) {
  CpuFeatureFlags flags;
  if (query(0).eax > 0) {
    const CpuidRegisters r = query(1);
    flags.mmx = Bit(r.edx, 23);
    flags.sse = Bit(r.edx, 25);
    flags.sse2 = Bit(r.edx, 26);
    flags.sse3 = Bit(r.ecx, 0);
    flags.ssse3 = Bit(r.ecx, 9);
    flags.sse41 = Bit(r.ecx, 19);
    flags.sse42 = Bit(r.ecx, 20);
  }
  // This leaf reports the highest extended leaf in eax; without a higher one, 0x80000001 is not
  // read and its four flags stay 0.
  if (query(0x80000000u).eax > 0x80000000u) {
    const CpuidRegisters r = query(0x80000001u);
    flags.amd_3dnow = Bit(r.edx, 31);
    flags.amd_3dnow_ext = Bit(r.edx, 30);
    flags.sse4a = Bit(r.ecx, 6);
    flags.xop = Bit(r.ecx, 11);
  }
  return flags;
}

CpuFeatureFlags DetectCpuFeatures() {
  // Executing CPUID on a processor without it would fault.
  if (!HasCpuid()) return {};
  return ReadCpuFeatures(QueryProcessor);
}

}  // namespace qv
