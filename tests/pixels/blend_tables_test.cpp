/*
 * Checks the blend lookup tables against closed formulas, and the per-byte blend function against
 * known results. The fixture builds one set of tables for its whole suite, and the tests read it
 * through a const reference. The mode tables are compared with what BlendModeResult returns, so
 * that test shows agreement only. The second suite, which needs no tables, pins the function
 * itself with worked numbers and identities and so anchors both.
 */
#include "pixels/blend_tables.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qv {
namespace {

class BlendTablesTest : public testing::Test {
 protected:
  // Runs once before the suite's first test, so tables() may be called only from test bodies, not
  // from static initialisers.
  static void SetUpTestSuite() {
    tables_ = new BlendTables;
    BuildBlendTables(*tables_);
  }
  static void TearDownTestSuite() { delete tables_; }
  static const BlendTables& tables() { return *tables_; }

 private:
  static BlendTables* tables_;
};
BlendTables* BlendTablesTest::tables_ = nullptr;

// Source comes before destination, and the order matters: subtract gives 100 for (200, 100) but 0
// for (100, 200).
uint8_t Result(BlendMode mode, int s, int d) { return BlendModeResult(mode, s, d); }

TEST_F(BlendTablesTest, WeightTablesHoldTheirFormulas) {
  const BlendTables& t = tables();
  for (int c = 0; c <= 256; ++c) {
    // Column j stands for the signed step j − 255, so 0 is −255, 255 is no change and 510 is +255.
    // Row 256 of opacity_delta returns the step unchanged.
    for (int j = 0; j < 512; ++j) {
      // Truncated toward zero, so a negative step is never more than its exact value.
      ASSERT_EQ(t.opacity_delta[c][j], static_cast<int>(std::trunc((j - 255) * c / 256.0))) << c << " " << j;
      ASSERT_EQ(t.product[c][j], static_cast<int>(std::trunc(c * (j - 255) / 255.0))) << c << " " << j;
    }
  }
  // Tells truncation from flooring, which would give −128.
  EXPECT_EQ(t.opacity_delta[128][0], -127);  // −255·128/256 = −127.5
  // The divisor here is 255, so row 256 goes past a byte: 256·255/255 = 256.
  EXPECT_EQ(t.product[256][510], 256);
  // Row 0 is checked apart because the formula below divides by c.
  for (int k = 0; k < 256; ++k) EXPECT_EQ(t.alpha_ratio[0][k], 0);
  for (int c = 1; c < 256; ++c) {
    for (int k = 0; k < 256; ++k) ASSERT_EQ(t.alpha_ratio[c][k], static_cast<int>(std::floor(256.0 * k / c)));
  }
  // The largest ratio, 256·255/1, fits an unsigned 16-bit entry but would turn negative in a
  // signed one.
  EXPECT_EQ(t.alpha_ratio[1][255], 65280);
  // Two bytes add up to at most 510, hence 511 entries. The subtract table is biased by 255: index
  // 255 gives 0 and index 355 gives 100.
  for (int k = 0; k < 511; ++k) {
    EXPECT_EQ(t.add_clamp[k], k < 255 ? k : 255);
    EXPECT_EQ(t.subtract_clamp[k], k > 255 ? k - 255 : 0);
  }
}

TEST_F(BlendTablesTest, ModeTablesAreIndexedBySourceThenDestination) {
  for (int mode = kFirstTableMode; mode < kBlendModeCount; ++mode) {
    const ByteLookupTable& table = tables().Lookup(static_cast<BlendMode>(mode));
    for (int s = 0; s < 256; ++s) {
      for (int d = 0; d < 256; ++d) {
        // ASSERT stops at the first mismatch, so a broken mode does not print up to 65536
        // failures.
        ASSERT_EQ(table[s * 256 + d], Result(static_cast<BlendMode>(mode), s, d)) << mode << " " << s << " " << d;
      }
    }
  }
  // Divide is not symmetric: the row is the source.
  EXPECT_EQ(tables().Lookup(BlendMode::kDivide)[255 * 256 + 0], 255);
  // With the axes exchanged, this entry would be 255 and the one above 0.
  EXPECT_EQ(tables().Lookup(BlendMode::kDivide)[0 * 256 + 255], 0);
}

TEST(BlendModeResultTest, WorkedValues) {
  struct Case {
    BlendMode mode;
    int s, d, expected;
  };
  using M = BlendMode;
  // Many rows sit where a formula rounds or changes branch. Multiply must keep 255·255 at 255,
  // where a plain shift by 8 gives 254. Soft light under white drops from 65 to 64 as the
  // destination goes from 32 to 33.
  const Case cases[] = {
      {M::kNormal, 10, 200, 10},
      {M::kAdd, 200, 100, 255},
      {M::kAdd, 20, 30, 50},
      {M::kSubtract, 100, 200, 0},
      {M::kSubtract, 200, 100, 100},
      {M::kMultiply, 255, 255, 255},
      {M::kMultiply, 128, 128, 64},
      {M::kMultiply, 200, 200, 156},
      {M::kDivide, 0, 0, 0},
      {M::kDivide, 1, 0, 255},
      {M::kDivide, 255, 0, 255},
      {M::kDivide, 100, 200, 127},
      {M::kDivide, 200, 100, 255},
      {M::kScreen, 128, 128, 192},
      {M::kScreen, 0, 77, 77},
      {M::kScreen, 255, 3, 255},
      {M::kLighten, 3, 200, 200},
      {M::kDarken, 3, 200, 3},
      {M::kDifference, 10, 200, 190},
      {M::kDifference, 200, 10, 190},
      {M::kExclusion, 255, 255, 0},
      {M::kExclusion, 128, 128, 128},
      {M::kExclusion, 0, 90, 90},
      // Overlay: 2·d − 257 above 128, so s = 0 over 255 gives 253.
      {M::kOverlay, 0, 255, 253},
      {M::kOverlay, 255, 255, 255},
      {M::kOverlay, 100, 128, 100},
      {M::kOverlay, 100, 100, 78},
      {M::kOverlay, 0, 129, 1},
      {M::kDodge, 0, 77, 77},
      {M::kDodge, 255, 1, 255},
      {M::kDodge, 128, 100, 200},
      {M::kBurn, 255, 77, 77},
      {M::kBurn, 0, 254, 0},
      {M::kBurn, 127, 200, 145},
      {M::kLinearBurn, 200, 200, 145},
      {M::kLinearBurn, 100, 100, 0},
      {M::kHardLight, 255, 0, 253},
      {M::kHardLight, 128, 100, 100},
      {M::kSoftLight, 0, 0, 0},
      {M::kSoftLight, 0, 128, 64},
      {M::kSoftLight, 255, 32, 65},
      {M::kSoftLight, 255, 33, 64},
      {M::kSoftLight, 255, 255, 255},
      {M::kSoftLight, 255, 0, 15},
      {M::kVividLight, 64, 128, 1},
      {M::kVividLight, 192, 64, 129},
      {M::kVividLight, 1, 100, 0},
      {M::kVividLight, 1, 254, 127},
      {M::kVividLight, 127, 255, 255},
      {M::kVividLight, 254, 1, 127},
      {M::kLinearLight, 150, 100, 144},
      {M::kLinearLight, 100, 10, 0},
      {M::kLinearLight, 200, 200, 255},
      {M::kPinLight, 100, 250, 200},
      {M::kPinLight, 200, 50, 145},
      {M::kPinLight, 128, 0, 1},
  };
  // EXPECT lets the loop go on, so one run lists every wrong case.
  for (const Case& c : cases) {
    EXPECT_EQ(Result(c.mode, c.s, c.d), c.expected)
        << "mode " << static_cast<int>(c.mode) << " s " << c.s << " d " << c.d;
  }
}

TEST(BlendModeResultTest, WholeRowsAndColumns) {
  for (int x = 0; x < 256; ++x) {
    // Divide onto black: 255 for any source but 0.
    EXPECT_EQ(Result(BlendMode::kDivide, x, 0), x == 0 ? 0 : 255);
    // Vivid light is 0 under a black source and 255 under a white one.
    EXPECT_EQ(Result(BlendMode::kVividLight, 0, x), 0);
    EXPECT_EQ(Result(BlendMode::kVividLight, 255, x), 255);
    // Soft light and hard light leave the destination at a source of 128.
    EXPECT_EQ(Result(BlendMode::kSoftLight, 128, x), x);
    EXPECT_EQ(Result(BlendMode::kHardLight, 128, x), x);
    // Covers all 65536 pairs, so a change to either mode's rounding must be made in both: overlay
    // of (0, 255) and hard light of (255, 0) are both 253.
    for (int y = 0; y < 256; ++y) {
      // Hard light is overlay with source and destination exchanged.
      ASSERT_EQ(Result(BlendMode::kHardLight, x, y), Result(BlendMode::kOverlay, y, x));
    }
  }
}

}  // namespace
}  // namespace qv
