// Small pure helpers shared by the window back ends: where a centred window
// goes, and which part of a present or fill lands inside a client area.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/windows.h"

namespace qv::platform {

inline bool IsEngineWindowIndex(int window) { return window >= 0 && window < kEngineWindowCount; }

// The frame round a client area: how far the outer window reaches beyond it
// on each side (the top edge holds the caption).
struct FrameEdges {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};

// `point` moved by (dx, dy), held within the range of int: a window may sit
// anywhere a script puts it, and a point beside it must not wrap round.
inline ScreenPoint OffsetPoint(ScreenPoint point, int64_t dx, int64_t dy) {
  const auto saturate = [](int64_t value) {
    return static_cast<int>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
  };
  return ScreenPoint{saturate(point.x + dx), saturate(point.y + dy)};
}

// The client's top-left corner on the desktop: as the back end reports it,
// or with the frame's sides and bottom edge equally wide and the rest of
// its height above the client.
inline ScreenPoint ClientOriginOf(const WindowInfo& info) {
  if (info.client_origin) return *info.client_origin;
  const FrameSize frame = FrameSizeOf(info);
  const int side = frame.width / 2;
  return OffsetPoint(ScreenPoint{info.outer.x, info.outer.y}, side, int64_t{frame.height} - side);
}

// The outer top-left corner of a window centred in `work_area` by its client
// size: left + width / 2 - client width / 2, each half truncated toward zero.
ScreenPoint CentreInWorkArea(const Rect& work_area, int client_width, int client_height);

// An image a present may read: pixels, a positive size and rows that hold
// their width.
inline bool IsUsableImage(const BgraImage& image) {
  return image.pixels != nullptr && image.width > 0 && image.height > 0 &&
         image.stride >= static_cast<ptrdiff_t>(image.width) * 4;
}

// One rectangle copy after clipping: `width` x `height` pixels from
// (source_x, source_y) of the image to (dest_x, dest_y) of the client.
struct BlitPlan {
  int source_x = 0;
  int source_y = 0;
  int dest_x = 0;
  int dest_y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const BlitPlan&) const = default;
};

// Clips `source` against the image and the destination against the client,
// keeping the two in step; nullopt when nothing is left. Safe for any int
// values (no overflow).
std::optional<BlitPlan> PlanBlit(int image_width, int image_height, const Rect& source, ScreenPoint destination,
                                 int client_width, int client_height);

// `area` clipped to a client of this size; nullopt when nothing is left.
std::optional<Rect> ClipToClient(const Rect& area, int client_width, int client_height);

// Copies B, G and R of `width` x `height` pixels and sets A to 255, as a
// screen shows them: the copy of every present, at the speed of a memory
// copy (16 bytes per step).
void CopyPixelsOpaque(const uint8_t* source, ptrdiff_t source_stride, uint8_t* dest, ptrdiff_t dest_stride, int width,
                      int height);
// The same one byte at a time: the scalar reference the copy is tested
// against.
void CopyPixelsOpaqueReference(const uint8_t* source, ptrdiff_t source_stride, uint8_t* dest, ptrdiff_t dest_stride,
                               int width, int height);

}  // namespace qv::platform
