// The operations of CGEDIT (command 2) that draw one CG into another: the
// source drawn over destination 1 with its opacity or with both opacities,
// the crossfade of the source and destination 1 into destination 2, and
// the difference and equality masks. The source's whole picture is placed
// at (x, y) of the destination and clipped to it; the destinations keep
// their sizes. Pixels are read from and written to each CG's own buffer.
#pragma once

#include <cstdint>

namespace qv {

struct Engine;
struct ObjectNode;

// The keywords of CGEDIT that select them.
enum BlitKeyword : int {
  kBlitOpacityKeyword = 34,
  kBlitBlendKeyword = 35,
  kBlitCrossfadeKeyword = 36,
  kBlitDiffMaskKeyword = 38,
  kBlitSameMaskKeyword = 39,
};

// The blit of `keyword` from `source` at (x, y): into destination 1, or for
// the crossfade from the source and destination 1 into destination 2 with
// p1 as its weight. 0; -1 only when a CG that is both read and written
// could not be copied aside (message 104030).
int CgEditBlit(Engine& engine, int keyword, ObjectNode* source, ObjectNode* destination1, ObjectNode* destination2,
               int64_t x, int64_t y, int64_t p1);

// The crossfade's weight for p1 (its low 32 bits, signed): min(p1, 255) + 1,
// and 0 (the source's picture) for any negative p1.
int CrossfadeWeight(int64_t p1);

}  // namespace qv
