#include "pixels/pixel_primitives.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "pixels/pixel_formulas.h"
#include "pixels/pixel_primitives_avx2.h"
#include "pixels/pixel_primitives_reference.h"
#include "pixels/pixel_primitives_sse.h"
#include "tests/pixels/pixel_rows.h"

namespace qv {
namespace {

using test::FillRandom;
using test::PixelRow;

constexpr PrimitiveSet kSets[] = {PrimitiveSet::kMmx, PrimitiveSet::kSse};
const char* SetName(PrimitiveSet set) { return set == PrimitiveSet::kMmx ? "MMX" : "SSE"; }

// The engine's routines of a set: SSE2 only, and with AVX2 where this
// processor has it.
struct Implementation {
  const char* name;
  const PixelPrimitiveTable* table;
};
std::vector<Implementation> Implementations(PrimitiveSet set) {
  std::vector<Implementation> all = {{"SSE2", &Sse2PixelPrimitives(set, false)}};
  if (avx2::Available()) all.push_back({"AVX2", &Sse2PixelPrimitives(set, true)});
  return all;
}

// ---- The engine's routines against the reference of their set -------------

// One call of a slot: the table, the destination, two sources, a mask, the
// byte count and one value of the slot's parameter grid.
struct SlotCall {
  const char* name;
  std::vector<int> grid;  // opacities or other parameters; {0} when none
  std::function<void(const PixelPrimitiveTable&, uint8_t* d, const uint8_t* s, const uint8_t* s2, const uint8_t* mask,
                     ptrdiff_t n, int param)>
      call;
};

const std::vector<int> kOpacities = {0, 1, 2, 64, 127, 128, 129, 200, 254, 255, 256};

// Progress and softness pairs of the rule-mask slot: hard edges, ramps,
// plain crossfades, odd softness, and out-of-range values.
const std::pair<int, int> kRules[] = {{0, 256},  {1, 256},  {128, 256}, {256, 256}, {128, 0},
                                      {300, 0},  {100, 64}, {200, 7},   {-50, 128}, {40, 255},
                                      {90, 300}, {256, 1},  {0, 0},     {512, 100}, {64, -6}};

RuleWeightTable RuleWeightsFor(int progress, int softness) {
  RuleWeightTable weights;
  BuildRuleWeights(weights, 256, static_cast<int16_t>(progress), static_cast<int16_t>(softness));
  return weights;
}

std::vector<int> Indexes(size_t count) {
  std::vector<int> v(count);
  for (size_t i = 0; i < count; ++i) v[i] = static_cast<int>(i);
  return v;
}

std::vector<SlotCall> SpanSlots() {
  using T = PixelPrimitiveTable;
  auto plain = [](const char* name, SpanRoutine T::*slot) {
    return SlotCall{
        name, {0}, [slot](const T& t, uint8_t* d, const uint8_t* s, const uint8_t*, const uint8_t*, ptrdiff_t n, int) {
          (t.*slot)(d, s, n);
        }};
  };
  auto amount = [](const char* name, AmountSpanRoutine T::*slot) {
    return SlotCall{name, kOpacities,
                    [slot](const T& t, uint8_t* d, const uint8_t* s, const uint8_t*, const uint8_t*, ptrdiff_t n,
                           int op) { (t.*slot)(d, s, op, n); }};
  };
  return {
      {"zero_fill", {0}, [](const T& t, uint8_t* d, auto, auto, auto, ptrdiff_t n, int) { t.zero_fill(d, n); }},
      {"byte_fill",
       {0, 0x5A, 255},
       [](const T& t, uint8_t* d, auto, auto, auto, ptrdiff_t n, int v) {
         t.byte_fill(d, n, static_cast<uint8_t>(v));
       }},
      {"word_fill",
       {0x11223344},
       [](const T& t, uint8_t* d, auto, auto, auto, ptrdiff_t n, int v) {
         t.word_fill(d, n, static_cast<uint32_t>(v));
       }},
      plain("copy", &T::copy),
      amount("opacity_blend", &T::opacity_blend),
      plain("alpha_blend", &T::alpha_blend),
      amount("alpha_opacity_blend", &T::alpha_opacity_blend),
      {"rule_mask_blend", Indexes(std::size(kRules)),
       [](const T& t, uint8_t* d, const uint8_t* s, auto, const uint8_t* m, ptrdiff_t n, int i) {
         const auto [progress, softness] = kRules[i];
         t.rule_mask_blend(d, s, m, RuleWeightsFor(progress, softness), progress, softness, n);
       }},
      {"crossfade", kOpacities,
       [](const T& t, uint8_t* d, const uint8_t* s, const uint8_t* s2, auto, ptrdiff_t n, int op) {
         t.crossfade(d, s, s2, op, n);
       }},
      plain("add", &T::add),
      amount("add_opacity", &T::add_opacity),
      plain("add_alpha", &T::add_alpha),
      amount("add_alpha_opacity", &T::add_alpha_opacity),
      plain("subtract", &T::subtract),
      plain("multiply", &T::multiply),
      plain("screen", &T::screen),
      amount("screen_opacity", &T::screen_opacity),
      plain("lighten", &T::lighten),
      plain("darken", &T::darken),
      plain("linear_burn", &T::linear_burn),
      plain("linear_light", &T::linear_light),
      {"box_average",
       {0},
       // n counts output bytes; each source row is n/4·2 + 2 pixels wide.
       [](const T& t, uint8_t* d, const uint8_t* s, auto, auto, ptrdiff_t n, int) {
         t.box_average(d, s, static_cast<int>(n / 4 * 2 + 2), n / 4);
       }},
      plain("over_alpha", &T::over_alpha),
      amount("over_alpha_opacity", &T::over_alpha_opacity),
      amount("over_scaled_alpha", &T::over_scaled_alpha),
      {"over_scaled_alpha_opacity",
       {0, 1, 128, 200, 256},
       [](const T& t, uint8_t* d, const uint8_t* s, auto, auto, ptrdiff_t n, int k) {
         for (int op : {1, 128, 255, 256}) t.over_scaled_alpha_opacity(d, s, k, op, n);
       }},
  };
}

// Odd lengths, lone groups, lone leftover pixels and bytes, long runs.
const ptrdiff_t kLengths[] = {-4, 0,  1,  2,  3,  4,  5,  7,  8,  9,  11, 12, 13, 15,  16,  17,  20,
                              23, 24, 28, 31, 32, 33, 36, 40, 44, 60, 63, 64, 68, 100, 129, 260, 1027};

TEST(PixelPrimitivesTest, EverySlotOfBothSetsGivesItsReferenceBytes) {
  std::mt19937 random(11);
  const std::vector<SlotCall> slots = SpanSlots();
  ASSERT_EQ(slots.size(), 26u);
  constexpr size_t kRowSize = 4400;
  PixelRow start(kRowSize), src(kRowSize), src2(kRowSize), mask(kRowSize);
  for (PixelRow* row : {&start, &src, &src2, &mask}) FillRandom(row->at(0), kRowSize, random);
  for (PrimitiveSet set : kSets) {
    for (const Implementation& implementation : Implementations(set)) {
      const PixelPrimitiveTable& engine = *implementation.table;
      const PixelPrimitiveTable& reference = ReferencePixelPrimitives(set);
      for (const SlotCall& slot : slots) {
        for (int param : slot.grid) {
          for (int offset = 0; offset < 8; ++offset) {
            for (ptrdiff_t n : kLengths) {
              // A fresh stretch of the random rows for every call.
              const int src_offset = static_cast<int>(random() % 16) * 8 + (offset * 5 + 3) % 8;
              PixelRow expected = start;
              std::memcpy(expected.at(0), src2.at(src_offset + 64), 1100);
              PixelRow actual = expected;
              slot.call(reference, expected.at(offset), src.at(src_offset), src2.at(offset), mask.at(src_offset), n,
                        param);
              slot.call(engine, actual.at(offset), src.at(src_offset), src2.at(offset), mask.at(src_offset), n, param);
              ASSERT_TRUE(actual == expected) << SetName(set) << " " << implementation.name << " " << slot.name
                                              << " parameter " << param << " offset " << offset << " length " << n;
            }
          }
        }
      }
    }
  }
}

// Every source byte over every destination byte, for the routines that
// work byte by byte, at every alignment of the destination.
TEST(PixelPrimitivesTest, BytewiseSlotsMatchTheReferenceOverEveryBytePair) {
  const std::vector<SlotCall> slots = SpanSlots();
  const char* bytewise[] = {"opacity_blend", "crossfade",      "add",     "add_opacity", "subtract",    "multiply",
                            "screen",        "screen_opacity", "lighten", "darken",      "linear_burn", "linear_light"};
  constexpr ptrdiff_t kPairs = 65536;
  PixelRow src(kPairs + 16), src2(kPairs + 16), start(kPairs + 16);
  for (ptrdiff_t i = 0; i < kPairs + 16; ++i) {
    *src.at(i) = static_cast<uint8_t>(i >> 8);
    *start.at(i) = static_cast<uint8_t>(i);
    *src2.at(i) = static_cast<uint8_t>(i * 7 >> 8);
  }
  for (PrimitiveSet set : kSets) {
    for (const SlotCall& slot : slots) {
      if (std::find_if(std::begin(bytewise), std::end(bytewise),
                       [&](const char* name) { return std::string(name) == slot.name; }) == std::end(bytewise)) {
        continue;
      }
      for (int param : slot.grid) {
        for (int offset : {0, 3, 4}) {
          PixelRow expected = start, actual = start;
          slot.call(ReferencePixelPrimitives(set), expected.at(offset), src.at(0), src2.at(0), nullptr, kPairs + 3,
                    param);
          slot.call(PixelPrimitives(set), actual.at(offset), src.at(0), src2.at(0), nullptr, kPairs + 3, param);
          ASSERT_TRUE(actual == expected) << SetName(set) << " " << slot.name << " " << param << " " << offset;
        }
      }
    }
  }
}

// Every source alpha over every destination byte, with a spread of source
// colours, for the routines weighted by the source alpha.
TEST(PixelPrimitivesTest, AlphaSlotsMatchTheReferenceOverEveryAlphaAndDestination) {
  const std::vector<SlotCall> slots = SpanSlots();
  constexpr int kSourceColours[] = {0, 1, 2, 64, 127, 128, 129, 200, 253, 254, 255, 90};
  constexpr ptrdiff_t kPixels = 256 * 256 * 4;
  constexpr ptrdiff_t kBytes = kPixels * 4;
  PixelRow src(kBytes + 8), start(kBytes + 8);
  for (ptrdiff_t p = 0; p < kPixels; ++p) {
    const int alpha = static_cast<int>(p >> 10), d = static_cast<int>(p >> 2) & 255, colours = static_cast<int>(p & 3);
    for (int c = 0; c < 3; ++c) {
      *src.at(p * 4 + c) = static_cast<uint8_t>(kSourceColours[colours * 3 + c]);
      *start.at(p * 4 + c) = static_cast<uint8_t>(d);
    }
    *src.at(p * 4 + 3) = static_cast<uint8_t>(alpha);
    *start.at(p * 4 + 3) = static_cast<uint8_t>(d * 37);
  }
  for (PrimitiveSet set : kSets) {
    for (const SlotCall& slot : slots) {
      const std::string name = slot.name;
      if (name != "alpha_blend" && name != "alpha_opacity_blend" && name != "add_alpha" &&
          name != "add_alpha_opacity") {
        continue;
      }
      for (int param : slot.grid) {
        for (int offset : {0, 4}) {
          PixelRow expected = start;
          slot.call(ReferencePixelPrimitives(set), expected.at(offset), src.at(0), nullptr, nullptr, kBytes, param);
          for (const Implementation& implementation : Implementations(set)) {
            PixelRow actual = start;
            slot.call(*implementation.table, actual.at(offset), src.at(0), nullptr, nullptr, kBytes, param);
            ASSERT_TRUE(actual == expected)
                << SetName(set) << " " << implementation.name << " " << name << " " << param << " " << offset;
          }
        }
      }
    }
  }
}

// ---- The arithmetic itself, from worked values ------------------------------

// Runs one slot of a set on a destination at `offset` from a 16-byte
// boundary, all destination bytes `d` and all source bytes `s` (with source
// alpha `a` for the pixel slots), and returns the destination bytes.
std::vector<uint8_t> RunOn(
    const std::function<void(const PixelPrimitiveTable&, uint8_t*, const uint8_t*, ptrdiff_t)>& call, PrimitiveSet set,
    int offset, ptrdiff_t n, int d, int s, int a = -1, int dst_alpha = -1) {
  PixelRow dst(n + 16), src(n + 16);
  for (ptrdiff_t i = 0; i < n; ++i) {
    *dst.at(offset + i) = static_cast<uint8_t>(i % 4 == 3 && dst_alpha >= 0 ? dst_alpha : d);
    *src.at(i) = static_cast<uint8_t>(i % 4 == 3 && a >= 0 ? a : s);
  }
  call(PixelPrimitives(set), dst.at(offset), src.at(0), n);
  return std::vector<uint8_t>(dst.at(offset), dst.at(offset) + n);
}

TEST(PixelPrimitivesTest, FillsAndCopy) {
  for (PrimitiveSet set : kSets) {
    const PixelPrimitiveTable& t = PixelPrimitives(set);
    uint8_t bytes[16];
    std::memset(bytes, 0xEE, sizeof bytes);
    t.word_fill(bytes, 10, 0x04030201);
    const uint8_t words[] = {1, 2, 3, 4, 1, 2, 3, 4, 0xEE, 0xEE, 0xEE};
    EXPECT_EQ(0, std::memcmp(bytes, words, sizeof words)) << SetName(set);

    t.byte_fill(bytes, 3, 7);
    t.byte_fill(bytes + 3, -1, 9);
    t.zero_fill(bytes + 3, 2);
    t.zero_fill(bytes + 5, -8);
    const uint8_t filled[] = {7, 7, 7, 0, 0, 2, 3, 4, 0xEE};
    EXPECT_EQ(0, std::memcmp(bytes, filled, sizeof filled)) << SetName(set);

    const uint8_t source[5] = {9, 8, 7, 6, 5};
    t.copy(bytes, source, 5);
    t.copy(bytes + 5, source, 0);
    EXPECT_EQ(0, std::memcmp(bytes, source, 5));
    EXPECT_EQ(bytes[5], 2);
  }
}

TEST(PixelPrimitivesTest, AllocZeroedGivesAlignedClearedBlocks) {
  const PixelPrimitiveTable& t = PixelPrimitives(PrimitiveSet::kSse);
  for (size_t size : {size_t{1}, size_t{40}, size_t{1280 * 4 * 3 + 4}}) {
    auto* block = static_cast<uint8_t*>(AllocZeroed(t, size));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u);
    EXPECT_TRUE(std::all_of(block, block + size, [](uint8_t b) { return b == 0; }));
    std::free(block);
  }
}

// The worked values of the opacity blend and the crossfade at weight 128,
// where the sets round the grouped bytes differently.
TEST(PixelPrimitivesTest, HalfWeightRoundsByGroupAndSet) {
  auto blend = [](const PixelPrimitiveTable& t, uint8_t* d, const uint8_t* s, ptrdiff_t n) {
    t.opacity_blend(d, s, 128, n);
  };
  // n = 9 at an 8-byte boundary: bytes 0..7 are one group, byte 8 is single.
  auto mmx = RunOn(blend, PrimitiveSet::kMmx, 0, 9, 3, 5);
  auto sse = RunOn(blend, PrimitiveSet::kSse, 0, 9, 3, 5);
  EXPECT_EQ(mmx[0], 3);
  EXPECT_EQ(mmx[7], 3);
  EXPECT_EQ(mmx[8], 4);
  EXPECT_EQ(sse[0], 4);
  EXPECT_EQ(sse[8], 4);
  // One byte past a boundary the SSE set takes 7 single bytes first (which
  // need no rounding rule to give 4); the MMX set groups from the start.
  mmx = RunOn(blend, PrimitiveSet::kMmx, 1, 9, 3, 5);
  EXPECT_EQ(mmx[0], 3);
  EXPECT_EQ(mmx[8], 4);
  // Destination 4 and source 7 tell single bytes (5) from SSE groups (6).
  sse = RunOn(blend, PrimitiveSet::kSse, 1, 16, 4, 7);
  const std::vector<uint8_t> expected_sse = {5, 5, 5, 5, 5, 5, 5, 6, 6, 6, 6, 6, 6, 6, 6, 5};
  EXPECT_EQ(sse, expected_sse);

  auto fade = [](const PixelPrimitiveTable& t, uint8_t* d, const uint8_t* s, ptrdiff_t n) {
    std::vector<uint8_t> first(static_cast<size_t>(n), 3);
    t.crossfade(d, first.data(), s, 128, n);
  };
  EXPECT_EQ(RunOn(fade, PrimitiveSet::kMmx, 0, 9, 0, 5), (std::vector<uint8_t>{3, 3, 3, 3, 3, 3, 3, 3, 4}));
  EXPECT_EQ(RunOn(fade, PrimitiveSet::kSse, 0, 9, 0, 5), (std::vector<uint8_t>{4, 4, 4, 4, 4, 4, 4, 4, 4}));
}

TEST(PixelPrimitivesTest, OpacityBlendEnds) {
  auto at = [](int op) {
    return
        [op](const PixelPrimitiveTable& t, uint8_t* d, const uint8_t* s, ptrdiff_t n) { t.opacity_blend(d, s, op, n); };
  };
  for (PrimitiveSet set : kSets) {
    EXPECT_EQ(RunOn(at(256), set, 4, 12, 10, 250), std::vector<uint8_t>(12, 250));
    EXPECT_EQ(RunOn(at(0), set, 4, 12, 10, 250), std::vector<uint8_t>(12, 10));
    EXPECT_EQ(RunOn(at(255), set, 0, 8, 0, 255), std::vector<uint8_t>(8, 254));
  }
}

// One pixel value per case: where it sits (grouped or single), in which set,
// and the B and A bytes it ends with.
struct PixelCase {
  const char* what;
  PrimitiveSet set;
  int offset;   // destination offset from a 16-byte boundary
  ptrdiff_t n;  // bytes
  int pixel;    // which pixel to look at
  int d, s, a, dst_alpha;
  int colour, alpha;
};

void CheckPixelCases(const std::function<void(const PixelPrimitiveTable&, uint8_t*, const uint8_t*, ptrdiff_t)>& call,
                     std::initializer_list<PixelCase> cases) {
  for (const PixelCase& c : cases) {
    const std::vector<uint8_t> out = RunOn(call, c.set, c.offset, c.n, c.d, c.s, c.a, c.dst_alpha);
    EXPECT_EQ(out[c.pixel * 4], c.colour) << c.what;
    EXPECT_EQ(out[c.pixel * 4 + 2], c.colour) << c.what;
    EXPECT_EQ(out[c.pixel * 4 + 3], c.alpha) << c.what;
  }
}

constexpr PrimitiveSet kMmx = PrimitiveSet::kMmx;
constexpr PrimitiveSet kSse = PrimitiveSet::kSse;

TEST(PixelPrimitivesTest, SourceAlphaBlendByGroupAndSet) {
  // Source 0 with alpha 0 over 255: the floored blend gives 254, the SSE
  // groups' split halves 255. Single pixels keep the destination alpha.
  CheckPixelCases([](auto& t, uint8_t* d, const uint8_t* s, ptrdiff_t n) { t.alpha_blend(d, s, n); },
                  {
                      {"MMX group", kMmx, 0, 12, 0, 255, 0, 0, 255, 254, 254},
                      {"MMX leftover", kMmx, 0, 12, 2, 255, 0, 0, 255, 254, 255},
                      {"SSE group", kSse, 0, 12, 1, 255, 0, 0, 255, 255, 255},
                      {"SSE leftover", kSse, 0, 12, 2, 255, 0, 0, 255, 254, 255},
                      {"SSE head", kSse, 4, 12, 0, 255, 0, 0, 255, 254, 255},
                      {"SSE group after head", kSse, 4, 12, 1, 255, 0, 0, 255, 255, 255},
                      {"off a pixel boundary all single", kSse, 2, 12, 1, 255, 0, 0, 255, 254, 255},
                      {"half alpha", kSse, 0, 8, 0, 0, 255, 127, 0, 127, 63},
                  });
}

TEST(PixelPrimitivesTest, SourceAlphaTimesOpacityByGroupAndSet) {
  // Alpha 255 at opacity 128: k = 127, w = 128. Source 0 over 255 gives 127
  // by the floored blend and 128 by the split halves.
  CheckPixelCases([](auto& t, uint8_t* d, const uint8_t* s, ptrdiff_t n) { t.alpha_opacity_blend(d, s, 128, n); },
                  {
                      {"MMX group", kMmx, 0, 12, 0, 255, 0, 255, 0, 127, 127},
                      {"MMX leftover", kMmx, 0, 12, 2, 255, 0, 255, 0, 128, 0},
                      {"SSE group", kSse, 0, 12, 0, 255, 0, 255, 0, 128, 127},
                      {"SSE leftover", kSse, 0, 12, 2, 255, 0, 255, 0, 127, 0},
                      {"SSE head", kSse, 4, 12, 0, 255, 0, 255, 0, 127, 0},
                  });
}

TEST(PixelPrimitivesTest, AddWeightedByAlphaAndSet) {
  // At alpha 255 the SSE weight stops at 255.
  CheckPixelCases([](auto& t, uint8_t* d, const uint8_t* s, ptrdiff_t n) { t.add_alpha(d, s, n); },
                  {
                      {"MMX opaque", kMmx, 0, 8, 0, 0, 255, 255, 9, 255, 9},
                      {"SSE opaque", kSse, 0, 8, 0, 0, 255, 255, 9, 254, 9},
                      {"clamped sum", kMmx, 0, 8, 1, 200, 100, 127, 9, 227, 9},
                  });
  CheckPixelCases([](auto& t, uint8_t* d, const uint8_t* s, ptrdiff_t n) { t.add_alpha_opacity(d, s, 128, n); },
                  {
                      {"MMX opaque", kMmx, 0, 8, 0, 0, 255, 255, 9, 127, 9},
                      {"SSE opaque", kSse, 0, 8, 0, 0, 255, 255, 9, 126, 9},
                  });
}

TEST(PixelPrimitivesTest, ByteFormulasGroupedAndLeftover) {
  struct ByteCase {
    const char* what;
    std::function<void(const PixelPrimitiveTable&, uint8_t*, const uint8_t*, ptrdiff_t)> call;
    int d, s;
    int grouped, leftover;  // byte 0 and byte 8 of a 9-byte span
  };
  using T = PixelPrimitiveTable;
  const ByteCase cases[] = {
      {"subtract keeps source minus destination", [](const T& t, auto d, auto s, auto n) { t.subtract(d, s, n); }, 200,
       100, 0, 0},
      {"subtract", [](const T& t, auto d, auto s, auto n) { t.subtract(d, s, n); }, 100, 200, 100, 100},
      {"add opacity", [](const T& t, auto d, auto s, auto n) { t.add_opacity(d, s, 128, n); }, 200, 100, 250, 227},
      {"add", [](const T& t, auto d, auto s, auto n) { t.add(d, s, n); }, 200, 100, 255, 255},
      {"multiply", [](const T& t, auto d, auto s, auto n) { t.multiply(d, s, n); }, 200, 200, 157, 156},
      {"screen", [](const T& t, auto d, auto s, auto n) { t.screen(d, s, n); }, 200, 200, 243, 244},
      {"screen opacity", [](const T& t, auto d, auto s, auto n) { t.screen_opacity(d, s, 128, n); }, 200, 200, 222,
       222},
      {"lighten", [](const T& t, auto d, auto s, auto n) { t.lighten(d, s, n); }, 20, 200, 200, 200},
      {"darken", [](const T& t, auto d, auto s, auto n) { t.darken(d, s, n); }, 20, 200, 20, 20},
      {"linear burn", [](const T& t, auto d, auto s, auto n) { t.linear_burn(d, s, n); }, 200, 100, 45, 45},
      {"linear burn floor", [](const T& t, auto d, auto s, auto n) { t.linear_burn(d, s, n); }, 100, 100, 0, 0},
      {"linear light", [](const T& t, auto d, auto s, auto n) { t.linear_light(d, s, n); }, 100, 150, 144, 144},
      {"linear light floor", [](const T& t, auto d, auto s, auto n) { t.linear_light(d, s, n); }, 10, 100, 0, 0},
      {"linear light ceiling", [](const T& t, auto d, auto s, auto n) { t.linear_light(d, s, n); }, 200, 200, 255, 255},
  };
  for (PrimitiveSet set : kSets) {
    for (const ByteCase& c : cases) {
      const std::vector<uint8_t> out = RunOn(c.call, set, 0, 9, c.d, c.s);
      EXPECT_EQ(out[0], c.grouped) << SetName(set) << " " << c.what;
      EXPECT_EQ(out[8], c.leftover) << SetName(set) << " " << c.what;
    }
  }
  // Multiply takes the pixel formula for every whole pixel, grouped or not.
  const std::vector<uint8_t> multiplied =
      RunOn([](const T& t, auto d, auto s, auto n) { t.multiply(d, s, n); }, kSse, 0, 14, 200, 200);
  EXPECT_EQ(multiplied[11], 157);
  EXPECT_EQ(multiplied[12], 156);
}

TEST(PixelPrimitivesTest, RuleMaskBlendBySet) {
  // A mask byte of 10 with weight 200: the table path rounds toward the
  // source (100 − ⌊100·200/256⌋ = 22) and keeps the alpha.
  RuleWeightTable weights{};
  weights[10] = 200;
  weights[11] = 1;
  for (PrimitiveSet set : kSets) {
    PixelRow dst(16), src(16), mask(16);
    std::memset(dst.at(0), 100, 16);
    std::memset(src.at(0), 0, 16);
    std::memset(mask.at(0), 10, 16);
    mask.at(4)[0] = 11;  // weight 1: the second pixel stays
    PixelPrimitives(set).rule_mask_blend(dst.at(0), src.at(0), mask.at(0), weights, 0, 256, 12);
    EXPECT_EQ(dst.at(0)[0], 22) << SetName(set);
    EXPECT_EQ(dst.at(0)[3], 100) << SetName(set);
    EXPECT_EQ(dst.at(4)[0], 100) << SetName(set);
    EXPECT_EQ(dst.at(8)[2], 22) << SetName(set);
  }
  // Below softness 256 the SSE groups weigh every byte by its own mask byte
  // through the ramp, alpha included; softness 0 at progress 128 is weight
  // 129 everywhere: 100 − ⌊100·129/256⌋ = 50. The leftover pixel takes the
  // table's weight per byte, alpha included.
  weights.fill(129);
  PixelRow dst(16), src(16), mask(16);
  std::memset(dst.at(0), 100, 16);
  std::memset(src.at(0), 0, 16);
  for (int i = 0; i < 16; ++i) *mask.at(i) = static_cast<uint8_t>(i * 16);
  PixelPrimitives(kSse).rule_mask_blend(dst.at(0), src.at(0), mask.at(0), weights, 128, 0, 12);
  EXPECT_EQ(std::vector<uint8_t>(dst.at(0), dst.at(0) + 12), std::vector<uint8_t>(12, 50));
  // The MMX set keeps the table and the alpha.
  std::memset(dst.at(0), 100, 16);
  PixelPrimitives(kMmx).rule_mask_blend(dst.at(0), src.at(0), mask.at(0), weights, 128, 0, 12);
  EXPECT_EQ(dst.at(0)[0], 50);
  EXPECT_EQ(dst.at(0)[3], 100);
}

TEST(PixelPrimitivesTest, RampWeightsMatchTheRuleTableForGreyMasksAndEvenSoftness) {
  for (int softness : {0, 2, 64, 128, 200, 254}) {
    for (int progress : {-20, 0, 1, 64, 128, 255, 256, 300}) {
      const RuleWeightTable weights = RuleWeightsFor(progress, softness);
      for (int m = 0; m < 256; ++m) {
        // Both leave the pixel at a weight of 1 or less.
        EXPECT_EQ(pixel::RuleRampWeight(m, progress, softness), std::max(weights[m], 1))
            << softness << " " << progress << " " << m;
      }
    }
  }
}

TEST(PixelPrimitivesTest, BoxAverageRoundsBySet) {
  // Top row 0, 1; bottom row 1, 1 in every byte.
  PixelRow src(32), dst(8);
  for (int i = 0; i < 8; ++i) *src.at(i) = i < 4 ? 0 : 1;
  for (int i = 8; i < 16; ++i) *src.at(i) = 1;
  PixelPrimitives(kMmx).box_average(dst.at(0), src.at(0), 2, 1);
  EXPECT_EQ(dst.at(0)[0], 0);  // ⌊3/4⌋
  PixelPrimitives(kSse).box_average(dst.at(0), src.at(0), 2, 1);
  EXPECT_EQ(dst.at(0)[0], 1);  // averages rounded up
}

TEST(PixelPrimitivesTest, OverADestinationWithAlpha) {
  using T = PixelPrimitiveTable;
  for (PrimitiveSet set : kSets) {
    // Both alphas 0: colour kept, alpha 0.
    CheckPixelCases([](const T& t, auto d, auto s, auto n) { t.over_alpha(d, s, n); },
                    {{"clear over clear", set, 0, 8, 0, 77, 200, 0, 0, 77, 0},
                     {"opaque source", set, 0, 8, 0, 77, 200, 255, 30, 200, 255},
                     // A' = 128 + 128 − 64 = 192, c = ⌊256·128/192⌋ = 170.
                     {"half over half", set, 0, 8, 0, 0, 255, 128, 128, 169, 192}});
    // Colour 128 alpha 0 under opaque black at 128: colour 0, alpha 127.
    CheckPixelCases([](const T& t, auto d, auto s, auto n) { t.over_alpha_opacity(d, s, 128, n); },
                    {{"opaque black at half", set, 0, 8, 0, 128, 0, 255, 0, 0, 127},
                     {"clear over clear", set, 0, 8, 0, 77, 200, 0, 0, 77, 0}});
    // Destination alpha 255 scaled to 127, then an opaque source covers it.
    CheckPixelCases([](const T& t, auto d, auto s, auto n) { t.over_scaled_alpha(d, s, 128, n); },
                    {{"scaled then covered", set, 0, 8, 0, 10, 200, 255, 255, 200, 255},
                     {"scaled, clear source", set, 0, 8, 0, 10, 200, 0, 255, 10, 127}});
    CheckPixelCases([](const T& t, auto d, auto s, auto n) { t.over_scaled_alpha_opacity(d, s, 256, 128, n); },
                    {// A' = 127; q = ⌊−10·128/256⌋·255 / 128 truncated = −9.
                     {"truncated step", set, 0, 8, 0, 10, 0, 255, 0, 1, 127}});
    // At opacity 1, A' = 0 and q = ⌊−1/256⌋·255 = −255: the byte stays at 0
    // rather than wrapping to 2.
    CheckPixelCases([](const T& t, auto d, auto s, auto n) { t.over_scaled_alpha_opacity(d, s, 256, 1, n); },
                    {{"kept in range", set, 0, 8, 0, 1, 0, 255, 0, 0, 0}});
  }
}

}  // namespace
}  // namespace qv
