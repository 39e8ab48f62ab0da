// The pixel effects that command 2 runs on a CG: per-pixel colour changes,
// blurs, fills and alpha ramps, each a kernel of its own that reads the
// source CG's own pixels (never the compositor's filtered copy).
//
// A kernel either writes the processed rectangle into a new buffer of the
// rectangle's size (source position (x, y) lands at (x - left, y - top)),
// or, for the in-place family (threshold, fill, alpha gradient), changes
// the rectangle of a full-size buffer: the source itself when there is no
// output, else the output after the kernel has copied the whole source
// into it.
#pragma once

#include <cstdint>

#include "cg/swirl_distance_cache.h"

namespace qv {

// The effect codes command 2 hands over (no other codes exist).
enum EffectCode : int32_t {
  kEffectBrightness = 1,
  kEffectBlur = 2,
  kEffectBoxBlurH = 3,
  kEffectBoxBlurV = 4,
  kEffectBoxBlur = 5,
  kEffectShadowBlur = 6,
  kEffectShadowBoxBlur = 7,
  kEffectCopyWithAttributes = 8,
  kEffectCopy = 9,
  kEffectScatter = 10,
  kEffectMirror = 11,
  kEffectColorTone = 12,
  kEffectThreshold = 19,
  kEffectMosaic = 20,
  kEffectWaveRows = 21,
  kEffectWaveColumns = 22,
  kEffectWaveBoth = 23,
  kEffectFill = 24,
  kEffectFillAlias1 = 25,  // acts as kEffectFill
  kEffectFillAlias2 = 26,  // acts as kEffectFill
  kEffectAlphaGradient = 27,
  kEffectNegative = 28,
  kEffectSaturation = 30,
  kEffectFlip = 38,
  kEffectSepia = 39,
  kEffectSwirl = 40,
};

// Everything a kernel is given. Sizes are in pixels; the rectangle is
// inclusive and already clamped to the source by the caller.
struct EffectArgs {
  // rect_width x rect_height pixels, or width x height for the in-place
  // family; null when the in-place family works on `source` itself.
  uint8_t* output = nullptr;
  // The source's own buffer, width x height pixels (written only by the
  // in-place family without an output).
  uint8_t* source = nullptr;
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  int32_t width = 0, height = 0;            // W, H of the source
  int32_t rect_width = 0, rect_height = 0;  // right - left + 1, bottom - top + 1
  uint32_t p1 = 0;
  uint32_t p2 = 0;                      // wave phase, gradient end
  bool source_has_transparency = false;  // blurs 2-5 and 7
  int32_t mode = 0;                      // fill 1..3, wave 1..3
  // Fill and alpha gradient decide the has-transparency flag of the CG
  // that receives their result and store it here.
  uint8_t* receiver_has_transparency = nullptr;
  // Scatter's generator; null: the C library's rand().
  int (*random)() = nullptr;
  // The swirl's distance map, kept between calls; null: a map of the call's
  // own.
  SwirlDistanceCache* swirl_cache = nullptr;
};

using EffectKernel = void (*)(const EffectArgs& args);

// The kernel of a code, or null when this build has none for it (copies 8
// and 9 are done by command 2 itself).
EffectKernel FindEffectKernel(int32_t code);

// Threshold, fill (24-26) and alpha gradient work on a full-size buffer.
bool EffectWorksInPlace(int32_t code);

void EffectBrightness(const EffectArgs& args);
void EffectBlur(const EffectArgs& args);
void EffectBoxBlurH(const EffectArgs& args);
void EffectBoxBlurV(const EffectArgs& args);
void EffectBoxBlur(const EffectArgs& args);
void EffectShadowBlur(const EffectArgs& args);
void EffectShadowBoxBlur(const EffectArgs& args);
void EffectColorTone(const EffectArgs& args);
void EffectThreshold(const EffectArgs& args);
void EffectFill(const EffectArgs& args);
void EffectAlphaGradient(const EffectArgs& args);
void EffectNegative(const EffectArgs& args);
void EffectSaturation(const EffectArgs& args);
void EffectSepia(const EffectArgs& args);
// The distortions: they move whole pixels rather than change colours.
void EffectMirror(const EffectArgs& args);
void EffectFlip(const EffectArgs& args);
void EffectWave(const EffectArgs& args);  // mode 1 rows, 2 columns, 3 both
void EffectScatter(const EffectArgs& args);
void EffectMosaic(const EffectArgs& args);
void EffectSwirl(const EffectArgs& args);

}  // namespace qv
