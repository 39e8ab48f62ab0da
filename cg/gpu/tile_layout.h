// How a textured CG is cut into texture tiles: runs of power-of-two tile
// widths across and tile heights down, within the device's largest texture,
// the engine's tile caps and the caller's caps. Pure: the upload lays the
// tiles out with it and the tests check it against the expected tables.
#pragma once

#include <array>
#include <cstdint>

namespace qv {

// Tile runs per direction that a record can hold; a run that reaches this
// count is refused.
inline constexpr int kMaxTileRun = 32;
// Texture references a record holds (tiles across x tiles down).
inline constexpr int kLayerTextureSlots = 256;
// Widths below this get one tile of this width, whatever the limits.
inline constexpr int32_t kNarrowTileWidth = 512;

// The limits of one direction; a limit of 0 or less never limits.
struct TileLimits {
  int32_t device_max = 0;  // the device's largest texture side
  int32_t engine_cap = 0;  // the settings' tile cap
  int32_t caller_cap = 0;  // the caller's cap
};

struct TileRun {
  int count = 0;
  std::array<int32_t, kMaxTileRun> sizes{};
  // The rest of the length when the run overflowed (after the last tile).
  int32_t rest = 0;
  bool overflow = false;  // reached kMaxTileRun tiles
};

// The tile sizes along a length: each the smallest power of two from 16 to
// 8192 not below what is left, lowered to every positive limit. With
// `narrow_rule` (widths) a length below 512 gets one tile 512 long.
TileRun LayTileRun(int32_t length, const TileLimits& limits, bool narrow_rule);

enum class TileLayoutStatus : uint8_t { kOk, kTooManyColumns, kTooManyRows, kTooManyTiles };

struct TileLayout {
  TileLayoutStatus status = TileLayoutStatus::kOk;
  TileRun columns;
  TileRun rows;
};

// Both directions, widths first; a layout of more tiles than a record has
// texture slots is refused (kTooManyTiles).
TileLayout LayTiles(int32_t width, int32_t height, const TileLimits& width_limits, const TileLimits& height_limits);

}  // namespace qv
