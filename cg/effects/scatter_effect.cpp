// Scatter (code 10): passes of 2 x 2 blocks whose colours change places by
// a random permutation; the alpha bytes stay where they are, so the result
// holds exactly the source's colours.
#include <cstdlib>
#include <cstring>

#include "cg/effects/effect_area.h"
#include "cg/pixel_effects.h"

namespace qv {
namespace {

// Every permutation of (0, 1, 2, 3) once: entry k has k / 6 last, and the
// other three in one of six orders by k % 6.
constexpr uint8_t kScatterPermutationTable[24][4] = {
    {3, 2, 1, 0}, {2, 3, 1, 0}, {3, 1, 2, 0}, {1, 3, 2, 0}, {2, 1, 3, 0}, {1, 2, 3, 0},
    {3, 2, 0, 1}, {2, 3, 0, 1}, {3, 0, 2, 1}, {0, 3, 2, 1}, {2, 0, 3, 1}, {0, 2, 3, 1},
    {3, 1, 0, 2}, {1, 3, 0, 2}, {3, 0, 1, 2}, {0, 3, 1, 2}, {1, 0, 3, 2}, {0, 1, 3, 2},
    {2, 1, 0, 3}, {1, 2, 0, 3}, {2, 0, 1, 3}, {0, 2, 1, 3}, {1, 0, 2, 3}, {0, 1, 2, 3},
};

// B, G, R of a pixel read as a little-endian 32-bit value.
constexpr uint32_t kColourMask = 0x00FFFFFF;

struct ScatterTarget {
  uint8_t* pixels;
  int64_t stride;
  int (*random)();

  // The block with top-left corner (x, y): p0 (x, y), p1 (x + 1, y),
  // p2 (x, y + 1), p3 (x + 1, y + 1).
  void ShuffleBlock(int64_t x, int64_t y) const {
    const uint8_t* order = kScatterPermutationTable[static_cast<unsigned>(random()) % 24];
    uint8_t* corner[4] = {At(x, y), At(x + 1, y), At(x, y + 1), At(x + 1, y + 1)};
    uint32_t old[4];
    for (int j = 0; j < 4; ++j) std::memcpy(&old[j], corner[j], kBytesPerPixel);
    for (int j = 0; j < 4; ++j) {
      // B, G, R from the chosen pixel; the alpha byte stays.
      const uint32_t mixed = (old[order[j]] & kColourMask) | (old[j] & ~kColourMask);
      std::memcpy(corner[j], &mixed, kBytesPerPixel);
    }
  }
  uint8_t* At(int64_t x, int64_t y) const { return pixels + y * stride + x * kBytesPerPixel; }
};

}  // namespace

void EffectScatter(const EffectArgs& args) {
  effects::EffectArea area;
  effects::RectPixels in;
  if (args.output == nullptr || !effects::CheckEffectArea(args, area) || !effects::ReadRectangle(args, area, in)) {
    return;
  }
  for (int64_t row = 0; row < area.height; ++row)
    std::memcpy(effects::RectRow(args.output, area, row), in.Row(row), static_cast<size_t>(area.rect_stride));

  const ScatterTarget target{args.output, area.rect_stride, args.random != nullptr ? args.random : std::rand};
  // In the output's own coordinates: the rectangle is 0 .. right, 0 .. bottom.
  const int64_t right = area.width - 1, bottom = area.height - 1;
  const int64_t passes = args.p1 / 2;
  for (int64_t i = 0; i < passes; ++i) {
    // Each pass starts one row and one column further in; once no block
    // fits, no later pass has one either (and none draws a random number).
    const int64_t blocks_per_row = (right - i + 1) / 2;  // x = i, i + 2, ... while x < right
    if (blocks_per_row <= 0 || i >= bottom) break;
    for (int64_t y = i; y < bottom; y += 2)
      for (int64_t b = 0; b < blocks_per_row; ++b) target.ShuffleBlock(i + 2 * b, y);
    for (int64_t y = bottom - 1; y >= i; y -= 2)
      for (int64_t b = 0; b < blocks_per_row; ++b) target.ShuffleBlock(right - 1 - i - 2 * b, y);
  }
}

}  // namespace qv
