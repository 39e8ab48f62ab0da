// The rectangles of CG records: left, top, right, bottom, inclusive on both
// ends, in 64-bit coordinates (positions are any script value). The dirty
// rectangles, the present rectangles and the compositor's areas are all
// made, moved, clipped and united here.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

#include "base/wrap_int.h"
#include "pixels/clip_rect.h"

namespace qv {

// The empty sentinels of DirtyRect and PresentRect.
inline constexpr int64_t kRectEmptyLow = 999999999;
inline constexpr int64_t kRectEmptyHigh = -999999999;
inline constexpr int64_t kRectOutside = -999999999;

// Left, top, right, bottom, inclusive on both ends.
struct CgRect {
  int64_t left = 0;
  int64_t top = 0;
  int64_t right = 0;
  int64_t bottom = 0;
};
inline constexpr CgRect kEmptyPresentRect{kRectEmptyLow, kRectEmptyLow, kRectEmptyHigh, kRectEmptyHigh};
// What a rectangle clipped wholly away becomes; it stays outside at every
// further level.
inline constexpr CgRect kOutsideRect{kRectOutside, kRectOutside, kRectOutside, kRectOutside};

// 0, 0 .. width - 1, height - 1: an image of that size in its own
// coordinates.
constexpr CgRect RectOfSize(int64_t width, int64_t height) { return {0, 0, width - 1, height - 1}; }

// Whether the rectangle holds no pixel (an edge pair is inverted).
constexpr bool IsEmptyRect(const CgRect& r) { return r.left > r.right || r.top > r.bottom; }

constexpr bool IsOutsideRect(const CgRect& r) {
  return r.left == kRectOutside && r.top == kRectOutside && r.right == kRectOutside && r.bottom == kRectOutside;
}

// The common part; inverted when there is none.
constexpr CgRect IntersectRects(const CgRect& a, const CgRect& b) {
  return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
}

// The bounding box of both, whether or not they touch.
constexpr CgRect UniteRects(const CgRect& a, const CgRect& b) {
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

// Moves the rectangle by dx, dy; script positions may be far off, so the
// edges wrap instead of overflowing.
constexpr void OffsetRect(CgRect& r, int64_t dx, int64_t dy) {
  r.left = WrapAdd(r.left, dx);
  r.right = WrapAdd(r.right, dx);
  r.top = WrapAdd(r.top, dy);
  r.bottom = WrapAdd(r.bottom, dy);
}

// The extent of an inclusive edge pair as a clip size: at most what an
// int32 holds (a canvas is far smaller), negative when the pair is inverted.
inline int32_t InclusiveClipSize(int64_t first, int64_t last) {
  if (last < first) return -1;
  int64_t span;
  if (__builtin_sub_overflow(last, first, &span) || span >= std::numeric_limits<int32_t>::max()) {
    return std::numeric_limits<int32_t>::max();
  }
  return static_cast<int32_t>(span + 1);
}

// A width x height rectangle placed at x, y, clipped against `clip` by
// ClipRect. An inverted clip shows nothing.
inline BlitRect ClipPlacedRect(int64_t x, int64_t y, int32_t width, int32_t height, const CgRect& clip) {
  BlitRect rect;
  rect.x = x;
  rect.y = y;
  rect.width = width;
  rect.height = height;
  rect.clip_x = clip.left;
  rect.clip_y = clip.top;
  rect.clip_width = InclusiveClipSize(clip.left, clip.right);
  rect.clip_height = InclusiveClipSize(clip.top, clip.bottom);
  ClipRect(rect);
  return rect;
}

// The part of a clipped rectangle that shows, in the rectangle's own
// coordinates; inverted when nothing shows.
inline CgRect VisiblePartOf(const BlitRect& clipped) {
  if (clipped.Empty()) return {0, 0, -1, -1};
  return {clipped.source_x, clipped.source_y, clipped.source_x + clipped.clipped_width - 1,
          clipped.source_y + clipped.clipped_height - 1};
}

}  // namespace qv
