#include "cg/cg_blits.h"

#include <algorithm>
#include <cstring>

#include "cg/blit_mask_rows.h"
#include "cg/cg_pixels_view.h"
#include "cg/cg_record.h"
#include "core/engine.h"
#include "pixels/clip_rect.h"

namespace qv {
namespace {

// The source's whole picture placed at (x, y) of `target`, clipped to it.
BlitRect PlaceOnto(const PixelsView& source, int64_t x, int64_t y, const PixelsView& target) {
  BlitRect rect;
  rect.x = x;
  rect.y = y;
  rect.width = source.width;
  rect.height = source.height;
  rect.clip_width = target.width;
  rect.clip_height = target.height;
  ClipRect(rect);
  return rect;
}

// Calls row(destination row, source row, pixels) for every clipped row.
template <typename Row>
void ForEachRow(const BlitRect& rect, const PixelsView& source, const PixelsView& destination, Row row) {
  for (int64_t r = 0; r < rect.clipped_height; ++r) {
    row(destination.At(rect.destination_x, rect.destination_y + r), source.At(rect.source_x, rect.source_y + r),
        ptrdiff_t{rect.clipped_width});
  }
}

// A CG that is read while it is written (the source named as its own
// destination, or two names sharing one record: then its own pixels are
// read) is read from a copy, so that no row is read after it was drawn
// into. False after message 104030.
bool ReadApartFrom(Engine& engine, PixelsView& read, const PixelsView& written, PixelBuffer& copy) {
  if (read.pixels != written.pixels) return true;
  copy = CgAllocPixels(engine, read.width, read.height, nullptr);
  if (copy == nullptr) return false;
  std::memcpy(copy.get(), read.pixels, read.Bytes());
  read.pixels = copy.get();
  return true;
}

// The new own pixels are what the CG shows from now on: a tone-filtered
// copy of the old ones is dropped, and the compositor filters anew.
void PixelsChanged(Engine& engine, CgRecord& written) {
  CgDropFilteredCopy(written);
  engine.cg->layers_changed = 1;
}

int ClampedOpacity(int16_t opacity) { return std::clamp<int>(opacity, 0, kFullWeight); }

// Keywords 34, 35, 38 and 39: the source drawn into destination 1, row by
// row, through `row`. The flag of destination 1 is set first, also when
// nothing of the source falls inside it.
template <typename Row>
int BlitIntoDestination(Engine& engine, CgRecord& source, CgRecord& destination, int64_t x, int64_t y, Row row) {
  destination.has_transparency = 1;
  PixelsView from, to;
  if (!PixelsToRead(&source, destination, from) || !OwnPixels(&destination, to)) return 0;
  const BlitRect rect = PlaceOnto(from, x, y, to);
  if (rect.Empty()) return 0;
  PixelBuffer copy;
  if (!ReadApartFrom(engine, from, to, copy)) return -1;
  ForEachRow(rect, from, to, row);
  PixelsChanged(engine, destination);
  return 0;
}

int BlitOpacity(Engine& engine, CgRecord& source, CgRecord& destination, int64_t x, int64_t y) {
  const int opacity = ClampedOpacity(source.opacity);
  // An invisible source changes nothing, not even the flag.
  if (opacity == 0) return 0;
  const PixelPrimitiveTable& p = engine.render.primitives;
  return BlitIntoDestination(engine, source, destination, x, y, [&](uint8_t* d, const uint8_t* s, ptrdiff_t n) {
    if (opacity == kFullWeight) {
      p.over_alpha(d, s, n * kBytesPerPixel);
    } else {
      p.over_alpha_opacity(d, s, opacity, n * kBytesPerPixel);
    }
  });
}

// The destination's alpha is scaled by its own opacity before the source
// goes over it.
int BlitBlend(Engine& engine, CgRecord& source, CgRecord& destination, int64_t x, int64_t y) {
  const int opacity = ClampedOpacity(source.opacity);
  const int scale = ClampedOpacity(destination.opacity);
  const PixelPrimitiveTable& p = engine.render.primitives;
  return BlitIntoDestination(engine, source, destination, x, y, [&](uint8_t* d, const uint8_t* s, ptrdiff_t n) {
    if (opacity == kFullWeight) {
      p.over_scaled_alpha(d, s, scale, n * kBytesPerPixel);
    } else {
      p.over_scaled_alpha_opacity(d, s, scale, opacity, n * kBytesPerPixel);
    }
  });
}

// Destination 2's rows from the source's and destination 1's pixels at the
// same source position. Destination 1 may be smaller than the source: only
// the part of the source it covers is drawn.
int Crossfade(Engine& engine, CgRecord& source, CgRecord& first, CgRecord* into, int64_t x, int64_t y, int64_t p1) {
  if (into == nullptr) return 0;
  into->has_transparency = 1;
  PixelsView from, other, to;
  if (!PixelsToRead(&source, *into, from) || !PixelsToRead(&first, *into, other) || !OwnPixels(into, to)) return 0;
  BlitRect rect = PlaceOnto(from, x, y, to);
  rect.clipped_width = static_cast<int32_t>(std::min<int64_t>(rect.clipped_width, other.width - rect.source_x));
  rect.clipped_height = static_cast<int32_t>(std::min<int64_t>(rect.clipped_height, other.height - rect.source_y));
  if (rect.Empty()) return 0;
  PixelBuffer source_copy, first_copy;
  if (!ReadApartFrom(engine, from, to, source_copy) || !ReadApartFrom(engine, other, to, first_copy)) return -1;
  const int weight = CrossfadeWeight(p1);
  const PixelPrimitiveTable& p = engine.render.primitives;
  for (int64_t r = 0; r < rect.clipped_height; ++r) {
    const int64_t sy = rect.source_y + r;
    p.crossfade(to.At(rect.destination_x, rect.destination_y + r), from.At(rect.source_x, sy),
                other.At(rect.source_x, sy), weight, ptrdiff_t{rect.clipped_width} * kBytesPerPixel);
  }
  PixelsChanged(engine, *into);
  return 0;
}

}  // namespace

int CrossfadeWeight(int64_t p1) {
  const auto value = static_cast<int32_t>(p1);
  return std::max(std::min(value, 255) + 1, 0);
}

int CgEditBlit(Engine& engine, int keyword, ObjectNode* source_node, ObjectNode* destination1, ObjectNode* destination2,
               int64_t x, int64_t y, int64_t p1) {
  CgRecord* source = CgRecordOf(source_node);
  CgRecord* first = CgRecordOf(destination1);
  if (source == nullptr || first == nullptr) return 0;
  switch (keyword) {
    case kBlitOpacityKeyword:
      return BlitOpacity(engine, *source, *first, x, y);
    case kBlitBlendKeyword:
      return BlitBlend(engine, *source, *first, x, y);
    case kBlitCrossfadeKeyword:
      return Crossfade(engine, *source, *first, CgRecordOf(destination2), x, y, p1);
    case kBlitDiffMaskKeyword:
      return BlitIntoDestination(engine, *source, *first, x, y, DiffMaskRow);
    case kBlitSameMaskKeyword:
      return BlitIntoDestination(engine, *source, *first, x, y, SameMaskRow);
    default:
      return 0;
  }
}

}  // namespace qv
