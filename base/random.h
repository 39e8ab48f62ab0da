// The engine's two random generators.
#pragma once

#include <array>
#include <cstdint>

namespace qv {

// The standard 32-bit Mersenne Twister (MT19937).
class Mt19937 {
 public:
  explicit Mt19937(uint32_t seed = 5489) { Seed(seed); }
  void Seed(uint32_t seed);
  uint32_t Next();

 private:
  void Regenerate();
  std::array<uint32_t, 624> state_{};
  int index_ = 624;
};

// The C run-time's rand() of the engine's original platform: a linear
// congruential generator (x = x * 214013 + 2531011) returning bits 16-30,
// 0..32767. Kept per engine so that one game's effects never disturb
// another's and results repeat for a given seed.
class CRand {
 public:
  static constexpr int kMax = 32767;
  explicit CRand(uint32_t seed = 1) : state_(seed) {}
  void Seed(uint32_t seed) { state_ = seed; }
  int Next() {
    state_ = state_ * 214013u + 2531011u;
    return static_cast<int>((state_ >> 16) & 0x7FFF);
  }

 private:
  uint32_t state_;
};

}  // namespace qv
