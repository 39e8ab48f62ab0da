/*
 * Seeding fills the 624-word state and marks it used up, so the first Next regenerates the whole
 * block and later calls hand out its words, bit-mixed, until it is spent. The sequence depends
 * only on the seed.
 */
#include "base/random.h"

namespace qv {
namespace {

constexpr int kStateSize = 624;
constexpr int kShiftSize = 397;
constexpr uint32_t kMatrix = 0x9908b0df;
constexpr uint32_t kUpperBit = 0x80000000;
constexpr uint32_t kLowerBits = 0x7fffffff;

}  // namespace

void Mt19937::Seed(uint32_t seed) {
  state_[0] = seed;
  for (int i = 1; i < kStateSize; ++i) {
    uint32_t previous = state_[i - 1];
    state_[i] = 1812433253u * (previous ^ (previous >> 30)) + static_cast<uint32_t>(i);
  }
  index_ = kStateSize;
}

void Mt19937::Regenerate() {
  // Works in place and must run upward: from i = 227 on, (i + 397) % 624 lands on words this pass
  // has already replaced.
  for (int i = 0; i < kStateSize; ++i) {
    uint32_t bits = (state_[i] & kUpperBit) | (state_[(i + 1) % kStateSize] & kLowerBits);
    uint32_t next = state_[(i + kShiftSize) % kStateSize] ^ (bits >> 1);
    if (bits & 1) next ^= kMatrix;
    state_[i] = next;
  }
  index_ = 0;
}

uint32_t Mt19937::Next() {
  if (index_ >= kStateSize) Regenerate();
  uint32_t value = state_[index_++];
  value ^= value >> 11;
  value ^= (value << 7) & 0x9d2c5680u;
  value ^= (value << 15) & 0xefc60000u;
  value ^= value >> 18;
  return value;
}

}  // namespace qv
