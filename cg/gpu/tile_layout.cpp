/*
 * Splits an image's width and height into texture tile sizes by arithmetic alone. LayTiles runs
 * LayTileRun over the width and then the height, stops at the first run that overflows, and checks
 * the size of the whole grid last.
 */
#include "cg/gpu/tile_layout.h"

#include <cstddef>

namespace qv {
namespace {

constexpr int32_t kSmallestTile = 16;
constexpr int32_t kLargestTile = 8192;

int32_t Lower(int32_t size, int32_t limit) { return limit > 0 && size > limit ? limit : size; }

}  // namespace

TileRun LayTileRun(int32_t length, const TileLimits& limits, bool narrow_rule) {
  TileRun run;
  if (narrow_rule && length > 0 && length < kNarrowTileWidth) {
    run.count = 1;
    run.sizes[0] = kNarrowTileWidth;
    return run;
  }
  int32_t rest = length;
  while (rest > 0) {
    // A length of 600 under a cap of 256 gives tiles of 256 and 256, then 128 for the remaining
    // 88, so the last tile can reach past the image and leave the rest negative.
    int32_t size = kSmallestTile;
    while (size < rest && size < kLargestTile) size *= 2;
    size = Lower(Lower(Lower(size, limits.device_max), limits.engine_cap), limits.caller_cap);
    run.sizes[static_cast<size_t>(run.count)] = size;
    ++run.count;
    rest -= size;
    // Tested after the store, so the index stays below the array size and a run of exactly 32
    // tiles overflows even when nothing is left.
    if (run.count == kMaxTileRun) {
      run.overflow = true;
      run.rest = rest;
      return run;
    }
  }
  return run;
}

TileLayout LayTiles(int32_t width, int32_t height, const TileLimits& width_limits, const TileLimits& height_limits) {
  TileLayout layout;
  layout.columns = LayTileRun(width, width_limits, true);
  if (layout.columns.overflow) {
    layout.status = TileLayoutStatus::kTooManyColumns;
    return layout;
  }
  layout.rows = LayTileRun(height, height_limits, false);
  if (layout.rows.overflow) {
    layout.status = TileLayoutStatus::kTooManyRows;
    return layout;
  }
  // The record holds kLayerTextureSlots textures: a larger grid would
  // write past them.
  if (layout.columns.count * layout.rows.count > kLayerTextureSlots) layout.status = TileLayoutStatus::kTooManyTiles;
  return layout;
}

}  // namespace qv
