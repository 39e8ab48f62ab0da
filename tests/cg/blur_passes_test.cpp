// The fast box passes give the bytes of the scalar passes, on random
// blocks with windows cut by both ends, windows longer than the block and
// single-pixel lines.
#include "cg/effects/blur_passes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace qv::effects {
namespace {

TEST(BoxPassesTest, FastPassesMatchTheScalarPassesOnEveryChannel) {
  using Pass = void (*)(PixelBlock, MutablePixelBlock, int64_t, int64_t, int64_t);
  using ReferencePass = void (*)(PixelBlock, MutablePixelBlock, int64_t, int64_t, int64_t, ChannelRange);
  struct Direction {
    const char* name;
    Pass fast;
    ReferencePass reference;
  };
  const Direction kDirections[] = {{"horizontal", BoxPassHorizontalFast, BoxPassHorizontalReference},
                                   {"vertical", BoxPassVerticalFast, BoxPassVerticalReference}};
  std::mt19937 random(12);
  for (const Direction& direction : kDirections) {
    for (int trial = 0; trial < 200; ++trial) {
      const int64_t w = 1 + random() % 70, h = 1 + random() % 50;
      const int64_t r = trial % 5 == 0 ? 1 + random() % 200 : 1 + random() % 8;
      // Rows wider than the block, as when the block is a rectangle of a CG.
      const int64_t in_stride = (w + random() % 3) * 4;
      std::vector<uint8_t> in(static_cast<size_t>(in_stride * h));
      for (uint8_t& byte : in) byte = static_cast<uint8_t>(trial % 3 == 0 ? 255 - random() % 2 : random());
      std::vector<uint8_t> fast(static_cast<size_t>(w * h * 4), 0xAB), reference(fast.size(), 0xAB);
      direction.fast({in.data(), in_stride}, {fast.data(), w * 4}, w, h, r);
      direction.reference({in.data(), in_stride}, {reference.data(), w * 4}, w, h, r, kAllChannels);
      ASSERT_EQ(fast, reference) << direction.name << " " << w << "x" << h << " r " << r;
    }
  }
}

// Both passes row by row, with each finish, against the scalar passes
// through a whole intermediate block.
TEST(BoxPassesTest, BothPassesRowByRowMatchTheScalarPassesThroughAWholeBlock) {
  std::mt19937 random(21);
  for (int trial = 0; trial < 150; ++trial) {
    const int64_t w = 1 + random() % 60, h = 1 + random() % 60;
    const int64_t r = trial % 4 == 0 ? 1 + random() % 100 : 1 + random() % 6;
    const Finish finish = static_cast<Finish>(trial % 3);
    std::vector<uint8_t> in(static_cast<size_t>(w * h * 4));
    for (uint8_t& byte : in) byte = static_cast<uint8_t>(random());
    const PixelBlock source{in.data(), w * 4};
    std::vector<uint8_t> fast(in.size(), 0xAB), middle(in.size()), reference(in.size(), 0xAB);
    BoxPassBothFast(source, {fast.data(), w * 4}, w, h, r, finish);
    BoxPassHorizontalReference(source, {middle.data(), w * 4}, w, h, r, kAllChannels);
    BoxPassVerticalReference({middle.data(), w * 4}, {reference.data(), w * 4}, w, h, r, kAllChannels);
    FinishRows(source, {reference.data(), w * 4}, w, h, finish);
    ASSERT_EQ(fast, reference) << w << "x" << h << " r " << r << " finish " << static_cast<int>(finish);
  }
}

// The fast weighted passes against the scalar ones: radii whose windows
// are cut by both ends, and radii so large that every window's taps are 0.
TEST(WeightedPassesTest, FastPassesMatchTheScalarPassesOnEveryChannel) {
  std::mt19937 random(33);
  for (int trial = 0; trial < 200; ++trial) {
    const int64_t w = 1 + random() % 50, h = 1 + random() % 40;
    const int64_t r = trial % 4 == 0 ? 1 + random() % 300 : 1 + random() % 20;
    const BlurWeights weights = BuildBlurWeights(r, std::max(w, h));
    const int64_t in_stride = (w + random() % 3) * 4;
    std::vector<uint8_t> in(static_cast<size_t>(in_stride * h));
    for (uint8_t& byte : in) byte = static_cast<uint8_t>(random());
    const PixelBlock source{in.data(), in_stride};
    std::vector<uint8_t> fast(static_cast<size_t>(w * h * 4), 0xAB), reference(fast.size(), 0xAB);
    if (trial % 2 == 0) {
      WeightedPassHorizontalFast(source, {fast.data(), w * 4}, w, h, r, weights);
      WeightedPassHorizontalReference(source, {reference.data(), w * 4}, w, h, r, weights, kAllChannels);
    } else {
      WeightedPassVerticalFast(source, {fast.data(), w * 4}, w, h, r, weights);
      WeightedPassVerticalReference(source, {reference.data(), w * 4}, w, h, r, weights, kAllChannels);
    }
    ASSERT_EQ(fast, reference) << (trial % 2 == 0 ? "horizontal " : "vertical ") << w << "x" << h << " r " << r;
  }
}

}  // namespace
}  // namespace qv::effects
