// The operations of CGEDIT (command 2) that change a CG's canvas: the trim
// to the pixels above an alpha threshold, and the expansion or cropping of
// the canvas by margins. Both write into destination 1 when there is one,
// else into the source itself, and read the source's own pixels: a source
// without pixels changes nothing.
#pragma once

#include <cstdint>

#include "cg/cg_pixels_view.h"

namespace qv {

struct Engine;
struct ObjectNode;

// Edge flags of the trim: a set bit trims that edge.
enum TrimEdge : uint32_t {
  kTrimRight = 1,
  kTrimLeft = 2,
  kTrimBottom = 4,
  kTrimTop = 8,
};

// Inclusive bounds; empty when right < left.
struct PixelBox {
  int32_t left = 0, top = 0, right = -1, bottom = -1;
  bool Empty() const { return right < left || bottom < top; }
};

// The box the trim keeps of `image`: the bounding box of the pixels whose
// alpha exceeds `threshold`, with each edge whose flag is clear put back at
// the image's edge. Empty when an edge is to be trimmed and no pixel
// counts.
PixelBox TrimBox(const PixelsView& image, uint32_t edges, int8_t threshold);

// Trim with p1 as the edge flags (0 .. 15) and p2's low byte, signed, as the
// alpha threshold. A trim that keeps nothing leaves the target the 1 x 1
// transparent image. 0, or -1 when no buffer could be had (the size box and
// 100010, or 104030; the target is unchanged).
int CgTrim(Engine& engine, ObjectNode* source, ObjectNode* destination, int64_t p1, int64_t p2);

// Margins added to each side; negative margins crop.
struct CanvasMargins {
  int32_t left = 0, right = 0, top = 0, bottom = 0;
};

// A canvas of the source's size plus the margins, filled with the
// transparent pixel, with the source's picture at (left, top). A size below
// 1 shows "リサイズ後のサイズが不正です。" and returns -1; a size no buffer can
// take returns -1 after the size box and 100010, or 104030. Nothing
// changes then.
int CgExpandCanvas(Engine& engine, ObjectNode* source, ObjectNode* destination, const CanvasMargins& margins);

}  // namespace qv
