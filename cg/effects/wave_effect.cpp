// The waves (codes 21, 22, 23): each row shifted sideways by a sine of its
// row, each column shifted up or down by a cosine of its column, or both.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "cg/effects/effect_area.h"
#include "cg/effects/wave_shift.h"
#include "cg/pixel_effects.h"

namespace qv {
namespace effects {

int64_t WaveRowShift(int32_t amplitude, int64_t degrees) {
  const long double radians = static_cast<long double>(degrees) * static_cast<long double>(kWaveRadiansPerDegree);
  return static_cast<int64_t>(std::trunc(static_cast<long double>(amplitude) * std::sin(radians)));
}

int64_t WaveColumnShift(int32_t amplitude, int64_t degrees) {
  const long double radians = static_cast<long double>(degrees) * static_cast<long double>(kWaveRadiansPerDegree);
  return static_cast<int64_t>(std::trunc(static_cast<long double>(amplitude) * std::cos(radians)));
}

}  // namespace effects

namespace {

enum WaveMode : int32_t { kWaveOfRows = 1, kWaveOfColumns = 2, kWaveOfBoth = 3 };

}  // namespace

// Output (x, y) takes source (x + dx, y + dy). The shifted column is held
// to the rectangle's own columns: below the left edge it is the left edge,
// beyond the right edge the column before it (the engine's long-standing
// clamp), and never left of the rectangle, so that a one-column rectangle
// reads its own column. The shifted row is held to the rectangle's rows.
void EffectWave(const EffectArgs& args) {
  effects::EffectArea area;
  effects::RectPixels in;
  if (args.output == nullptr || !effects::CheckEffectArea(args, area) || !effects::ReadRectangle(args, area, in)) {
    return;
  }
  const int32_t amplitude = static_cast<int32_t>(args.p1);
  const int64_t phase = static_cast<int32_t>(args.p2);
  const int32_t across = args.mode == kWaveOfRows || args.mode == kWaveOfBoth ? amplitude : 0;
  const int32_t down = args.mode == kWaveOfColumns || args.mode == kWaveOfBoth ? amplitude : 0;

  // One sine per row and one cosine per column.
  std::vector<int64_t> row_shift, column_shift;
  try {
    row_shift.assign(static_cast<size_t>(area.height), 0);
    column_shift.assign(static_cast<size_t>(area.width), 0);
  } catch (const std::bad_alloc&) {
    return;
  }
  if (across != 0) {
    for (int64_t row = 0; row < area.height; ++row)
      row_shift[static_cast<size_t>(row)] = effects::WaveRowShift(across, area.top + row + phase);
  }
  if (down != 0) {
    for (int64_t column = 0; column < area.width; ++column)
      column_shift[static_cast<size_t>(column)] = effects::WaveColumnShift(down, area.left + column + phase);
  }

  const int64_t last_column = area.width - 1, last_row = area.height - 1;
  // Beyond the right edge the column before it, but not left of the rectangle.
  const int64_t beyond_right = std::max<int64_t>(last_column - 1, 0);
  // In strips of columns, so that the rows a strip reads stay in the cache.
  constexpr int64_t kStrip = 128;
  for (int64_t strip = 0; strip < area.width; strip += kStrip) {
    const int64_t strip_end = std::min(strip + kStrip, area.width);
    for (int64_t row = 0; row < area.height; ++row) {
      const int64_t dx = row_shift[static_cast<size_t>(row)];
      uint8_t* out = effects::RectRow(args.output, area, row);
      for (int64_t column = strip; column < strip_end; ++column) {
        int64_t from_column = column + dx;
        if (from_column < 0) {
          from_column = 0;
        } else if (from_column > last_column) {
          from_column = beyond_right;
        }
        const int64_t from_row = std::clamp<int64_t>(row + column_shift[static_cast<size_t>(column)], 0, last_row);
        std::memcpy(out + column * kBytesPerPixel, in.Row(from_row) + from_column * kBytesPerPixel, kBytesPerPixel);
      }
    }
  }
}

}  // namespace qv
