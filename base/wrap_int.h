// 64-bit script integer arithmetic with two's-complement wrap-around.
// Nothing here traps or is undefined: overflow wraps, INT64_MIN / -1 gives
// INT64_MIN and INT64_MIN % -1 gives 0. Division by zero is the caller's
// decision (expressions give 0, compound assignment keeps the value), so the
// division helpers take it as a parameter.
#pragma once

#include <cstdint>
#include <limits>

namespace qv {

constexpr int64_t WrapAdd(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}
constexpr int64_t WrapSub(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b));
}
constexpr int64_t WrapMul(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b));
}
constexpr int64_t WrapNeg(int64_t a) { return static_cast<int64_t>(0 - static_cast<uint64_t>(a)); }

// a / b truncated toward zero; `on_zero` when b is 0.
constexpr int64_t WrapDiv(int64_t a, int64_t b, int64_t on_zero = 0) {
  if (b == 0) return on_zero;
  if (b == -1) return WrapNeg(a);
  return a / b;
}
// a % b with the sign of a; `on_zero` when b is 0.
constexpr int64_t WrapRem(int64_t a, int64_t b, int64_t on_zero = 0) {
  if (b == 0) return on_zero;
  if (b == -1) return 0;
  return a % b;
}

// A real converted to a script integer: truncation toward zero, NaN gives 0,
// values beyond the range saturate (the cast itself would be undefined).
constexpr int64_t RealToInt64(double value) {
  if (!(value == value)) return 0;
  if (value >= 9223372036854775808.0) return std::numeric_limits<int64_t>::max();
  if (value < -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(value);
}

}  // namespace qv
