// How a pixel effect of CGEDIT (command 2) reaches a CG: the kernel runs
// from the source CG's own pixels into a new buffer (or, for threshold,
// fill and alpha gradient without a destination, on the source itself),
// and the new buffer replaces the pixels of the CG that receives it.
#pragma once

#include <cstdint>

namespace qv {

struct Engine;
struct ObjectNode;

struct EffectRequest {
  int32_t code = 0;  // EffectCode (cg/pixel_effects.h)
  int32_t mode = 0;  // fill mode 1..3, wave mode 1..3
  // Inclusive; held inside the source before any kernel sees it.
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  uint32_t p1 = 0, p2 = 0;
};

// Runs the effect from `source` into `destination`, or into the source
// itself when `destination` is null. 0 on success, and when there is
// nothing to do: a CG without a pixel buffer or a rectangle that holds no
// pixel of it (nothing changes). -1 after the size box and 100010, or
// 104030, when the result buffer cannot be made (nothing changes either).
// The source is never written while it is read, also when the destination
// is the source or shares its record. The caller checks that a kernel
// exists for the code (copies 8 and 9 need none).
int CgApplyEffect(Engine& engine, const EffectRequest& request, ObjectNode* source, ObjectNode* destination);

// Copies the display attributes from one CG's record to another's:
// visibility, opacity, user values, position (pixels and hundredths), rule
// progress and softness, blend mode, has-transparency, both mask paths,
// scales, rotation centre, placement values, angles, second saturation and
// tone, second mask option and fade. Not the saturation, tone, priority,
// size, kind or pixels. 0 (also when either has no record).
int CgCopyAttributes(ObjectNode* source, ObjectNode* destination);

}  // namespace qv
