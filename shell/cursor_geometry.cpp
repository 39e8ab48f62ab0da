#include "shell/cursor_geometry.h"

#include <algorithm>
#include <limits>

namespace qv {
namespace {

// value x numerator / denominator, rounded down; the value unchanged when
// the denominator is 0 (no output yet).
int64_t ScaleDown(int64_t value, int64_t numerator, int64_t denominator) {
  if (denominator == 0) return value;
  const int64_t product = value * numerator;
  int64_t quotient = product / denominator;
  if ((product % denominator != 0) && ((product < 0) != (denominator < 0))) --quotient;
  return quotient;
}

int32_t ClampToInt32(int64_t value) {
  return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

}  // namespace

PolledInput::Cursor CursorInWindow(int64_t x, int64_t y, int32_t width, int32_t height,
                                   const CursorScaling& main_scaling, bool is_main_window) {
  if (is_main_window) {
    x = ScaleDown(x - main_scaling.offset_x, width, main_scaling.output_width);
    y = ScaleDown(y - main_scaling.offset_y, height, main_scaling.output_height);
  }
  const int64_t margin_x = ScaleDown(main_scaling.offset_x, width, main_scaling.output_width);
  const int64_t margin_y = ScaleDown(main_scaling.offset_y, height, main_scaling.output_height);
  PolledInput::Cursor cursor;
  cursor.x = ClampToInt32(x);
  cursor.y = ClampToInt32(y);
  cursor.outside = x < 0 || y < 0 || x >= width || y >= height ? 1 : 0;
  cursor.outside_margin =
      x < -margin_x || y < -margin_y || x >= width + margin_x || y >= height + margin_y ? 1 : 0;
  return cursor;
}

}  // namespace qv
