/*
 * Holds a constant table that ties each operation keyword to its checks and parameters, and turns
 * the rectangle keywords into edges and a target size. Small builders fill in what groups of rows
 * share. Rows stand in search order, not keyword order (62 comes before 57), so moving one can
 * change which operation wins when several keywords are given. BuildEditRects does not consult the
 * table; its caller decides whether to clamp.
 */
#include "cg/cg_edit_rows.h"

#include <algorithm>

#include "cg/pixel_effects.h"

namespace qv {
namespace {

using Op = EditOperation;

// p1_max has no default, so an effect row must name a limit or kNoP1Check.
constexpr EditRow Effect(uint8_t keyword, int16_t code, uint32_t p1_max, uint8_t mode = 0,
                         MessageNumber refused_with_rect = 0) {
  return {.keyword = keyword, .operation = Op::kEffect, .code = code, .mode = mode, .p1_max = p1_max,
          .refused_with_rect = refused_with_rect};
}
constexpr EditRow Resize(uint8_t keyword, int16_t method) {
  return {.keyword = keyword, .operation = Op::kResize, .code = method, .checks_target_size = true, .geometry = true};
}
// The operation is a parameter because keyword 37 does nothing yet demands a destination like the
// blits.
constexpr EditRow Between(uint8_t keyword, Op operation, bool geometry) {
  return {.keyword = keyword, .operation = operation, .needs_destination = kBlitWithoutDestinationMessage,
          .geometry = geometry};
}

// These limits apply to p1 as an unsigned value, so -1 counts as 4294967295 and exceeds them.
// kNoP1Check is that same largest value, which no p1 can exceed.
constexpr uint32_t kLevelMax = 256;
constexpr uint32_t kColourMax = 0xFFFFFF;
constexpr uint32_t kSwitchMax = 1;
constexpr uint32_t kTrimEdgesMax = 15;

// In the order the command looks for them.
constexpr EditRow kRows[] = {
    Resize(24, 10),
    Resize(25, 20),
    Resize(26, 30),
    Resize(27, 40),
    Resize(28, 50),
    {.keyword = 29, .operation = Op::kRotate, .code = 10, .refused_with_rect = kRotateWithRectMessage},
    {.keyword = 30, .operation = Op::kRotate, .code = 0, .refused_with_rect = kRotateWithRectMessage},
    Effect(31, kEffectSaturation, kLevelMax),
    Effect(32, kEffectColorTone, kColourMax),
    Effect(33, kEffectSepia, kColourMax),
    Effect(42, kEffectBrightness, kLevelMax),
    Effect(43, kEffectThreshold, kLevelMax),
    Effect(44, kEffectFlip, kSwitchMax),
    Effect(45, kEffectMirror, kSwitchMax),
    Effect(46, kEffectMosaic, kLevelMax, 0, kMosaicWithRectMessage),
    Effect(47, kEffectBlur, kLevelMax),
    Effect(48, kEffectBoxBlurH, kLevelMax),
    Effect(49, kEffectBoxBlurV, kLevelMax),
    Effect(50, kEffectBoxBlur, kLevelMax),
    Effect(51, kEffectShadowBlur, kLevelMax),
    Effect(52, kEffectShadowBoxBlur, kLevelMax),
    Effect(53, kEffectScatter, kLevelMax, 0, kScatterWithRectMessage),
    Effect(54, kEffectWaveRows, kNoP1Check, 1),
    Effect(55, kEffectWaveColumns, kNoP1Check, 2),
    Effect(56, kEffectWaveBoth, kNoP1Check, 3),
    Effect(62, kEffectSwirl, kNoP1Check),
    Effect(57, kEffectNegative, kSwitchMax),
    Effect(58, kEffectFill, kNoP1Check, 1),
    Effect(59, kEffectFill, kNoP1Check, 2),
    Effect(60, kEffectFill, kNoP1Check, 3),
    Effect(61, kEffectAlphaGradient, kNoP1Check),
    {.keyword = 63, .operation = Op::kFontSlot},
    {.keyword = 64, .operation = Op::kText},
    Between(34, Op::kBlit, true),
    Between(35, Op::kBlit, true),
    Between(36, Op::kBlit, true),
    Between(37, Op::kNothing, true),
    Between(38, Op::kBlit, true),
    Between(39, Op::kBlit, true),
    {.keyword = 40, .operation = Op::kTrim, .p1_max = kTrimEdgesMax},
    {.keyword = 41, .operation = Op::kCanvas, .geometry = true},
    {.keyword = 65, .operation = Op::kCopy, .code = kEffectCopyWithAttributes,
     .needs_destination = kCopyWithoutDestinationMessage},
    {.keyword = 66, .operation = Op::kCopy, .code = kEffectCopy, .needs_destination = kCopyWithoutDestinationMessage},
    {.keyword = 67, .operation = Op::kSwap, .code = 1, .refused_with_rect = kSwapWithRectMessage,
     .needs_destination = kSwapWithoutDestinationMessage},
    {.keyword = 68, .operation = Op::kSwap, .code = 2, .refused_with_rect = kSwapWithRectMessage,
     .needs_destination = kSwapWithoutDestinationMessage},
    {.keyword = 69, .operation = Op::kGpuPaste},
    {.keyword = 70, .operation = Op::kGpuSnapshot},
    {.keyword = 0, .operation = Op::kNoOperation},
};

// Holds a value inside 0 .. max (-1 for a source without width or height,
// which has no pixels for any operation to read).
template <typename T>
T ClampEdge(T value, T max) {
  // The upper bound is applied last so that it wins when max is negative: value 5 with max -1
  // gives 5, then -1. std::clamp would be undefined there, its bounds being reversed.
  return std::min<T>(std::max<T>(value, 0), max);
}

}  // namespace

std::span<const EditRow> CgEditRows() { return kRows; }

EditRects BuildEditRects(const EditRectKeywords& given, int32_t width, int32_t height, bool clamp) {
  EditRects r;
  r.left = given.Get(kEditLeft).value_or(0);
  r.top = given.Get(kEditLeft + 1).value_or(0);
  // Edges are inclusive, so an omitted right edge of a 640 wide source is 639.
  r.right = given.Get(kEditLeft + 2).value_or(width - 1);
  r.bottom = given.Get(kEditLeft + 3).value_or(height - 1);
  // This must precede the hundredths, which default to these edges: left 700 in a 640 wide source
  // becomes 639, then 63900.
  if (clamp) {
    r.left = ClampEdge(r.left, width - 1);
    r.right = ClampEdge(r.right, width - 1);
    r.top = ClampEdge(r.top, height - 1);
    r.bottom = ClampEdge(r.bottom, height - 1);
  }
  // A given hundredths keyword replaces the pixel value, even when it is 0. The pixels are widened
  // before multiplying, as 30000000 * 100 no longer fits 32 bits.
  const auto fine = [&](int keyword, int32_t pixels) -> int64_t {
    const std::optional<int32_t> value = given.Get(keyword);
    return value ? int64_t{*value} : int64_t{pixels} * 100;
  };
  r.left100 = fine(kEditLeft100, r.left);
  r.top100 = fine(kEditLeft100 + 1, r.top);
  r.right100 = fine(kEditLeft100 + 2, r.right);
  r.bottom100 = fine(kEditLeft100 + 3, r.bottom);
  // Hundredths given directly have not been clamped yet: 63950 in a 640 wide source becomes 63900.
  // Edges are held one by one and never swapped, so left 50 with right 10 stays inverted and
  // Width() gives -39.
  if (clamp) {
    const int64_t max_x = int64_t{width} * 100 - 100, max_y = int64_t{height} * 100 - 100;
    r.left100 = ClampEdge(r.left100, max_x);
    r.right100 = ClampEdge(r.right100, max_x);
    r.top100 = ClampEdge(r.top100, max_y);
    r.bottom100 = ClampEdge(r.bottom100, max_y);
  }
  // The target size is never clamped here, and 0 stands for an omitted one.
  r.target_width = given.Get(kEditTargetWidth).value_or(0);
  r.target_height = given.Get(kEditTargetHeight).value_or(0);
  r.target_width100 = fine(kEditTargetWidth100, r.target_width);
  r.target_height100 = fine(kEditTargetHeight100, r.target_height);
  return r;
}

}  // namespace qv
