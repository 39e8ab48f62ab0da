// The tile grid of textured CGs and the quads their tiles are drawn with.
#include <gtest/gtest.h>

#include <vector>

#include "cg/gpu/gpu_adapter.h"
#include "cg/gpu/layer_quads.h"
#include "cg/gpu/tile_layout.h"

namespace qv {
namespace {

// Takes just the first `count` entries of the run's storage, so a comparison ignores whatever lies
// past the tiles that were laid. An empty run gives an empty list.
std::vector<int32_t> Sizes(const TileRun& run) { return {run.sizes.begin(), run.sizes.begin() + run.count}; }

struct LayoutCase {
  const char* name;
  int32_t width, height;
  // The first number of a TileLimits is the device's limit, the others are caps, and a 0 sets no
  // cap: {8192, 0, 256} still holds tiles to 256.
  TileLimits width_limits, height_limits;
  TileLayoutStatus status;
  std::vector<int32_t> columns, rows;  // when kOk
};

// The command's caps (512 x 256) beside the settings' caps and a large
// device.
constexpr TileLimits kWide{8192, 512, 512};
constexpr TileLimits kHigh{8192, 256, 256};

TEST(TileLayoutTest, CutsEachDirectionIntoPowersOfTwoWithinEveryLimit) {
  // A direction is filled with the largest allowed tile until the rest fits into one, and that
  // last tile is the smallest power of two that holds the rest. A width of 530 takes 512 and
  // leaves 18, which needs 32; a height of 300 takes 256 and leaves 44, which needs 64. The
  // 300-pixel width is special: it keeps one 512 tile even where the device limit is 256.
  const std::vector<LayoutCase> cases = {
      {"NarrowGetsOne512Tile", 300, 20, kWide, kHigh, TileLayoutStatus::kOk, {512}, {32}},
      {"NarrowEvenOnASmallDevice", 300, 10, {256, 512, 512}, kHigh, TileLayoutStatus::kOk, {512}, {16}},
      {"TwoWideTiles", 1000, 1000, kWide, kHigh, TileLayoutStatus::kOk, {512, 512}, {256, 256, 256, 256}},
      {"ExactlyOneTile", 512, 256, kWide, kHigh, TileLayoutStatus::kOk, {512}, {256}},
      {"RestGetsTheSmallestFit", 530, 300, kWide, kHigh, TileLayoutStatus::kOk, {512, 32}, {256, 64}},
      {"NoCapsNoLimit", 1000, 5000, {}, {}, TileLayoutStatus::kOk, {1024}, {8192}},
      {"DeviceLimitLowers", 1000, 100, {128, 512, 512}, {64, 256, 256}, TileLayoutStatus::kOk,
       {128, 128, 128, 128, 128, 128, 128, 128}, {64, 64}},
      {"CallerCapLowers", 600, 600, {8192, 0, 256}, {8192, 0, 128}, TileLayoutStatus::kOk, {256, 256, 128},
       {128, 128, 128, 128, 128}},
      {"ThirtyOneRowsFit", 512, 7936, kWide, kHigh, TileLayoutStatus::kOk, {512}, std::vector<int32_t>(31, 256)},
      {"ThirtyTwoRowsOverflow", 512, 7937, kWide, kHigh, TileLayoutStatus::kTooManyRows, {}, {}},
      {"ThirtyTwoColumnsOverflow", 16384, 16, {8192, 512, 512}, kHigh, TileLayoutStatus::kTooManyColumns, {}, {}},
      // 16 x 17 tiles: each direction fits, the record's 256 textures do not.
      {"MoreTilesThanTheRecordHolds", 8192, 4352, kWide, kHigh, TileLayoutStatus::kTooManyTiles, {}, {}},
      {"SixteenBySixteenFits", 8192, 4096, kWide, kHigh, TileLayoutStatus::kOk, std::vector<int32_t>(16, 512),
       std::vector<int32_t>(16, 256)},
      {"NothingToCut", 0, 0, kWide, kHigh, TileLayoutStatus::kOk, {}, {}},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.name);
    const TileLayout layout = LayTiles(c.width, c.height, c.width_limits, c.height_limits);
    ASSERT_EQ(layout.status, c.status);
    // The empty lists of a refused layout are placeholders in the table, so they are not compared.
    if (c.status != TileLayoutStatus::kOk) continue;
    EXPECT_EQ(Sizes(layout.columns), c.columns);
    EXPECT_EQ(Sizes(layout.rows), c.rows);
  }
}

TEST(TileLayoutTest, AnOverflowingRunReportsWhatWasLeft) {
  // The 32nd row of a 7937-pixel CG is 16 high for the one pixel left.
  const TileRun rows = LayTileRun(7937, kHigh, false);
  EXPECT_TRUE(rows.overflow);
  // Filling the run to its maximum already counts as an overflow, even though the last tile covers
  // the image. That is why 31 rows pass above and 32 do not.
  EXPECT_EQ(rows.count, kMaxTileRun);
  // Tiles are subtracted whole: 7937 - 31 * 256 leaves 1, and 1 - 16 gives -15. A negative rest is
  // the part of the last tile beyond the image.
  EXPECT_EQ(rows.rest, -15);
}

TEST(LayerQuadTest, PlacesScaledTilesFromHalfPixelEdges) {
  LayerPlacement placement;
  placement.x = 100;
  placement.scale_x = 50;
  placement.scale_y = 50;
  float right = 0, bottom = 0;
  // The far edges come back through `right` and `bottom`. At 50 percent the tile covers 256 x 128
  // pixels, so 99.5 + 256 = 355.5 and -0.5 + 128 = 127.5.
  const TileQuad quad = BuildTileQuad(placement, placement.x - 0.5f, placement.y - 0.5f, 512, 256, 0x80808080, right,
                                      bottom);
  EXPECT_FLOAT_EQ(right, 355.5f);
  EXPECT_FLOAT_EQ(bottom, 127.5f);
  // Left-bottom, right-bottom, left-top, right-top.
  const float xs[] = {99.5f, 355.5f, 99.5f, 355.5f};
  const float ys[] = {127.5f, 127.5f, -0.5f, -0.5f};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(quad[i].x, xs[i]);
    EXPECT_FLOAT_EQ(quad[i].y, ys[i]);
    EXPECT_EQ(quad[i].rhw, 1.0f);
    EXPECT_EQ(quad[i].diffuse, 0x80808080u);
  }
  // Edges at half pixels move the texture by a quarter of their fraction.
  EXPECT_FLOAT_EQ(quad[2].tex[0][0], 0.5f / (4 * 512));
  // The fraction keeps the sign of its edge, so a top edge at -0.5 shifts the texture the other
  // way.
  EXPECT_FLOAT_EQ(quad[2].tex[0][1], -0.5f / (4 * 256));
  // Both side edges end in .5 and get the same shift, which keeps the texture's span across the
  // tile at exactly 1.
  EXPECT_FLOAT_EQ(quad[1].tex[0][0], 1 + 0.5f / (4 * 512));
  EXPECT_FLOAT_EQ(quad[1].tex[0][1], 1 + 0.5f / (4 * 256));
}

TEST(LayerQuadTest, EdgeCorrectionTakesTheFractionInSixtyFourThousandths) {
  struct Case {
    float edge;
    int32_t tile;
    float expected;
  };
  // The correction is the edge's fraction divided by four times the tile size: 3.25 on a 64 tile
  // gives 0.25 / 256, and a whole edge gives 0. The last edge lies below one 64,000th and
  // vanishes.
  for (const Case& c : {Case{99.5f, 512, 0.5f / 2048}, Case{-0.5f, 640, -0.5f / 2560}, Case{12.0f, 16, 0.0f},
                        Case{3.25f, 64, 0.25f / 256}, Case{1.0f / 131072, 16, 0.0f}}) {
    EXPECT_FLOAT_EQ(EdgeCorrection(c.edge, c.tile), c.expected) << c.edge;
  }
}

TEST(LayerQuadTest, TurnsAboutTheCentre) {
  LayerPlacement placement;
  placement.centre_x = 10;
  placement.centre_y = 10;
  placement.angles = {0, 0, 90};  // roll a quarter turn
  float right = 0, bottom = 0;
  const TileQuad quad = BuildTileQuad(placement, 10, 10, 16, 16, 0, right, bottom);
  // The corner at the centre stays; the far corners swing round it.
  EXPECT_NEAR(quad[2].x, 10, 1e-4);
  EXPECT_NEAR(quad[2].y, 10, 1e-4);
  EXPECT_NEAR(quad[3].x, 10, 1e-4);
  // The right-top corner starts at (26, 10) and ends 16 above or below the centre. Taking the
  // absolute value accepts either direction of turn, and the tolerance absorbs the rounding of the
  // sine and cosine.
  EXPECT_NEAR(std::abs(quad[3].y - 10), 16, 1e-4);
  EXPECT_NEAR(std::abs(quad[0].x - 10), 16, 1e-4);
  EXPECT_NEAR(quad[0].y, 10, 1e-4);
}

TEST(GpuAdapterTest, TakesTheMonitorNearestTheWindowsCentre) {
  const std::vector<platform::MonitorInfo> monitors = {
      {0, {0, 0, 1920, 1080}, {0, 0, 1920, 1040}, "DISPLAY1"},
      {1, {1920, 0, 1280, 720}, {1920, 0, 1280, 720}, "DISPLAY2"},
  };
  struct Case {
    const char* name;
    std::optional<platform::Rect> window;
    uint32_t adapter;
  };
  // The window's centre decides, not its left edge: a window at x = 1700 with width 640 has its
  // centre at 2020, past the border at 1920. A centre at 4320 is on no monitor and goes to the
  // nearer, second one.
  for (const Case& c : {Case{"OnThePrimary", platform::Rect{100, 100, 640, 480}, 0},
                        Case{"CentreOnTheSecond", platform::Rect{1700, 100, 640, 480}, 1},
                        Case{"OffEveryMonitor", platform::Rect{4000, 200, 640, 480}, 1},
                        Case{"NoWindowYet", std::nullopt, 0}}) {
    EXPECT_EQ(AdapterForWindow(monitors, c.window), c.adapter) << c.name;
  }
  // With no monitors to choose from, the answer falls back to adapter 0.
  EXPECT_EQ(AdapterForWindow({}, platform::Rect{0, 0, 10, 10}), 0u);
  std::vector<platform::MonitorInfo> unnamed = monitors;
  // The same window chose adapter 1 above; once the nearest monitor has no device name, the answer
  // falls back to 0.
  unnamed[1].device_name.clear();
  EXPECT_EQ(AdapterForWindow(unnamed, platform::Rect{1700, 100, 640, 480}), 0u);
  const std::vector<platform::gpu::DisplayMode> adapters = AdaptersOfMonitors(monitors);
  ASSERT_EQ(adapters.size(), 2u);
  EXPECT_EQ(adapters[1].width, 1280u);
  EXPECT_EQ(adapters[1].height, 720u);
}

}  // namespace
}  // namespace qv
