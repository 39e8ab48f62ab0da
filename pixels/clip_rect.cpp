/*
 * Clips each axis on its own with ClipAxis, then writes both results into the caller's BlitRect,
 * whose input fields stay as they were.
 */
#include "pixels/clip_rect.h"

namespace qv {
namespace {

struct AxisClip {
  uint8_t clip_case = 0;
  int64_t source = 0;
  int64_t destination = 0;
  int32_t size = 0;
};

// Both ranges are half-open, so the ends are exclusive. With start -10, size 50 and a clip of 0 to
// 30, end is 40, the case is 3, source is 10, destination is 0 and size is 30.
AxisClip ClipAxis(int64_t start, int32_t size, int64_t clip_start, int32_t clip_size) {
  const int64_t end = SaturatingAdd(start, size);
  const int64_t clip_end = SaturatingAdd(clip_start, clip_size);
  AxisClip axis;
  axis.clip_case = static_cast<uint8_t>((start < clip_start ? 2 : 0) + (end > clip_end ? 1 : 0));
  const int64_t visible_start = start < clip_start ? clip_start : start;
  const int64_t visible_end = end > clip_end ? clip_end : end;
  // Wholly outside (or no size): nothing is visible, whatever the case.
  if (visible_end <= visible_start) return axis;
  // Both differences are below the 32-bit size here.
  axis.source = visible_start - start;
  // Stays in the coordinates of the inputs, not relative to clip_start.
  axis.destination = visible_start;
  axis.size = static_cast<int32_t>(visible_end - visible_start);
  return axis;
}

}  // namespace

void ClipRect(BlitRect& rect) {
  const AxisClip x = ClipAxis(rect.x, rect.width, rect.clip_x, rect.clip_width);
  const AxisClip y = ClipAxis(rect.y, rect.height, rect.clip_y, rect.clip_height);
  rect.case_x = x.clip_case;
  rect.case_y = y.clip_case;
  rect.source_x = x.source;
  rect.source_y = y.source;
  rect.destination_x = x.destination;
  rect.destination_y = y.destination;
  rect.clipped_width = x.size;
  rect.clipped_height = y.size;
}

}  // namespace qv
