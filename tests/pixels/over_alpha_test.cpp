// The fast rows of the blends over a destination alpha (slots 22 to 25)
// against the scalar reference for every pair of source and destination
// alpha, each with colours from both ends and the middle, where a weight
// computed one level off would show.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "pixels/pixel_primitives.h"
#include "pixels/pixel_primitives_reference.h"

namespace qv {
namespace {

// Source pixel i has alpha i >> 8 and destination alpha i & 255; the
// colours run through 0, 255 and values between them.
void AllAlphaPairs(std::vector<uint8_t>& destination, std::vector<uint8_t>& source) {
  constexpr size_t kPairs = 65536;
  destination.assign(kPairs * 4 + 4, 0xEE);  // one stray pixel and the bytes after it
  source.assign(destination.size(), 0);
  for (size_t i = 0; i < kPairs; ++i) {
    for (int c = 0; c < 3; ++c) {
      source[i * 4 + c] = static_cast<uint8_t>(i % 3 == 0 ? 255 : i * (c + 3) >> 5);
      destination[i * 4 + c] = static_cast<uint8_t>(i % 5 == 0 ? 0 : i * (7 - c) >> 3);
    }
    source[i * 4 + 3] = static_cast<uint8_t>(i >> 8);
    destination[i * 4 + 3] = static_cast<uint8_t>(i);
  }
}

TEST(OverAlphaRowsTest, MatchTheReferenceForEveryPairOfAlphas) {
  std::vector<uint8_t> start, source;
  AllAlphaPairs(start, source);
  for (PrimitiveSet set : {PrimitiveSet::kMmx, PrimitiveSet::kSse}) {
    const PixelPrimitiveTable& fast = PixelPrimitives(set);
    const PixelPrimitiveTable& reference = ReferencePixelPrimitives(set);
    // Lengths that end on a whole step, on a lone pixel, and inside one.
    for (const ptrdiff_t n : {ptrdiff_t{65536 * 4}, ptrdiff_t{65535 * 4 + 2}, ptrdiff_t{65533 * 4}}) {
      std::vector<uint8_t> want = start, got = start;
      reference.over_alpha(want.data(), source.data(), n);
      fast.over_alpha(got.data(), source.data(), n);
      ASSERT_EQ(got, want) << "over_alpha, " << n << " bytes";
      for (const int amount : {0, 1, 2, 127, 128, 129, 200, 255, 256}) {
        want = start;
        got = start;
        reference.over_scaled_alpha(want.data(), source.data(), amount, n);
        fast.over_scaled_alpha(got.data(), source.data(), amount, n);
        ASSERT_EQ(got, want) << "over_scaled_alpha, k " << amount << ", " << n << " bytes";
        want = start;
        got = start;
        reference.over_alpha_opacity(want.data(), source.data(), amount, n);
        fast.over_alpha_opacity(got.data(), source.data(), amount, n);
        ASSERT_EQ(got, want) << "over_alpha_opacity, opacity " << amount << ", " << n << " bytes";
        for (const int op : {1, 2, 100, 128, 255, 256}) {
          want = start;
          got = start;
          reference.over_scaled_alpha_opacity(want.data(), source.data(), amount, op, n);
          fast.over_scaled_alpha_opacity(got.data(), source.data(), amount, op, n);
          ASSERT_EQ(got, want) << "over_scaled_alpha_opacity, k " << amount << ", opacity " << op << ", " << n
                               << " bytes";
        }
      }
    }
  }
}

}  // namespace
}  // namespace qv
