// A CG's own pixels seen as rows: what the operations between CGs read and
// write. The own buffer, never the tone-filtered copy that the compositor
// may be showing: that copy is made again from the own buffer whenever the
// CG is drawn, so anything written into it would be lost.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cg/cg_record.h"
#include "render/pixel_layout.h"

namespace qv {

struct PixelsView {
  uint8_t* pixels = nullptr;
  int32_t width = 0, height = 0;

  uint8_t* At(int64_t x, int64_t y) const {
    return pixels + (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * kBytesPerPixel;
  }
  size_t Bytes() const { return static_cast<size_t>(width) * static_cast<size_t>(height) * kBytesPerPixel; }
};

// The record's own pixels, or false when it holds none of its size (a CG
// just made by command 2, a record never loaded).
inline bool OwnPixels(CgRecord* record, PixelsView& view) {
  if (record == nullptr || !HoldsPixelsOfItsSize(*record)) return false;
  view = {record->own_buffer.get(), record->width, record->height};
  return true;
}

}  // namespace qv
