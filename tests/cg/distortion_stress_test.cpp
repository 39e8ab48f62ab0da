// Random sizes, rectangles, angles and parameters, hostile values included,
// through every distortion and rotation kernel with buffers of exactly
// their size, so that the sanitizers catch any read or write outside them.
// The seed is fixed and the trials are bounded.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "cg/pixel_effects.h"
#include "cg/rotate_kernels.h"
#include "pixels/pixel_primitives_reference.h"

namespace qv {
namespace {

// Half the draws come from the table of small counts, angle marks and signed or unsigned limits,
// where wraparound and sign errors tend to show. The other half are raw 32-bit numbers.
uint32_t HostileValue(std::mt19937& random) {
  static const uint32_t kValues[] = {0,          1,          2,          3,          90,         180,       255,
                                     256,        257,        359,        360,        1800,       3600,      65535,
                                     65536,      0x7FFFFFFF, 0x80000000, 0x80000001, 0xFFFFFFFF, 0xFFFFFF00};
  return random() % 2 == 0 ? kValues[random() % std::size(kValues)] : static_cast<uint32_t>(random());
}

uint32_t g_random_state = 1;
// The unsigned multiply wraps by definition, and the shift drops the low bit so the result fits a
// non-negative int. From state 1 the first result is 1103527590 >> 1 = 551763795. The state is
// global and runs on between calls, so two runs of one kernel draw different numbers.
int CheapRandom() {
  g_random_state = g_random_state * 1103515245u + 12345u;
  return static_cast<int>(g_random_state >> 1);
}

TEST(DistortionStressTest, EveryKernelStaysInsideItsBuffers) {
  const int32_t kCodes[] = {kEffectMirror,      kEffectFlip,     kEffectWaveRows, kEffectWaveColumns,
                            kEffectWaveBoth,    kEffectScatter,  kEffectMosaic,   kEffectSwirl};
  std::mt19937 random(26);
  SwirlDistanceCache cache;
  for (int trial = 0; trial < 1500; ++trial) {
    // One size in four may reach 300 wide or 200 high. The rest stay within 24, so that single
    // rows, single columns and tiny pictures come up often.
    const int32_t width = 1 + static_cast<int32_t>(random() % (random() % 4 == 0 ? 300 : 24));
    const int32_t height = 1 + static_cast<int32_t>(random() % (random() % 4 == 0 ? 200 : 24));
    std::vector<uint8_t> source(static_cast<size_t>(width) * height * 4);
    for (uint8_t& byte : source) byte = static_cast<uint8_t>(random());
    int32_t left = static_cast<int32_t>(random() % width), right = static_cast<int32_t>(random() % width);
    int32_t top = static_cast<int32_t>(random() % height), bottom = static_cast<int32_t>(random() % height);
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    // Rectangle edges are inclusive. A third of the trials take the whole picture, since random
    // edges would rarely reach the in-place check below.
    if (random() % 3 == 0) left = 0, top = 0, right = width - 1, bottom = height - 1;
    const int32_t code = kCodes[random() % std::size(kCodes)];
    EffectArgs args;
    std::vector<uint8_t> output(static_cast<size_t>(right - left + 1) * (bottom - top + 1) * 4);
    args.output = output.data();
    args.source = source.data();
    args.left = left, args.top = top, args.right = right, args.bottom = bottom;
    args.width = width, args.height = height;
    args.rect_width = right - left + 1, args.rect_height = bottom - top + 1;
    // For scatter and mosaic p1 is reduced to 0..299, for instance 0xFFFFFFFF becomes 195. The
    // other effects get the full 32-bit value.
    args.p1 = code == kEffectScatter || code == kEffectMosaic ? HostileValue(random) % 300 : HostileValue(random);
    args.p2 = HostileValue(random);
    // The three wave codes are taken as consecutive, so rows give mode 1. Reordering those
    // constants would break both this range test and the subtraction.
    args.mode = code >= kEffectWaveRows && code <= kEffectWaveBoth ? code - kEffectWaveRows + 1 : 0;
    args.random = CheapRandom;
    // One cache serves all trials, so what a swirl of one size left there meets pictures of other
    // sizes. The null half covers running without a cache.
    args.swirl_cache = random() % 2 == 0 ? &cache : nullptr;
    const std::vector<uint8_t> before = source;
    FindEffectKernel(code)(args);
    ASSERT_EQ(source, before) << "code " << code << " wrote its source";

    // Handed its own source as the output, a kernel reads a copy first and
    // gives the same picture.
    if (args.rect_width == width && args.rect_height == height) {
      args.output = source.data();
      FindEffectKernel(code)(args);
      // Scatter is left out because its second run continues the random sequence and moves pixels
      // differently.
      if (code != kEffectScatter) {
        ASSERT_EQ(source, output) << "code " << code << " in place";
      }
    }
  }
}

TEST(DistortionStressTest, RotationKernelsStayInsideTheirBuffers) {
  const RotateKernel kKernels[] = {RotateNearest, RotateNearestSpan, RotateBilinear};
  const ByteFillRoutine fill = ReferencePixelPrimitives(PrimitiveSet::kMmx).byte_fill;
  std::mt19937 random(124);
  for (int trial = 0; trial < 1500; ++trial) {
    const int32_t width = 1 + static_cast<int32_t>(random() % (random() % 4 == 0 ? 400 : 20));
    const int32_t height = 1 + static_cast<int32_t>(random() % (random() % 4 == 0 ? 300 : 20));
    std::vector<uint8_t> source(static_cast<size_t>(width) * height * 4);
    for (uint8_t& byte : source) byte = static_cast<uint8_t>(random());
    // Nothing checks the rotated picture. The test relies on the sanitizers alone, with an output
    // of exactly the source's size.
    std::vector<uint8_t> output(source.size(), 0xCD);
    const int32_t angle = static_cast<int32_t>(random() % 2 == 0 ? HostileValue(random) : random() % 720);
    kKernels[random() % std::size(kKernels)](output.data(), source.data(), width, height, width, height, angle, fill);
  }
}

}  // namespace
}  // namespace qv
