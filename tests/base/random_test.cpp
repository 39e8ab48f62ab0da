/*
 * Checks two generators for exact output: Mt19937 number by number against std::mt19937, and CRand
 * against a fixed list and its range. Each object must keep its own state, so equal seeds give
 * equal sequences whatever else is drawn.
 */
#include "base/random.h"

#include <gtest/gtest.h>

#include <random>

namespace qv {
namespace {

TEST(Mt19937Test, MatchesStandardGenerator) {
  for (uint32_t seed : {5489u, 0u, 1u, 19650218u, 0xFFFFFFFFu}) {
    Mt19937 ours(seed);
    std::mt19937 standard(seed);
    // Several regenerations of the 624-word state.
    for (int i = 0; i < 5000; ++i) {
      ASSERT_EQ(ours.Next(), standard()) << "seed " << seed << " output " << i;
    }
  }
}

// The C++ standard names this value as the 10000th output of a default-seeded mt19937.
TEST(Mt19937Test, DefaultSeedTenThousandthOutput) {
  Mt19937 generator;
  uint32_t value = 0;
  for (int i = 0; i < 10000; ++i) value = generator.Next();
  EXPECT_EQ(value, 4123659995u);
}

TEST(Mt19937Test, ReseedingRestarts) {
  Mt19937 generator(42);
  // 700 draws go past the first 624 words, so reseeding must reset the read position as well as
  // the state.
  for (int i = 0; i < 700; ++i) generator.Next();
  generator.Seed(42);
  std::mt19937 standard(42);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(generator.Next(), standard()) << i;
}

TEST(CRandTest, KnownSequenceForSeedOne) {
  const int expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464};
  CRand generator;
  for (int value : expected) EXPECT_EQ(generator.Next(), value);

  // Seeding with 1 gives the first value of the default state again.
  generator.Seed(1);
  EXPECT_EQ(generator.Next(), 41);
}

TEST(CRandTest, StaysInRangeAndGeneratorsAreIndependent) {
  CRand a(12345);
  CRand b(12345);
  CRand other(99);
  for (int i = 0; i < 10000; ++i) {
    int value = a.Next();
    ASSERT_GE(value, 0);
    ASSERT_LE(value, CRand::kMax);
    if (i % 3 == 0) other.Next();  // drawing from one never moves another
    ASSERT_EQ(b.Next(), value);
  }
}

}  // namespace
}  // namespace qv
