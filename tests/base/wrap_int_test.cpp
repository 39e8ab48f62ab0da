/*
 * Checks 64-bit arithmetic that wraps modulo 2^64, division with a defined result for a zero
 * divisor and for kMin / -1, and a conversion from double that truncates and saturates. A few
 * cases are settled at compile time, the rest run from tables.
 */
#include "base/wrap_int.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace qv {
namespace {

constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();

// Everything is constexpr: a case with undefined behaviour would not compile.
static_assert(WrapDiv(kMin, -1) == kMin);
static_assert(WrapRem(kMin, -1) == 0);
static_assert(WrapAdd(kMax, 1) == kMin);
static_assert(RealToInt64(1e300) == kMax);

// Results are the true ones modulo 2^64: kMax * 2 is 2^64 - 2, which reads as -2, and 2^32 * 2^32
// leaves 0. kMin is its own negation.
TEST(WrapIntTest, AddSubMulNegWrap) {
  struct Case {
    int64_t result;
    int64_t expected;
  };
  const Case cases[] = {
      {WrapAdd(kMax, 1), kMin},
      {WrapAdd(kMin, -1), kMax},
      {WrapAdd(kMin, kMin), 0},
      {WrapAdd(-5, 3), -2},
      {WrapSub(kMin, 1), kMax},
      {WrapSub(kMax, -1), kMin},
      {WrapSub(0, kMin), kMin},
      {WrapSub(10, 20), -10},
      {WrapMul(kMax, 2), -2},
      {WrapMul(kMin, -1), kMin},
      {WrapMul(int64_t{1} << 32, int64_t{1} << 32), 0},
      {WrapMul(-7, 6), -42},
      {WrapNeg(kMin), kMin},
      {WrapNeg(kMax), kMin + 1},
      {WrapNeg(0), 0},
      {WrapNeg(-9), 9},
  };
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(cases[i].result, cases[i].expected) << "case " << i;
}

// In every row a equals quotient * b + remainder, with wrapping: -7 is -3 * 2 - 1, and kMin * -1
// wraps back to kMin.
TEST(WrapIntTest, DivisionAndRemainder) {
  struct Case {
    int64_t a;
    int64_t b;
    int64_t quotient;
    int64_t remainder;
  };
  const Case cases[] = {
      {7, 2, 3, 1},
      {-7, 2, -3, -1},  // toward zero; remainder takes the sign of a
      {7, -2, -3, 1},
      {-7, -2, 3, -1},
      {kMin, -1, kMin, 0},
      {kMin, 1, kMin, 0},
      {kMax, -1, -kMax, 0},
      {kMin, kMax, -1, -1},
      {5, -1, -5, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WrapDiv(c.a, c.b), c.quotient) << c.a << " / " << c.b;
    EXPECT_EQ(WrapRem(c.a, c.b), c.remainder) << c.a << " % " << c.b;
  }
}

// The optional third argument is the result for a zero divisor; it is 0 when left out.
TEST(WrapIntTest, DivisionByZeroGivesCallersValue) {
  EXPECT_EQ(WrapDiv(5, 0), 0);
  EXPECT_EQ(WrapRem(5, 0), 0);
  EXPECT_EQ(WrapDiv(5, 0, 5), 5);
  EXPECT_EQ(WrapRem(kMin, 0, kMin), kMin);
}

// kMax has no exact double; the nearest is 2^63, which already saturates. Doubles just below 2^63
// are 1024 apart, so the largest one that converts exactly is 2^63 - 1024.
TEST(WrapIntTest, RealToInt64TruncatesAndSaturates) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double value;
    int64_t expected;
  };
  const Case cases[] = {
      {std::nan(""), 0},
      {-std::nan(""), 0},
      {inf, kMax},
      {-inf, kMin},
      {1e300, kMax},
      {-1e300, kMin},
      {9223372036854775808.0, kMax},     // 2^63
      {-9223372036854775808.0, kMin},    // -2^63 fits exactly
      {9223372036854774784.0, 9223372036854774784},  // largest double below 2^63
      {-0.5, 0},
      {-0.0, 0},
      {0.99, 0},
      {-1.99, -1},
      {2.5, 2},
  };
  for (const auto& c : cases) EXPECT_EQ(RealToInt64(c.value), c.expected) << c.value;
}

}  // namespace
}  // namespace qv
