/*
 * Feature detection is driven through a replaceable CPUID query, so tables of register values can
 * stand in for processors, and one test asks the real one. Further tests cover how the flags and
 * the two permission settings lead to a primitive set, and that InitPixelPrimitives stores the
 * flags, the choice and the matching function table in the RenderState.
 */
#include "pixels/cpu_features.h"

#include <gtest/gtest.h>

#include <map>

#include "pixels/pixel_primitives.h"
#include "pixels/render_state.h"

namespace qv {
namespace {

// A processor that answers CPUID from a table (unknown leaves give zeros).
CpuidQuery FakeProcessor(std::map<uint32_t, CpuidRegisters> leaves) {
  // The table is captured by value because the returned query outlives this function's parameter.
  return [leaves](uint32_t leaf) {
    auto found = leaves.find(leaf);
    return found == leaves.end() ? CpuidRegisters{} : found->second;
  };
}

TEST(CpuFeaturesTest, ReadsEachFlagFromItsBit) {
  // Leaf 0 and leaf 0x80000000 report the highest leaf offered in their first register, so both
  // must be filled in before the feature bits count. Eleven bits are set for the eleven flags.
  const CpuFeatureFlags all = ReadCpuFeatures(FakeProcessor({
      {0, {1, 0, 0, 0}},
      {1, {0, 0, 1u << 0 | 1u << 9 | 1u << 19 | 1u << 20, 1u << 23 | 1u << 25 | 1u << 26}},
      {0x80000000u, {0x80000001u, 0, 0, 0}},
      {0x80000001u, {0, 0, 1u << 6 | 1u << 11, 1u << 31 | 1u << 30}},
  }));
  // The loop walks the flags as bytes, which relies on mmx being the first of eleven adjacent
  // one-byte fields; moving or widening one breaks this test.
  const uint8_t* bytes = &all.mmx;
  for (int i = 0; i < 11; ++i) EXPECT_EQ(bytes[i], 1) << i;

  // Bit 26 alone must set sse2 and nothing lower: no flag is inferred from another.
  const CpuFeatureFlags sse2_only = ReadCpuFeatures(FakeProcessor({{0, {1, 0, 0, 0}}, {1, {0, 0, 0, 1u << 26}}}));
  EXPECT_EQ(sse2_only.sse2, 1);
  EXPECT_EQ(sse2_only.sse, 0);
  EXPECT_EQ(sse2_only.mmx, 0);
}

TEST(CpuFeaturesTest, LeavesThatAreNotOfferedAreNotRead) {
  // Leaf 1 and the extended leaf hold bits, but the highest leaves say they
  // are not there (the extended comparison is unsigned).
  for (uint32_t highest_extended : {0u, 0x7FFFFFFFu, 0x80000000u}) {
    const CpuFeatureFlags flags = ReadCpuFeatures(FakeProcessor({
        {0, {0, 0, 0, 0}},
        {1, {0, 0, ~0u, ~0u}},
        {0x80000000u, {highest_extended, 0, 0, 0}},
        {0x80000001u, {0, 0, ~0u, ~0u}},
    }));
    const uint8_t* bytes = &flags.mmx;
    for (int i = 0; i < 11; ++i) EXPECT_EQ(bytes[i], 0) << i << " " << highest_extended;
  }
}

TEST(CpuFeaturesTest, ThisProcessor) {
  // Every x86-64 processor has CPUID, MMX, SSE and SSE2.
  EXPECT_TRUE(HasCpuid());
  const CpuFeatureFlags flags = DetectCpuFeatures();
  EXPECT_EQ(flags.mmx, 1);
  EXPECT_EQ(flags.sse, 1);
  EXPECT_EQ(flags.sse2, 1);
}

TEST(PrimitiveSetChoiceTest, ProcessorAndSettings) {
  struct Case {
    const char* what;
    bool sse, sse2, allow_sse, allow_sse2;
    PrimitiveSet expected;
  };
  constexpr auto kMmx = PrimitiveSet::kMmx;
  constexpr auto kSse = PrimitiveSet::kSse;
  // The rows amount to one rule: kSse when either SSE or SSE2 is both present and allowed,
  // otherwise kMmx.
  const Case cases[] = {
      {"no CPUID: every flag 0", false, false, true, true, kMmx},
      {"SSE2 allowed, SSE not", true, true, false, true, kSse},
      {"SSE2 refused, SSE allowed", true, true, true, false, kSse},
      {"both refused", true, true, false, false, kMmx},
      {"SSE only, allowed", true, false, true, true, kSse},
      {"SSE only, refused", true, false, false, true, kMmx},
      {"SSE2 flag without SSE", false, true, false, true, kSse},
  };
  for (const Case& c : cases) {
    CpuFeatureFlags cpu;
    cpu.sse = c.sse;
    cpu.sse2 = c.sse2;
    EXPECT_EQ(ChoosePrimitiveSet(cpu, c.allow_sse, c.allow_sse2), c.expected) << c.what;
  }
}

TEST(PrimitiveSetChoiceTest, InstallsTheChosenSet) {
  RenderState state;
  CpuFeatureFlags cpu;
  cpu.sse = cpu.sse2 = 1;
  InitPixelPrimitives(state, cpu, true, true);
  EXPECT_EQ(state.primitive_set, PrimitiveSet::kSse);
  EXPECT_EQ(state.primitives.alpha_blend, PixelPrimitives(PrimitiveSet::kSse).alpha_blend);
  EXPECT_EQ(state.cpu.sse2, 1);
  // Reusing the same state shows that a second call replaces the earlier choice and table.
  InitPixelPrimitives(state, CpuFeatureFlags{}, true, true);
  EXPECT_EQ(state.primitive_set, PrimitiveSet::kMmx);
  EXPECT_EQ(state.primitives.alpha_blend, PixelPrimitives(PrimitiveSet::kMmx).alpha_blend);
}

}  // namespace
}  // namespace qv
