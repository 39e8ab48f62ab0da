// Resizing a CG (command 2's keywords 24 to 28): a rectangle of the source
// into an image of a new size, in the source itself or in destination 1,
// by nearest, bilinear, bicubic, 2 x 2 supersampled bilinear or filtered
// resampling.
#pragma once

#include <cstdint>

namespace qv {

struct Engine;
struct ObjectNode;
struct EditRow;
struct EditRects;

// The methods; 20 + v, 30 + v, 40 + v and 50 + v exist for v = 1 only.
enum ResizeMethod : int64_t {
  kResizeNearest = 10,
  kResizeBilinear = 21,
  kResizeBicubic = 31,
  kResizeSupersampled = 41,
  kResizeFiltered = 51,
};

struct ResizeRequest {
  // The source rectangle, inclusive, and the target size, in 1/100 pixel;
  // the pixel values are these divided by 100, truncating toward zero.
  int64_t left100 = 0, top100 = 0, right100 = 0, bottom100 = 0;
  int64_t target_width100 = 0, target_height100 = 0;
  int64_t method = 0;
};

// Resizes `source` into `destination`, or into the source itself when
// `destination` is null. The result is written into the target's buffer
// when that is already tw x th, or, when the target's resize option is set,
// when it is wider and taller (the target then becomes tw x th); otherwise
// into a new buffer (a target without a buffer always gets one). A source
// is never written while it is read: resizing a CG into itself always
// makes a new buffer. The target's has-transparency flag becomes the
// source's, its filtered copy is dropped, and it is invalidated before and
// after. Methods other than the five leave the target transparent black at
// the new size.
//
// 0, also when the source has no pixels (nothing changes); -1 after the
// size box and 100010, or 104030, when no buffer could be had, and when
// the worker pool was shut down under the resize.
int CgResize(Engine& engine, ObjectNode* source, ObjectNode* destination, const ResizeRequest& request);

// Command 2's resize row: the method is the row's base plus the value of
// its keyword (keyword 24 is always 10), the rectangle and target size
// those of `rects`.
int CgResizeEditRow(Engine& engine, const EditRow& row, ObjectNode* source, ObjectNode* destination,
                    const EditRects& rects);

}  // namespace qv
