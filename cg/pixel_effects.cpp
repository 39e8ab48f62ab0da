// The table from effect codes to their kernels.
#include "cg/pixel_effects.h"

namespace qv {
namespace {

// The flag must agree with the kernel: true means it expects a buffer of the whole source's size,
// false one of the rectangle's size.
struct EffectRow {
  int32_t code;
  EffectKernel kernel;
  bool in_place;
};

// Codes without a row here have no kernel in this module: the copies are
// command 2's own.
constexpr EffectRow kEffectRows[] = {
    {kEffectBrightness, EffectBrightness, false},
    {kEffectBlur, EffectBlur, false},
    {kEffectBoxBlurH, EffectBoxBlurH, false},
    {kEffectBoxBlurV, EffectBoxBlurV, false},
    {kEffectBoxBlur, EffectBoxBlur, false},
    {kEffectShadowBlur, EffectShadowBlur, false},
    {kEffectShadowBoxBlur, EffectShadowBoxBlur, false},
    {kEffectColorTone, EffectColorTone, false},
    {kEffectThreshold, EffectThreshold, true},
    {kEffectFill, EffectFill, true},
    {kEffectFillAlias1, EffectFill, true},
    {kEffectFillAlias2, EffectFill, true},
    {kEffectAlphaGradient, EffectAlphaGradient, true},
    {kEffectNegative, EffectNegative, false},
    {kEffectSaturation, EffectSaturation, false},
    {kEffectSepia, EffectSepia, false},
    {kEffectMirror, EffectMirror, false},
    {kEffectFlip, EffectFlip, false},
    {kEffectWaveRows, EffectWave, false},
    {kEffectWaveColumns, EffectWave, false},
    {kEffectWaveBoth, EffectWave, false},
    {kEffectScatter, EffectScatter, false},
    {kEffectMosaic, EffectMosaic, false},
    {kEffectSwirl, EffectSwirl, false},
};

// Returns the first match, so a repeated code would hide the later row. The pointer leads into the
// constant table and stays valid.
const EffectRow* FindRow(int32_t code) {
  for (const EffectRow& row : kEffectRows)
    if (row.code == code) return &row;
  return nullptr;
}

}  // namespace

// Codes may share a kernel: 24, 25 and 26 all give EffectFill. Code 9 has no row and gives null,
// so test the result before calling it.
EffectKernel FindEffectKernel(int32_t code) {
  const EffectRow* row = FindRow(code);
  return row != nullptr ? row->kernel : nullptr;
}

// False also covers a code without a row, so it does not prove that a kernel exists.
bool EffectWorksInPlace(int32_t code) {
  const EffectRow* row = FindRow(code);
  return row != nullptr && row->in_place;
}

}  // namespace qv
