// A CG's pixels seen as rows, as the operations between CGs read and write
// them. They write into the own buffer, never into the tone-filtered copy
// that the compositor may be showing: that copy is made again from the own
// buffer whenever the CG is drawn, so anything written into it would be
// lost. They read what a CG shows, the filtered copy included.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cg/cg_record.h"
#include "pixels/pixel_layout.h"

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

// What an operation that writes `receiver` reads of `source`: the pixels
// the source shows (its tone- or saturation-filtered copy while the
// compositor applies one), except when the receiver is the source's own
// record: its result is filtered again whenever it is drawn, so it is made
// from the own pixels, filtered once.
inline uint8_t* PixelsReadFor(const CgRecord& source, const CgRecord& receiver) {
  return &source == &receiver ? source.own_buffer.get() : source.pixels;
}

// The record's pixels as PixelsReadFor gives them to `receiver`, or false
// as OwnPixels.
inline bool PixelsToRead(CgRecord* record, const CgRecord& receiver, PixelsView& view) {
  if (record == nullptr || !HoldsPixelsOfItsSize(*record)) return false;
  view = {PixelsReadFor(*record, receiver), record->width, record->height};
  return true;
}

}  // namespace qv
