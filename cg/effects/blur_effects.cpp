// The blurs of a rectangle: box means with running sums (codes 3, 4, 5 and
// 7) and the weighted blur (codes 2 and 6), built from the passes of
// blur_passes.h. The rectangle is blurred on its own: windows stop at its
// edges.
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "cg/effects/blur_passes.h"
#include "cg/effects/effect_area.h"
#include "cg/pixel_effects.h"

namespace qv {
namespace {

using effects::ChannelRange;
using effects::EffectArea;
using effects::MutablePixelBlock;
using effects::PixelBlock;

// What the output's untouched channels become after the passes.
enum class Finish { kNone, kSourceAlpha, kBlackColour };

struct BlurJob {
  EffectArea area;
  int64_t radius;
  effects::RectPixels in;  // what `source` reads
  PixelBlock source;
  MutablePixelBlock output;
};

// r = p1, at least 1.
int64_t RadiusOf(const EffectArgs& args) { return std::max<int64_t>(args.p1, 1); }

void CopyRectangle(const BlurJob& job) {
  for (int64_t y = 0; y < job.area.height; ++y)
    std::memcpy(job.output.pixels + y * job.output.stride, job.source.pixels + y * job.source.stride,
                static_cast<size_t>(job.area.rect_stride));
}

void FinishOutput(const BlurJob& job, Finish finish) {
  if (finish == Finish::kNone) return;
  for (int64_t y = 0; y < job.area.height; ++y) {
    uint8_t* to = job.output.pixels + y * job.output.stride;
    const uint8_t* from = job.source.pixels + y * job.source.stride;
    for (int64_t x = 0; x < job.area.width; ++x) {
      if (finish == Finish::kSourceAlpha) {
        to[x * kBytesPerPixel + kAlphaByte] = from[x * kBytesPerPixel + kAlphaByte];
      } else {
        for (int c = 0; c < kColourBytes; ++c) to[x * kBytesPerPixel + c] = 0;
      }
    }
  }
}

// The job of an effect call, or false when the arguments are unusable.
bool MakeJob(const EffectArgs& args, BlurJob& job) {
  if (args.output == nullptr || !effects::CheckEffectArea(args, job.area)) return false;
  if (!effects::ReadRectangle(args, job.area, job.in)) return false;
  job.radius = RadiusOf(args);
  job.source = {job.in.first_row, job.in.stride};
  job.output = {args.output, job.area.rect_stride};
  return true;
}

// Runs `first` from the source into an intermediate block of the
// rectangle's size and `second` from there into the output. Without memory
// for the intermediate block the rectangle is handed on unchanged.
template <class FirstPass, class SecondPass>
void TwoPasses(const BlurJob& job, FirstPass first, SecondPass second) {
  const int64_t w = job.area.width, h = job.area.height;
  try {
    std::vector<uint8_t> intermediate(static_cast<size_t>(job.area.rect_stride * h));
    const MutablePixelBlock middle{intermediate.data(), job.area.rect_stride};
    first(job.source, middle, w, h);
    second(PixelBlock{middle.pixels, middle.stride}, job.output, w, h);
  } catch (const std::bad_alloc&) {
    CopyRectangle(job);
  }
}

// Codes 3, 4 and 5: `horizontal` and `vertical` say which passes run. A
// source without transparency has its colour averaged and keeps its alpha.
void BoxBlur(const EffectArgs& args, bool horizontal, bool vertical, ChannelRange transparent_channels,
             Finish transparent_finish) {
  BlurJob job{};
  if (!MakeJob(args, job)) return;
  const bool transparent = args.source_has_transparency;
  const ChannelRange channels = transparent ? transparent_channels : effects::kColourChannels;
  const int64_t r = job.radius;
  const auto h_pass = [&](PixelBlock in, MutablePixelBlock out, int64_t w, int64_t h) {
    effects::BoxPassHorizontal(in, out, w, h, r, channels);
  };
  const auto v_pass = [&](PixelBlock in, MutablePixelBlock out, int64_t w, int64_t h) {
    effects::BoxPassVertical(in, out, w, h, r, channels);
  };
  try {
    if (horizontal && vertical)
      TwoPasses(job, h_pass, v_pass);
    else if (horizontal)
      h_pass(job.source, job.output, job.area.width, job.area.height);
    else
      v_pass(job.source, job.output, job.area.width, job.area.height);
  } catch (const std::bad_alloc&) {
    CopyRectangle(job);
  }
  FinishOutput(job, transparent ? transparent_finish : Finish::kSourceAlpha);
}

// The weighted passes on `channels`, both directions.
void WeightedBlur(const BlurJob& job, ChannelRange channels, Finish finish) {
  try {
    const int64_t longer_side = std::max(job.area.width, job.area.height);
    const effects::BlurWeights weights = effects::BuildBlurWeights(job.radius, longer_side);
    const int64_t r = job.radius;
    TwoPasses(
        job,
        [&](PixelBlock in, MutablePixelBlock out, int64_t w, int64_t h) {
          effects::WeightedPassHorizontal(in, out, w, h, r, weights, channels);
        },
        [&](PixelBlock in, MutablePixelBlock out, int64_t w, int64_t h) {
          effects::WeightedPassVertical(in, out, w, h, r, weights, channels);
        });
  } catch (const std::bad_alloc&) {
    CopyRectangle(job);
  }
  FinishOutput(job, finish);
}

}  // namespace

void EffectBoxBlurH(const EffectArgs& args) { BoxBlur(args, true, false, effects::kAllChannels, Finish::kNone); }

void EffectBoxBlurV(const EffectArgs& args) { BoxBlur(args, false, true, effects::kAllChannels, Finish::kNone); }

void EffectBoxBlur(const EffectArgs& args) { BoxBlur(args, true, true, effects::kAllChannels, Finish::kNone); }

// Without transparency exactly the box blur; with it, the box passes on
// the alpha alone over black.
void EffectShadowBoxBlur(const EffectArgs& args) {
  BoxBlur(args, true, true, effects::kAlphaChannel, Finish::kBlackColour);
}

// Without transparency the plain mean of each window, which is the box
// blur; with it, all four channels weighted.
void EffectBlur(const EffectArgs& args) {
  if (!args.source_has_transparency) {
    EffectBoxBlur(args);
    return;
  }
  BlurJob job{};
  if (MakeJob(args, job)) WeightedBlur(job, effects::kAllChannels, Finish::kNone);
}

// The weighted passes on the alpha alone, over black, whatever the
// source's transparency.
void EffectShadowBlur(const EffectArgs& args) {
  BlurJob job{};
  if (MakeJob(args, job)) WeightedBlur(job, effects::kAlphaChannel, Finish::kBlackColour);
}

}  // namespace qv
