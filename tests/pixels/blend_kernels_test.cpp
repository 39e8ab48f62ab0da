#include "pixels/blend_kernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "pixels/pixel_primitives_avx2.h"
#include "pixels/pixel_primitives_reference.h"
#include "pixels/render_state.h"
#include "tests/pixels/pixel_rows.h"

namespace qv {
namespace {

using test::FillRandom;
using test::PixelRow;

constexpr PrimitiveSet kSets[] = {PrimitiveSet::kMmx, PrimitiveSet::kSse};

class BlendKernelsTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    state_ = new RenderState;
    InitBlendTables(*state_);
  }
  static void TearDownTestSuite() { delete state_; }

  // The kernel inputs of a set with these rule weights.
  static BlendInputs Inputs(PrimitiveSet set, const RuleWeightTable& weights) {
    return {&PixelPrimitives(set), state_->blend_tables.get(), &weights};
  }

 private:
  static RenderState* state_;
};
RenderState* BlendKernelsTest::state_ = nullptr;

// ---- The table's shape and its lookup ------------------------------------------

TEST(BlendKernelTableTest, EmptyEntriesAndSharedMaskEntries) {
  const BlendKernelTables& k = BlendKernels();
  for (int i : {38, 39}) {
    EXPECT_EQ(k.opaque[i], nullptr);
    EXPECT_EQ(k.source_alpha[i], nullptr);
    EXPECT_EQ(k.mask[i], nullptr);
    EXPECT_EQ(k.mask_and_source_alpha[i], nullptr);
  }
  for (int mode = 0; mode < kBlendModeCount; ++mode) {
    EXPECT_NE(k.opaque[2 * mode], nullptr);
    EXPECT_NE(k.opaque[2 * mode + 1], nullptr);
    EXPECT_NE(k.source_alpha[2 * mode], nullptr);
    EXPECT_NE(k.source_alpha[2 * mode + 1], nullptr);
    EXPECT_NE(k.mask_and_source_alpha[2 * mode], nullptr);
    EXPECT_EQ(k.mask_and_source_alpha[2 * mode + 1], nullptr);
    // Below and at full opacity the masked kernel is one, but for normal.
    EXPECT_EQ(k.mask[2 * mode] == k.mask[2 * mode + 1], mode != 0) << mode;
  }
}

TEST(BlendKernelTableTest, LookupByModeAndOpacity) {
  const BlendKernelTables& k = BlendKernels();
  EXPECT_EQ(OpaqueKernel(5, 256), k.opaque[11]);
  EXPECT_EQ(OpaqueKernel(5, 255), k.opaque[10]);
  EXPECT_EQ(OpaqueKernel(5, 0), k.opaque[10]);
  EXPECT_EQ(SourceAlphaKernel(18, 256), k.source_alpha[37]);
  EXPECT_EQ(MaskKernel(0, 256), k.mask[1]);
  EXPECT_EQ(MaskKernel(0, 100), k.mask[0]);
  EXPECT_EQ(MaskAndSourceAlphaKernel(3), k.mask_and_source_alpha[6]);
  // Opacities outside 0..256 stay within the mode's own pair.
  EXPECT_EQ(OpaqueKernel(0, -1), k.opaque[0]);
  EXPECT_EQ(OpaqueKernel(0, 600), k.opaque[1]);
  EXPECT_EQ(OpaqueKernel(18, 600), k.opaque[37]);
  // A mode byte past pin light finds no kernel rather than a neighbour's
  // entry or memory past the table.
  for (int mode = kBlendModeCount; mode < 256; ++mode) {
    const auto m = static_cast<uint8_t>(mode);
    EXPECT_EQ(OpaqueKernel(m, 256), nullptr);
    EXPECT_EQ(OpaqueKernel(m, 0), nullptr);
    EXPECT_EQ(SourceAlphaKernel(m, 100), nullptr);
    EXPECT_EQ(MaskKernel(m, 256), nullptr);
    EXPECT_EQ(MaskAndSourceAlphaKernel(m), nullptr);
  }
}

// ---- Every cell against the blend formulas ----------------------------------

enum class Weighting { kOpaque, kSourceAlpha, kMask, kMaskAndSourceAlpha };
const char* WeightingName(Weighting w) {
  constexpr const char* kNames[] = {"opaque", "source alpha", "mask", "mask and source alpha"};
  return kNames[static_cast<int>(w)];
}

int FloorDiv(int64_t a, int b) { return static_cast<int>(std::floor(static_cast<double>(a) / b)); }

struct Rows {
  uint8_t* d;
  const uint8_t* s;
  const uint8_t* m;
  const RuleWeightTable* weights;
  int progress, softness, op;
  ptrdiff_t n;
};

// The cells that hand the row to a pixel primitive, whose own result
// applies, by weighting and table index (mode·2 + 1 at full opacity).
struct ForwardedCell {
  Weighting weighting;
  int index;
  void (*run)(const PixelPrimitiveTable& p, const Rows& r);
};
using W = Weighting;
using P = PixelPrimitiveTable;
const ForwardedCell kForwardedCells[] = {
    {W::kOpaque, 1, [](const P& p, const Rows& r) { p.copy(r.d, r.s, r.n); }},
    {W::kOpaque, 0, [](const P& p, const Rows& r) { p.opacity_blend(r.d, r.s, r.op, r.n); }},
    {W::kOpaque, 3, [](const P& p, const Rows& r) { p.add(r.d, r.s, r.n); }},
    {W::kOpaque, 2, [](const P& p, const Rows& r) { p.add_opacity(r.d, r.s, r.op, r.n); }},
    {W::kOpaque, 5, [](const P& p, const Rows& r) { p.subtract(r.d, r.s, r.n); }},
    {W::kOpaque, 7, [](const P& p, const Rows& r) { p.multiply(r.d, r.s, r.n); }},
    {W::kOpaque, 11, [](const P& p, const Rows& r) { p.screen(r.d, r.s, r.n); }},
    {W::kOpaque, 10, [](const P& p, const Rows& r) { p.screen_opacity(r.d, r.s, r.op, r.n); }},
    {W::kOpaque, 13, [](const P& p, const Rows& r) { p.lighten(r.d, r.s, r.n); }},
    {W::kOpaque, 15, [](const P& p, const Rows& r) { p.darken(r.d, r.s, r.n); }},
    {W::kOpaque, 27, [](const P& p, const Rows& r) { p.linear_burn(r.d, r.s, r.n); }},
    {W::kOpaque, 35, [](const P& p, const Rows& r) { p.linear_light(r.d, r.s, r.n); }},
    {W::kSourceAlpha, 1, [](const P& p, const Rows& r) { p.alpha_blend(r.d, r.s, r.n); }},
    {W::kSourceAlpha, 0, [](const P& p, const Rows& r) { p.alpha_opacity_blend(r.d, r.s, r.op, r.n); }},
    {W::kSourceAlpha, 3, [](const P& p, const Rows& r) { p.add_alpha(r.d, r.s, r.n); }},
    {W::kSourceAlpha, 2, [](const P& p, const Rows& r) { p.add_alpha_opacity(r.d, r.s, r.op, r.n); }},
    {W::kMask, 1,
     [](const P& p, const Rows& r) { p.rule_mask_blend(r.d, r.s, r.m, *r.weights, r.progress, r.softness, r.n); }},
};

// Runs the cell's primitive of the reference set when the cell forwards.
bool RunForwardedCell(const PixelPrimitiveTable& p, Weighting weighting, int mode, const Rows& r) {
  const int index = mode * 2 + (r.op >= 256 ? 1 : 0);
  for (const ForwardedCell& cell : kForwardedCells) {
    if (cell.weighting == weighting && cell.index == index) {
      cell.run(p, r);
      return true;
    }
  }
  return false;
}

// The other cells, from the mode's full-opacity result L.
void RunGenericCell(Weighting weighting, int mode, const Rows& r) {
  const auto L = [mode](int s, int d) { return BlendModeResult(static_cast<BlendMode>(mode), s, d); };
  for (ptrdiff_t i = 0; i + 4 <= r.n; i += 4) {
    uint8_t* d = r.d + i;
    const uint8_t* s = r.s + i;
    const int a = s[3];
    const int w = r.weights != nullptr ? (*r.weights)[r.m[i]] : 0;
    for (int c = 0; c < 4; ++c) {
      const int step = L(s[c], d[c]) - d[c];
      int out = d[c];
      switch (weighting) {
        case Weighting::kOpaque:
          if (r.op >= 256)
            out = L(s[c], d[c]);
          else if (mode == 8)
            out = d[c] + static_cast<int>(std::trunc(step * r.op / 256.0));
          else
            out = d[c] + FloorDiv(step * r.op, 256);
          break;
        case Weighting::kSourceAlpha:
          if (c == 3) break;
          out = d[c] + FloorDiv(step * (r.op >= 256 ? a + 1 : FloorDiv(a * r.op + r.op, 256)), 256);
          break;
        case Weighting::kMask:
          if (c != 3 && w > 1) out = d[c] + FloorDiv(step * w, 256);
          break;
        case Weighting::kMaskAndSourceAlpha:
          if (c != 3 && w > 1) out = d[c] + FloorDiv(int64_t{step} * w * (mode == 0 ? a : a + 1), 65536);
          break;
      }
      d[c] = static_cast<uint8_t>(out);
    }
  }
}

// Runs the cell of one of the kernel tables.
void RunKernel(const BlendKernelTables& k, const BlendInputs& in, Weighting weighting, int mode, const Rows& r) {
  const int index = mode * 2 + (r.op >= 256 && weighting != Weighting::kMaskAndSourceAlpha ? 1 : 0);
  switch (weighting) {
    case Weighting::kOpaque:
      return k.opaque[index](in, r.d, r.s, r.op, r.n);
    case Weighting::kSourceAlpha:
      return k.source_alpha[index](in, r.d, r.s, r.op, r.n);
    case Weighting::kMask:
      return k.mask[index](in, r.d, r.s, r.m, r.progress, r.softness, r.n);
    case Weighting::kMaskAndSourceAlpha:
      return k.mask_and_source_alpha[index](in, r.d, r.s, r.m, r.progress, r.softness, r.n);
  }
}

// The kernel tables this processor can run: without AVX2, and with it where
// it exists.
struct KernelTables {
  const char* name;
  const BlendKernelTables* kernels;
};
std::vector<KernelTables> RunnableKernelTables() {
  std::vector<KernelTables> all = {{"SSE2", &BlendKernels(false)}};
  if (avx2::Available()) all.push_back({"AVX2", &BlendKernels(true)});
  return all;
}

TEST_F(BlendKernelsTest, EveryCellFollowsItsFormula) {
  std::mt19937 random(102);
  constexpr ptrdiff_t kBytes = 4 * 67;
  PixelRow start(kBytes + 8), src(kBytes), mask(kBytes);
  RuleWeightTable weights;
  std::uniform_int_distribution<int> weight(-4, 256);
  for (int& w : weights) w = weight(random);
  weights[0] = 256;
  weights[255] = 1;
  for (const KernelTables& tables : RunnableKernelTables()) {
    for (Weighting weighting :
         {Weighting::kOpaque, Weighting::kSourceAlpha, Weighting::kMask, Weighting::kMaskAndSourceAlpha}) {
      for (PrimitiveSet set : kSets) {
        const BlendInputs inputs = Inputs(set, weights);
        for (int mode = 0; mode < kBlendModeCount; ++mode) {
          for (int op : {0, 1, 128, 200, 255, 256}) {
            for (auto [progress, softness] : {std::pair{128, 256}, std::pair{100, 64}}) {
              for (int offset : {0, 4}) {
                for (PixelRow* row : {&start, &src, &mask}) FillRandom(row->at(0), kBytes, random);
                PixelRow expected = start, actual = start;
                Rows e{expected.at(offset), src.at(0), mask.at(0), &weights, progress, softness, op, kBytes};
                Rows a = e;
                a.d = actual.at(offset);
                if (!RunForwardedCell(ReferencePixelPrimitives(set), weighting, mode, e)) {
                  RunGenericCell(weighting, mode, e);
                }
                RunKernel(*tables.kernels, inputs, weighting, mode, a);
                ASSERT_TRUE(actual == expected)
                    << tables.name << " " << WeightingName(weighting) << " mode " << mode << " opacity " << op
                    << " softness " << softness << " offset " << offset
                    << (set == PrimitiveSet::kMmx ? " MMX" : " SSE");
              }
            }
          }
        }
      }
    }
  }
}

// Every rule weight from 1 to 256 with every source alpha through the
// mask-and-source-alpha kernels, where the product w·(a + 1) reaches every
// range of the 16-bit arithmetic (32768 and the full 65536 included).
TEST_F(BlendKernelsTest, MaskAndSourceAlphaOverEveryWeightAndAlpha) {
  std::mt19937 random(11);
  constexpr ptrdiff_t kBytes = 4 * 65536 + 12;  // and a 3-pixel tail
  PixelRow start(kBytes), src(kBytes), mask(kBytes);
  FillRandom(start.at(0), kBytes, random);
  FillRandom(src.at(0), kBytes, random);
  for (ptrdiff_t i = 0; i < kBytes; i += 4) {
    *mask.at(i) = static_cast<uint8_t>(i >> 10);
    *src.at(i + 3) = static_cast<uint8_t>(i >> 2);
  }
  RuleWeightTable weights;
  for (int m = 0; m < 256; ++m) weights[m] = m + 1;
  for (const KernelTables& tables : RunnableKernelTables()) {
    for (int mode = 0; mode < kBlendModeCount; ++mode) {
      PixelRow expected = start, actual = start;
      Rows e{expected.at(0), src.at(0), mask.at(0), &weights, 0, 0, 0, kBytes};
      Rows a = e;
      a.d = actual.at(0);
      RunGenericCell(Weighting::kMaskAndSourceAlpha, mode, e);
      RunKernel(*tables.kernels, Inputs(PrimitiveSet::kSse, weights), Weighting::kMaskAndSourceAlpha, mode, a);
      ASSERT_TRUE(actual == expected) << tables.name << " mode " << mode;
    }
  }
}

// Every source byte over every destination byte through the opaque
// kernels, where each mode's own arithmetic shows whole.
TEST_F(BlendKernelsTest, OpaqueCellsOverEveryBytePair) {
  constexpr ptrdiff_t kBytes = 65536 + 12;
  PixelRow start(kBytes), src(kBytes);
  for (ptrdiff_t i = 0; i < kBytes; ++i) {
    *src.at(i) = static_cast<uint8_t>(i >> 8);
    *start.at(i) = static_cast<uint8_t>(i);
  }
  RuleWeightTable no_weights{};
  for (PrimitiveSet set : kSets) {
    for (int mode = 0; mode < kBlendModeCount; ++mode) {
      for (int op : {256, 200}) {
        PixelRow expected = start, actual = start;
        Rows e{expected.at(0), src.at(0), nullptr, nullptr, 0, 0, op, kBytes};
        Rows a = e;
        a.d = actual.at(0);
        if (!RunForwardedCell(ReferencePixelPrimitives(set), Weighting::kOpaque, mode, e)) {
          RunGenericCell(Weighting::kOpaque, mode, e);
        }
        RunKernel(BlendKernels(), Inputs(set, no_weights), Weighting::kOpaque, mode, a);
        ASSERT_TRUE(actual == expected) << "mode " << mode << " opacity " << op;
      }
    }
  }
}

// ---- Worked values -------------------------------------------------------------

// One pixel through a kernel: destination d (all four bytes), source s with
// alpha a, mask byte m. Returns the destination's B and A.
std::pair<int, int> BlendPixel(const std::function<void(uint8_t*, const uint8_t*, const uint8_t*)>& kernel, int d,
                               int s, int a, int m = 0) {
  uint8_t dst[8] = {static_cast<uint8_t>(d), static_cast<uint8_t>(d), static_cast<uint8_t>(d), static_cast<uint8_t>(d)};
  const uint8_t src[8] = {static_cast<uint8_t>(s), static_cast<uint8_t>(s), static_cast<uint8_t>(s),
                          static_cast<uint8_t>(a)};
  const uint8_t mask[8] = {static_cast<uint8_t>(m), 0, 0, 0};
  kernel(dst, src, mask);
  return {dst[0], dst[3]};
}

TEST_F(BlendKernelsTest, WorkedValues) {
  RuleWeightTable weights;
  weights.fill(256);
  for (PrimitiveSet set : kSets) {
    const BlendInputs in = Inputs(set, weights);
    auto opaque = [&](int mode, int op) {
      return [&in, mode, op](uint8_t* d, const uint8_t* s, const uint8_t*) { OpaqueKernel(mode, op)(in, d, s, op, 4); };
    };
    // Normal at 255 is the even entry: white over black reaches only 254.
    EXPECT_EQ(BlendPixel(opaque(0, 255), 0, 255, 255).first, 254);
    EXPECT_EQ(BlendPixel(opaque(0, 256), 0, 255, 255).first, 255);
    EXPECT_EQ(BlendPixel(opaque(4, 256), 0, 1, 1), std::pair(255, 255));  // divide onto black
    EXPECT_EQ(BlendPixel(opaque(4, 256), 0, 0, 0), std::pair(0, 0));
    EXPECT_EQ(BlendPixel(opaque(10, 256), 255, 0, 0).first, 253);    // overlay
    EXPECT_EQ(BlendPixel(opaque(14, 256), 0, 255, 255).first, 253);  // hard light
    EXPECT_EQ(BlendPixel(opaque(16, 200), 90, 0, 0).first, 19);      // vivid light: 90 + ⌊−90·200/256⌋
    // Difference below full opacity truncates where the others floor:
    // 200 + trunc((10 − 200)·100/256) = 126, where a floor would give 125.
    EXPECT_EQ(BlendPixel(opaque(8, 100), 200, 190, 0).first, 200 - 74);
    // Normal through the mask with the source alpha: an opaque white pixel
    // under a full-weight mask moves black only to 254 (a, not a + 1).
    auto masked_alpha = [&](int mode) {
      return [&in, mode](uint8_t* d, const uint8_t* s, const uint8_t* m) {
        MaskAndSourceAlphaKernel(mode)(in, d, s, m, 256, 256, 4);
      };
    };
    EXPECT_EQ(BlendPixel(masked_alpha(0), 0, 255, 255).first, 254);
    EXPECT_EQ(BlendPixel(masked_alpha(1), 0, 255, 255), std::pair(255, 0));  // add: a + 1
  }
}

// Masks at the ends of their progress and softness, through the compositor's
// path: rule weights first, then the mask kernel of the layer's opacity.
TEST_F(BlendKernelsTest, RuleProgressAndSoftnessEnds) {
  std::mt19937 random(7);
  constexpr ptrdiff_t kBytes = 4 * 40;
  PixelRow start(kBytes), src(kBytes), mask(kBytes);
  for (PixelRow* row : {&start, &src, &mask}) FillRandom(row->at(0), kBytes, random);
  RuleWeightTable weights;
  struct Case {
    int opacity, progress, softness;
    std::function<int(int d, int s)> colour;  // expected B, G, R; alpha kept
  };
  const Case cases[] = {
      // Hard edge, no progress: nothing moves.
      {256, 0, 256, [](int d, int) { return d; }},
      {200, 0, 256, [](int d, int) { return d; }},
      // Hard edge, full progress: full weight times the opacity.
      {256, 256, 256, [](int, int s) { return s; }},
      {200, 256, 256, [](int d, int s) { return d + FloorDiv((s - d) * 200, 256); }},
      // Softness 0 at progress 128: weight ⌊129·o/256⌋ whatever the mask.
      {200, 128, 0, [](int d, int s) { return d + FloorDiv((s - d) * (129 * 200 >> 8), 256); }},
  };
  for (PrimitiveSet set : kSets) {
    for (const Case& c : cases) {
      BuildRuleWeights(weights, static_cast<int16_t>(c.opacity), static_cast<int16_t>(c.progress),
                       static_cast<int16_t>(c.softness));
      PixelRow dst = start;
      MaskKernel(0, c.opacity)(Inputs(set, weights), dst.at(0), src.at(0), mask.at(0), c.progress, c.softness, kBytes);
      for (ptrdiff_t i = 0; i < kBytes; ++i) {
        const int expected = i % 4 == 3 ? *start.at(i) : c.colour(*start.at(i), *src.at(i));
        ASSERT_EQ(*dst.at(i), expected) << c.opacity << " " << c.progress << " " << c.softness << " byte " << i;
      }
    }
  }
}

// ---- Rule weights ------------------------------------------------------------

TEST(RuleWeightsTest, HardEdges) {
  RuleWeightTable w;
  BuildRuleWeights(w, 256, 100, 256);
  EXPECT_EQ(w[155], 0);
  EXPECT_EQ(w[156], 256);
  BuildRuleWeights(w, 128, 100, 256);
  EXPECT_EQ(w[255], 128);
  BuildRuleWeights(w, 256, -5, 256);
  EXPECT_EQ(*std::max_element(w.begin(), w.end()), 0);
  BuildRuleWeights(w, 256, 1000, 256);
  EXPECT_EQ(*std::min_element(w.begin(), w.end()), 256);
}

TEST(RuleWeightsTest, RampsKeepTheirNegativeWeights) {
  RuleWeightTable w;
  // Softness 64, progress 0: 32·i − 8192 + 1, then times 100/256, floored.
  BuildRuleWeights(w, 100, 0, 64);
  EXPECT_EQ(w[0], -3200);  // ⌊−8191·100/256⌋
  EXPECT_EQ(w[255], -13);  // ⌊−31·100/256⌋
  // Odd softness floors the half-steps: ⌊7·i/2⌋ + 3·200 + 200 − 896 + 1.
  BuildRuleWeights(w, 256, 200, 7);
  EXPECT_EQ(w[1], -92);
  EXPECT_EQ(w[2], -88);
  EXPECT_EQ(w[200], 256);
  // Softness 0: a plain crossfade by the progress.
  BuildRuleWeights(w, 256, 300, 0);
  EXPECT_EQ(*std::min_element(w.begin(), w.end()), 256);
  BuildRuleWeights(w, 77, 128, 0);
  EXPECT_EQ(*std::min_element(w.begin(), w.end()), 129 * 77 >> 8);
  EXPECT_EQ(*std::max_element(w.begin(), w.end()), 129 * 77 >> 8);
}

TEST(RuleWeightsTest, NoWeightPassesFull) {
  std::mt19937 random(3);
  std::uniform_int_distribution<int> any(-32768, 32767);
  RuleWeightTable w;
  for (int i = 0; i < 2000; ++i) {
    BuildRuleWeights(w, static_cast<int16_t>(any(random)), static_cast<int16_t>(any(random)),
                     static_cast<int16_t>(any(random)));
    ASSERT_LE(*std::max_element(w.begin(), w.end()), 256);
  }
  // Bad data with an opacity past 256 still draws at full weight at most,
  // and a far negative weight times a large opacity stays negative.
  BuildRuleWeights(w, 1000, 256, 256);
  EXPECT_EQ(w[0], 256);
  BuildRuleWeights(w, 32767, -32768, 32767);
  EXPECT_LT(*std::max_element(w.begin(), w.end()), 0);
}

}  // namespace
}  // namespace qv
