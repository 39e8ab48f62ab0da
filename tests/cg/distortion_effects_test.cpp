// The distortion effects (mirror, flip, waves, scatter, mosaic, swirl): the
// values their constants must give, their edge cases, and the invariants
// of scatter.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <random>
#include <set>
#include <vector>

#include "cg/effects/wave_shift.h"
#include "cg/pixel_effects.h"
#include "tests/cg/effect_reference.h"

namespace qv {
namespace {

using test::Picture;
using test::Rect;

// Pixel (x, y) holds B = x, G = y, R = x + y, A = 100 + x + y: every pixel
// tells where it came from.
Picture Labelled(int32_t width, int32_t height) {
  Picture picture{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 4)};
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      uint8_t* p = picture.At(x, y);
      p[0] = static_cast<uint8_t>(x), p[1] = static_cast<uint8_t>(y), p[2] = static_cast<uint8_t>(x + y);
      p[3] = static_cast<uint8_t>(100 + x + y);
    }
  }
  return picture;
}

struct Place {
  int32_t x, y;
  bool operator==(const Place&) const = default;
};
Place Origin(const uint8_t* pixel) { return {pixel[0], pixel[1]}; }

// The rectangle-sized output of `code`; the output is exactly that size so
// that a write past it is caught.
Picture Apply(int32_t code, Picture& source, Rect rect, uint32_t p1, uint32_t p2 = 0, int32_t mode = 0,
              int (*random)() = nullptr, SwirlDistanceCache* cache = nullptr) {
  Picture out{rect.right - rect.left + 1, rect.bottom - rect.top + 1, {}};
  out.bytes.assign(static_cast<size_t>(out.width) * out.height * 4, 0xCD);
  EffectArgs args;
  args.output = out.bytes.data();
  args.source = source.bytes.data();
  args.left = rect.left, args.top = rect.top, args.right = rect.right, args.bottom = rect.bottom;
  args.width = source.width, args.height = source.height;
  args.rect_width = out.width, args.rect_height = out.height;
  args.p1 = p1, args.p2 = p2, args.mode = mode;
  args.random = random;
  args.swirl_cache = cache;
  FindEffectKernel(code)(args);
  return out;
}

Rect Whole(const Picture& picture) { return {0, 0, picture.width - 1, picture.height - 1}; }

// The rectangle of the source, as a picture of its own.
Picture Cut(const Picture& source, Rect rect) {
  Picture out{rect.right - rect.left + 1, rect.bottom - rect.top + 1, {}};
  for (int32_t y = rect.top; y <= rect.bottom; ++y)
    out.bytes.insert(out.bytes.end(), source.At(rect.left, y), source.At(rect.right + 1, y));
  return out;
}

// --- mirror and flip ------------------------------------------------------------

TEST(MirrorFlipTest, MirrorTakesTheColumnsMirroredAboutTheWholeCg) {
  Picture source = Labelled(100, 3);
  const Picture out = Apply(kEffectMirror, source, {10, 1, 19, 2}, 1);
  for (int32_t y = 0; y < out.height; ++y)
    for (int32_t x = 0; x < out.width; ++x) EXPECT_EQ(Origin(out.At(x, y)), (Place{89 - x, 1 + y}));
  // Alpha travels with its pixel.
  EXPECT_EQ(out.At(0, 0)[3], source.At(89, 1)[3]);
}

TEST(MirrorFlipTest, FlipTurnsTheCgUpsideDownWithEveryByte) {
  Picture source = Labelled(5, 4);
  const Picture out = Apply(kEffectFlip, source, Whole(source), 0);
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 5; ++x) EXPECT_EQ(0, std::memcmp(out.At(x, y), source.At(x, 3 - y), 4));
}

TEST(MirrorFlipTest, FlipOfAShortRectangleShowsRowsMirroredAboutTheWholeCg) {
  Picture source = Labelled(6, 10);
  const Picture out = Apply(kEffectFlip, source, {2, 1, 4, 3}, 0);
  for (int32_t y = 0; y < out.height; ++y)
    for (int32_t x = 0; x < out.width; ++x) EXPECT_EQ(Origin(out.At(x, y)), (Place{2 + x, 8 - y}));
}

// --- waves --------------------------------------------------------------------------

// The degree constant is the float 0.017453292 and the products are taken
// in extended precision: in double these shifts come out one larger (the
// values were checked with 50-digit arithmetic).
TEST(WaveTest, ShiftsAreTheExtendedPrecisionValues) {
  struct Case {
    bool rows;
    int32_t amplitude;
    int64_t degrees;
    int64_t shift;
  };
  const Case kCases[] = {
      {true, 2118352514, 18, 654606921},      // 654606921.99999992...
      {true, 2056230697, 114, 1878460225},    // 1878460225.99999988...
      {true, 2118352514, -18, -654606921},    // toward zero
      {false, 2059073002, 341, 1946891740},   // 1946891740.99999986...
      {false, 987055286, 169, -968920295},    // -968920295.99999994...
      {true, 1000000, 30, 499999},            // the float constant is a little under pi/180
      {true, 0, 90, 0},
      {false, -2147483647 - 1, 0, -2147483648LL},
  };
  for (const Case& c : kCases) {
    const int64_t shift = c.rows ? effects::WaveRowShift(c.amplitude, c.degrees)
                                 : effects::WaveColumnShift(c.amplitude, c.degrees);
    EXPECT_EQ(shift, c.shift) << c.amplitude << " " << c.degrees;
  }
}

TEST(WaveTest, ZeroAmplitudeIsAPlainCopyInEveryMode) {
  Picture source = Labelled(9, 7);
  for (int32_t mode = 1; mode <= 3; ++mode) {
    for (const Rect rect : {Whole(source), Rect{3, 2, 7, 5}}) {
      EXPECT_EQ(Apply(kEffectWaveRows + mode - 1, source, rect, 0, 77, mode).bytes, Cut(source, rect).bytes)
          << mode;
    }
  }
}

// A row whose shift points left of column 0 repeats column 0; one pointing
// beyond the last column takes the column before the last. Columns shifted
// past the top or bottom take the edge row.
TEST(WaveTest, ShiftsBeyondTheEdgesAreHeld) {
  Picture source = Labelled(6, 4);
  struct Case {
    int32_t mode;
    uint32_t amplitude, phase;
    Place every;  // where every output pixel of row 0 and column 0 comes from (-1: its own)
  };
  // sin(270 k) and cos(0) are -1 and 1 to well within the amplitude.
  const Case kCases[] = {
      {1, 1000, 270, {0, -1}},   // far left: column 0
      {1, 1000, 90, {4, -1}},    // far right: the column before the last
      {2, 1000, 0, {-1, 3}},     // far down: the last row
      {2, static_cast<uint32_t>(-1000), 0, {-1, 0}},  // far up: row 0
  };
  for (const Case& c : kCases) {
    const Picture out = Apply(kEffectWaveRows + c.mode - 1, source, Whole(source), c.amplitude, c.phase, c.mode);
    for (int32_t y = 0; y < out.height; ++y) {
      for (int32_t x = 0; x < out.width; ++x) {
        if (c.mode == 1 && y != 0) continue;  // only row 0 is checked for the row waves
        if (c.mode == 2 && x != 0) continue;
        const Place want{c.every.x < 0 ? x : c.every.x, c.every.y < 0 ? y : c.every.y};
        EXPECT_EQ(Origin(out.At(x, y)), want) << c.mode << " " << c.amplitude << " at " << x << "," << y;
      }
    }
  }
}

// A rectangle reads its own columns and rows, whatever the shift; one
// column wide it can only show its own column.
TEST(WaveTest, RectanglesReadOnlyTheirOwnPixels) {
  Picture source = Labelled(12, 9);
  const Rect kRects[] = {{0, 0, 0, 8}, {5, 2, 5, 6}, {11, 0, 11, 0}, {3, 4, 9, 4}, {4, 3, 8, 7}};
  for (const Rect rect : kRects) {
    for (int32_t mode = 1; mode <= 3; ++mode) {
      for (const uint32_t amplitude : {1u, 5u, 1000u, 0x7FFFFFFFu, 0x80000000u}) {
        for (const uint32_t phase : {0u, 45u, 90u, 270u, 0x7FFFFFFFu}) {
          const Picture out = Apply(kEffectWaveRows + mode - 1, source, rect, amplitude, phase, mode);
          for (size_t i = 0; i < out.bytes.size(); i += 4) {
            const Place from = Origin(&out.bytes[i]);
            EXPECT_TRUE(from.x >= rect.left && from.x <= rect.right && from.y >= rect.top && from.y <= rect.bottom)
                << "mode " << mode << " amplitude " << amplitude << " phase " << phase;
          }
          if (rect.left == rect.right && mode == 1) {
            EXPECT_EQ(out.bytes, Cut(source, rect).bytes);
          }
        }
      }
    }
  }
}

// Every pixel from its rule: output (x, y) takes (x + dx(y), y + dy(x)),
// the column held to left .. right (beyond right: right - 1), the row to
// top .. bottom; wide enough to cross the kernel's strips of columns.
TEST(WaveTest, EveryPixelFollowsItsShifts) {
  std::mt19937 random(21);
  for (int trial = 0; trial < 40; ++trial) {
    Picture source = Labelled(1 + static_cast<int32_t>(random() % 300), 1 + static_cast<int32_t>(random() % 40));
    const Rect rect = trial % 3 == 0 ? Whole(source)
                                     : Rect{static_cast<int32_t>(random() % source.width) / 2,
                                            static_cast<int32_t>(random() % source.height) / 2,
                                            source.width - 1 - static_cast<int32_t>(random() % source.width) / 2,
                                            source.height - 1 - static_cast<int32_t>(random() % source.height) / 2};
    const int32_t mode = 1 + static_cast<int32_t>(random() % 3);
    const uint32_t amplitude = random() % 40, phase = random() % 720;
    const Picture out = Apply(kEffectWaveRows + mode - 1, source, rect, amplitude, phase, mode);
    for (int32_t y = rect.top; y <= rect.bottom; ++y) {
      for (int32_t x = rect.left; x <= rect.right; ++x) {
        const int64_t dx = mode != 2 ? effects::WaveRowShift(static_cast<int32_t>(amplitude), y + phase) : 0;
        const int64_t dy = mode != 1 ? effects::WaveColumnShift(static_cast<int32_t>(amplitude), x + phase) : 0;
        int64_t from_x = x + dx;
        if (from_x < rect.left) from_x = rect.left;
        if (from_x > rect.right) from_x = std::max(rect.right - 1, rect.left);
        const int64_t from_y = std::clamp<int64_t>(y + dy, rect.top, rect.bottom);
        ASSERT_EQ(Origin(out.At(x - rect.left, y - rect.top)),
                  (Place{static_cast<int32_t>(from_x) & 0xFF, static_cast<int32_t>(from_y)}))
            << "mode " << mode << " at " << x << "," << y;
      }
    }
  }
}

// --- mosaic --------------------------------------------------------------------------

TEST(MosaicTest, BlockSizeOneLeavesThePictureUnchanged) {
  Picture source = Labelled(7, 5);
  for (const uint32_t size : {0u, 1u}) EXPECT_EQ(Apply(kEffectMosaic, source, Whole(source), size).bytes, source.bytes);
}

// The grid is anchored at the centre: 10 columns with s = 4 make blocks 1,
// 4, 4 and 1 wide (x0 = 1); 3 rows make blocks 1 and 2 high (y0 = 1).
TEST(MosaicTest, GridIsAnchoredAtTheCentre) {
  Picture source{10, 3, std::vector<uint8_t>(10 * 3 * 4)};
  for (int32_t y = 0; y < 3; ++y) {
    for (int32_t x = 0; x < 10; ++x) {
      uint8_t* p = source.At(x, y);
      p[0] = static_cast<uint8_t>(10 * x), p[1] = static_cast<uint8_t>(20 * y), p[2] = 7, p[3] = static_cast<uint8_t>(x);
    }
  }
  const Picture out = Apply(kEffectMosaic, source, Whole(source), 4);
  const uint8_t kColumnMeans[10] = {0, 25, 25, 25, 25, 65, 65, 65, 65, 90};  // B
  const uint8_t kRowMeans[3] = {0, 30, 30};                                  // G
  for (int32_t y = 0; y < 3; ++y) {
    for (int32_t x = 0; x < 10; ++x) {
      const uint8_t* p = out.At(x, y);
      EXPECT_EQ((std::array<int, 4>{p[0], p[1], p[2], p[3]}), (std::array<int, 4>{kColumnMeans[x], kRowMeans[y], 7, x}))
          << x << "," << y;
    }
  }
}

// --- scatter ----------------------------------------------------------------------------

int g_calls = 0;
int Constant0() { return ++g_calls, 0; }
int CountingIdentity() { return ++g_calls, 23; }

TEST(ScatterTest, NoPassBelowTwo) {
  Picture source = Labelled(6, 5);
  for (const uint32_t strength : {0u, 1u}) {
    g_calls = 0;
    EXPECT_EQ(Apply(kEffectScatter, source, Whole(source), strength, 0, 0, Constant0).bytes, source.bytes);
    EXPECT_EQ(g_calls, 0);
  }
}

// One pass on a 5 x 5 picture with entry 0 (every block turned half round):
// the forward sweep's four blocks from the top-left, then the backward
// sweep's four from the bottom-right, one row and column further in.
TEST(ScatterTest, OnePassSweepsForwardThenBackward) {
  Picture source{5, 5, std::vector<uint8_t>(5 * 5 * 4)};
  for (int32_t i = 0; i < 25; ++i) source.bytes[static_cast<size_t>(i) * 4] = source.bytes[i * 4 + 3] =
                                       static_cast<uint8_t>(i);
  g_calls = 0;
  const Picture out = Apply(kEffectScatter, source, Whole(source), 2, 0, 0, Constant0);
  EXPECT_EQ(g_calls, 8);
  const uint8_t kBlue[25] = {6, 5, 8, 7, 4, 1, 18, 15, 14, 17, 16, 3, 0, 9, 2, 11, 22, 21, 24, 23, 20, 13, 10, 19, 12};
  for (int32_t i = 0; i < 25; ++i) {
    EXPECT_EQ(out.bytes[static_cast<size_t>(i) * 4], kBlue[i]) << i;
    EXPECT_EQ(out.bytes[static_cast<size_t>(i) * 4 + 3], i) << "alpha stays at " << i;
  }
}

// Passes stop once no block fits: 5 x 5 at strength 256 draws 20 numbers.
TEST(ScatterTest, LaterPassesStartFurtherInAndStopWhenNoBlockFits) {
  Picture source = Labelled(5, 5);
  g_calls = 0;
  EXPECT_EQ(Apply(kEffectScatter, source, Whole(source), 256, 0, 0, CountingIdentity).bytes, source.bytes);
  EXPECT_EQ(g_calls, 20);
}

// The 24 entries are every arrangement of a block's four colours once, and
// entry k puts the colour of pixel k / 6 last.
std::vector<int> g_script;
int Scripted() {
  const int value = g_script.front();
  g_script.erase(g_script.begin());
  return value;
}

TEST(ScatterTest, EntriesAreEveryPermutationOnce) {
  Picture source{2, 2, {0, 0, 0, 9, 1, 1, 1, 9, 2, 2, 2, 9, 3, 3, 3, 9}};
  std::set<std::array<int, 4>> seen;
  for (int k = 0; k < 24; ++k) {
    // The forward block takes entry k; the backward block (the same one)
    // entry 23, which leaves it.
    g_script = {k, 23 + 24 * k};
    const Picture out = Apply(kEffectScatter, source, Whole(source), 2, 0, 0, Scripted);
    const std::array<int, 4> order{out.bytes[0], out.bytes[4], out.bytes[8], out.bytes[12]};
    EXPECT_EQ(order[3], k / 6) << k;
    seen.insert(order);
    for (int j = 0; j < 4; ++j) EXPECT_EQ(out.bytes[static_cast<size_t>(j) * 4 + 3], 9);
  }
  EXPECT_EQ(seen.size(), 24u);
}

// Any strength and size: the alpha bytes stay in place and the colours are
// those of the source, rearranged.
TEST(ScatterTest, ResultIsAPermutationOfTheSourceColours) {
  std::srand(12345);
  for (const auto& [width, height, strength] :
       std::vector<std::array<int32_t, 3>>{{1, 1, 256}, {1, 9, 8}, {9, 1, 8}, {2, 2, 4}, {17, 13, 256}, {40, 31, 9}}) {
    Picture source = Labelled(width, height);
    for (size_t i = 0; i < source.bytes.size(); i += 4) source.bytes[i + 2] = static_cast<uint8_t>(std::rand());
    const Picture out = Apply(kEffectScatter, source, Whole(source), static_cast<uint32_t>(strength));
    std::multiset<std::array<int, 3>> before, after;
    for (size_t i = 0; i < source.bytes.size(); i += 4) {
      before.insert({source.bytes[i], source.bytes[i + 1], source.bytes[i + 2]});
      after.insert({out.bytes[i], out.bytes[i + 1], out.bytes[i + 2]});
      EXPECT_EQ(out.bytes[i + 3], source.bytes[i + 3]);
    }
    EXPECT_EQ(before, after) << width << "x" << height;
  }
}

// Without a generator of its own the scatter draws from the C library's
// rand(), so seeding it with srand repeats the picture.
TEST(ScatterTest, DrawsFromTheCLibraryGenerator) {
  Picture source = Labelled(2, 2);
  std::srand(1);
  const Picture from_rand = Apply(kEffectScatter, source, Whole(source), 2);
  // glibc's first two numbers after srand(1).
  g_script = {1804289383, 846930886};
  EXPECT_EQ(Apply(kEffectScatter, source, Whole(source), 2, 0, 0, Scripted).bytes, from_rand.bytes);
}

// --- swirl ----------------------------------------------------------------------------

TEST(SwirlTest, ZeroAngleIsAPlainCopyOfTheRectangle) {
  Picture source = Labelled(11, 8);
  for (const Rect rect : {Whole(source), Rect{2, 1, 9, 6}, Rect{4, 4, 4, 4}}) {
    EXPECT_EQ(Apply(kEffectSwirl, source, rect, 0).bytes, Cut(source, rect).bytes);
  }
}

// 3 x 3 at 180 degrees: three angles (180, 120, 60) with cosines and sines
// of 8 fractional bits, -256/0 at the centre and -127/221 at distance 1.
TEST(SwirlTest, TurnsByTheAngleOfEachDistance) {
  Picture source = Labelled(3, 3);
  const Picture out = Apply(kEffectSwirl, source, Whole(source), 1800);
  const Place kFrom[9] = {{2, 0}, {1, 1}, {1, 2}, {1, 0}, {1, 1}, {0, 1}, {0, 0}, {0, 0}, {0, 1}};
  for (int32_t i = 0; i < 9; ++i) EXPECT_EQ(Origin(out.At(i % 3, i / 3)), kFrom[i]) << i;
}

TEST(SwirlTest, DistanceMapIsKeptAndRemadeForANewSize) {
  Picture source = Labelled(20, 12);
  SwirlDistanceCache cache;
  const Picture first = Apply(kEffectSwirl, source, {0, 0, 9, 5}, 900, 0, 0, nullptr, &cache);
  EXPECT_EQ((std::array<int32_t, 2>{cache.width, cache.height}), (std::array<int32_t, 2>{10, 6}));
  ASSERT_EQ(cache.distances.size(), 60u);
  EXPECT_EQ(cache.distances[0], 5);  // (0, 0) from the centre (5, 3): sqrt(34)
  // A second call on the kept map gives the same picture.
  const Picture again = Apply(kEffectSwirl, source, {0, 0, 9, 5}, 900, 0, 0, nullptr, &cache);
  EXPECT_EQ(again.bytes, first.bytes);
  // Without a kept map the result is the same.
  EXPECT_EQ(Apply(kEffectSwirl, source, {0, 0, 9, 5}, 900).bytes, first.bytes);
  Apply(kEffectSwirl, source, Whole(source), 900, 0, 0, nullptr, &cache);
  EXPECT_EQ((std::array<int32_t, 2>{cache.width, cache.height}), (std::array<int32_t, 2>{20, 12}));
  EXPECT_EQ(cache.distances.size(), 240u);
}

}  // namespace
}  // namespace qv
