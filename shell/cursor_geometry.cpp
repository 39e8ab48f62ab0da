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

// The same rounded toward zero.
int64_t ScaleTruncated(int64_t value, int64_t numerator, int64_t denominator) {
  if (denominator == 0) return value;
  return value * numerator / denominator;
}

int32_t ClampToInt32(int64_t value) {
  return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

bool InClient(const ClientPoint& point) {
  return point.x >= 0 && point.y >= 0 && point.x < point.client_width && point.y < point.client_height;
}

}  // namespace

PolledInput::Cursor CursorInWindow(const ClientPoint& point, int32_t width, int32_t height,
                                   const CursorScaling& main_scaling, bool is_main_window) {
  int64_t x = point.x, y = point.y;
  // The margin test works with quotients rounded toward zero: rounded down,
  // the client's first column or row could fall a game pixel past the
  // margin.
  int64_t margin_test_x = x, margin_test_y = y;
  if (is_main_window) {
    x = ScaleDown(point.x - main_scaling.offset_x, width, main_scaling.output_width);
    y = ScaleDown(point.y - main_scaling.offset_y, height, main_scaling.output_height);
    margin_test_x = ScaleTruncated(point.x - main_scaling.offset_x, width, main_scaling.output_width);
    margin_test_y = ScaleTruncated(point.y - main_scaling.offset_y, height, main_scaling.output_height);
  }
  const int64_t margin_x = ScaleTruncated(main_scaling.offset_x, width, main_scaling.output_width);
  const int64_t margin_y = ScaleTruncated(main_scaling.offset_y, height, main_scaling.output_height);
  PolledInput::Cursor cursor;
  cursor.x = ClampToInt32(x);
  cursor.y = ClampToInt32(y);
  cursor.outside = x < 0 || y < 0 || x >= width || y >= height ? 1 : 0;
  const bool beyond_margin = margin_test_x < -margin_x || margin_test_y < -margin_y ||
                             margin_test_x >= width + margin_x || margin_test_y >= height + margin_y;
  // Even truncated, the last column or row of a client whose frame does not
  // divide evenly can reach past the margin: the client is inside it.
  cursor.outside_margin = beyond_margin && !InClient(point) ? 1 : 0;
  return cursor;
}

}  // namespace qv
