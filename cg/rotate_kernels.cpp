/*
 * Turns a picture about its centre by walking the output and working out which source position
 * belongs to each pixel. PrepareTurn rejects bad sizes and finishes turns that are plain copies or
 * go to RotateNearest; ForEachRowSpan draws the rest row by row. RotationRowSpan solves for the
 * columns whose source position is inside the picture, so the rounding a kernel uses must match
 * the `toward_zero` it passes.
 */
#include "cg/rotate_kernels.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "cg/bilinear_pixel.h"
#include "pixels/pixel_layout.h"

namespace qv {
namespace {

constexpr double kPi = 3.1415926535;
constexpr int64_t kOne = 65536;  // 1.0 in 16.16
constexpr int32_t kFullTurn = 360;

// Division in C++ truncates toward zero, so an inexact quotient of operands with opposite signs is
// lowered by one: -7 / 2 gives -3 and becomes -4. CeilDiv gets its result by negating twice, 7
// over 2 giving 4.
int64_t FloorDiv(int64_t a, int64_t b) {
  const int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}
int64_t CeilDiv(int64_t a, int64_t b) { return -FloorDiv(-a, b); }

// Narrows [first, last] to the integers x with lo <= slope x + offset <= hi.
void NarrowSpan(RowSpan& span, int64_t slope, int64_t offset, int64_t lo, int64_t hi) {
  // A constant position is inside for the whole row or for none of it. A 4 x 4 picture at 90
  // degrees has cos_f 0 and, in row 0, the offset 4 * 65536, one above `hi`, so the span becomes
  // empty.
  if (slope == 0) {
    if (offset < lo || offset > hi) span.last = span.first - 1;
    return;
  }
  if (slope > 0) {
    span.first = std::max(span.first, CeilDiv(lo - offset, slope));
    span.last = std::min(span.last, FloorDiv(hi - offset, slope));
  } else {
    // Dividing by a negative slope reverses the inequalities, so `hi` bounds the first column and
    // `lo` the last.
    span.first = std::max(span.first, CeilDiv(hi - offset, slope));
    span.last = std::min(span.last, FloorDiv(lo - offset, slope));
  }
}

// The source position of output (0, y) in 16.16; along the row x adds
// cos_f to sx and sin_f to sy.
struct RowStart {
  int64_t sx, sy;
};
// Applies the inverse turn about the centre, so column half_width of row half_height maps to
// itself. Both coordinates are linear in x, which NarrowSpan depends on.
RowStart StartOfRow(const RotationSetup& s, int64_t y) {
  return {-s.cos_f * s.half_width - s.sin_f * (y - s.half_height) + kOne * s.half_width,
          -s.sin_f * s.half_width + s.cos_f * (y - s.half_height) + kOne * s.half_height};
}

const uint8_t* PixelAt(const uint8_t* pixels, int64_t width, int64_t x, int64_t y) {
  return pixels + (y * width + x) * kBytesPerPixel;
}

uint32_t Load(const uint8_t* pixels, int64_t width, int64_t x, int64_t y) {
  uint32_t value;
  std::memcpy(&value, PixelAt(pixels, width, x, y), kBytesPerPixel);
  return value;
}

void FillColumns(uint8_t* row, int64_t first, int64_t last, ByteFillRoutine fill) {
  if (first <= last) fill(row + first * kBytesPerPixel, (last - first + 1) * kBytesPerPixel, 0);
}

// Angles 0 and 180 are whole-pixel copies in every kernel. True when the
// angle was one of them.
bool CopyStraight(uint8_t* output, const uint8_t* source, int64_t width, int64_t height, int32_t angle) {
  if (angle == 0) {
    std::memcpy(output, source, static_cast<size_t>(width * height * kBytesPerPixel));
    return true;
  }
  if (angle != 180) return false;
  // The half turn mirrors pixel indices, not positions about the centre. For width 4 the centre
  // formula would send column 0 to source column 4, outside the picture.
  for (int64_t y = 0; y < height; ++y) {
    uint8_t* out = output + y * width * kBytesPerPixel;
    for (int64_t x = 0; x < width; ++x)
      std::memcpy(out + x * kBytesPerPixel, PixelAt(source, width, width - 1 - x, height - 1 - y), kBytesPerPixel);
  }
  return true;
}

// What every kernel does alike: it checks the sizes, copies at 0 and 180
// degrees and, unless it is the tested nearest kernel itself, hands 90 and
// 270 to that kernel. True when the kernel still has to draw the turn in
// `setup`.
bool PrepareTurn(uint8_t* output, const uint8_t* source, int32_t sw, int32_t sh, int32_t ow, int32_t oh, int32_t angle,
                 ByteFillRoutine fill, bool quarter_turns_by_nearest, RotationSetup& setup) {
  if (output == nullptr || source == nullptr || sw <= 0 || sh <= 0 || sw != ow || sh != oh || fill == nullptr) {
    return false;
  }
  setup = SetupRotation(angle, sw, sh);
  // RotateNearest passes false for the flag; with true it would call itself without end. The
  // result is false after the hand-over because nothing is left to draw.
  if (quarter_turns_by_nearest && (setup.angle == 90 || setup.angle == 270)) {
    RotateNearest(output, source, sw, sh, ow, oh, angle, fill);
    return false;
  }
  return !CopyStraight(output, source, sw, sh, setup.angle);
}

// The fill outside each row's span, and `inside(out_pixel, sx, sy)` for
// every column of it.
template <class Inside>
void ForEachRowSpan(uint8_t* output, int32_t width, int32_t height, const RotationSetup& setup, bool toward_zero,
                    ByteFillRoutine fill, Inside inside) {
  for (int64_t y = 0; y < height; ++y) {
    uint8_t* row = output + y * int64_t{width} * kBytesPerPixel;
    const RowSpan span = RotationRowSpan(setup, width, height, y, toward_zero);
    if (fill != nullptr) {
      // An empty span can have `first` beyond the row's end or `last` before its start, and the
      // two margin fills below would then write outside the row.
      if (span.first > span.last) {
        FillColumns(row, 0, width - 1, fill);
        continue;
      }
      FillColumns(row, 0, span.first - 1, fill);
      FillColumns(row, span.last + 1, width - 1, fill);
    }
    const RowStart start = StartOfRow(setup, y);
    int64_t sx = start.sx + setup.cos_f * span.first, sy = start.sy + setup.sin_f * span.first;
    for (int64_t x = span.first; x <= span.last; ++x, sx += setup.cos_f, sy += setup.sin_f)
      inside(row + x * kBytesPerPixel, sx, sy);
  }
}

}  // namespace

RotationSetup SetupRotation(int32_t angle, int32_t width, int32_t height) {
  RotationSetup s;
  // The remainder keeps the dividend's sign, so a full turn is added and reduced again: -90
  // becomes 270.
  s.angle = static_cast<int32_t>(((int64_t{angle} % kFullTurn) + kFullTurn) % kFullTurn);
  const double theta = s.angle * kPi / 180;
  s.sin_f = static_cast<int64_t>(std::trunc(65536.0 * std::sin(theta)));
  s.cos_f = static_cast<int64_t>(std::trunc(65536.0 * std::cos(theta)));
  s.half_width = width / 2;
  s.half_height = height / 2;
  return s;
}

RowSpan RotationRowSpan(const RotationSetup& setup, int32_t width, int32_t height, int64_t y, bool toward_zero) {
  RowSpan span{0, int64_t{width} - 1};
  const RowStart start = StartOfRow(setup, y);
  // Rounding toward zero takes positions down to -1 + 1/65536 to pixel 0.
  const int64_t lowest = toward_zero ? -(kOne - 1) : 0;
  // Both axes shrink the same span, and an empty one stays empty. The upper limit is the last
  // position that still rounds down to the final pixel, 4 * 65536 - 1 for width 4.
  NarrowSpan(span, setup.cos_f, start.sx, lowest, int64_t{width} * kOne - 1);
  NarrowSpan(span, setup.sin_f, start.sy, lowest, int64_t{height} * kOne - 1);
  return span;
}

void RotateNearest(uint8_t* output, const uint8_t* source, int32_t source_width, int32_t source_height,
                   int32_t output_width, int32_t output_height, int32_t angle, ByteFillRoutine fill) {
  RotationSetup setup;
  if (!PrepareTurn(output, source, source_width, source_height, output_width, output_height, angle, fill, false,
                   setup)) {
    return;
  }
  const int64_t width = source_width, height = source_height;
  ForEachRowSpan(output, source_width, source_height, setup, false, fill, [&](uint8_t* out, int64_t sx, int64_t sy) {
    const int64_t x = sx >> 16, y = sy >> 16;
    if (x >= 0 && x < width && y >= 0 && y < height) std::memcpy(out, PixelAt(source, width, x, y), kBytesPerPixel);
  });
}

void RotateNearestSpan(uint8_t* output, const uint8_t* source, int32_t source_width, int32_t source_height,
                       int32_t output_width, int32_t output_height, int32_t angle, ByteFillRoutine fill) {
  RotationSetup setup;
  if (!PrepareTurn(output, source, source_width, source_height, output_width, output_height, angle, fill, true,
                   setup)) {
    return;
  }
  const int64_t width = source_width, height = source_height;
  // The null leaves the margins as they were. `fill` must still be given, because PrepareTurn
  // refuses null and RotateNearest writes the margins with it at 90 and 270 degrees.
  ForEachRowSpan(output, source_width, source_height, setup, true, nullptr,
                 [&](uint8_t* out, int64_t sx, int64_t sy) {
                   const int64_t x = sx / kOne, y = sy / kOne;  // toward zero
                   if (x >= 0 && x < width && y >= 0 && y < height) {
                     std::memcpy(out, PixelAt(source, width, x, y), kBytesPerPixel);
                   }
                 });
}

void RotateBilinear(uint8_t* output, const uint8_t* source, int32_t source_width, int32_t source_height,
                    int32_t output_width, int32_t output_height, int32_t angle, ByteFillRoutine fill) {
  RotationSetup setup;
  if (!PrepareTurn(output, source, source_width, source_height, output_width, output_height, angle, fill, true,
                   setup)) {
    return;
  }
  const int64_t width = source_width, height = source_height;
  // The second column lies |cos| pixels to the right, the second row |sin|
  // pixels below.
  const int64_t step_x = std::abs(setup.cos_f), step_y = std::abs(setup.sin_f);
  ForEachRowSpan(output, source_width, source_height, setup, false, fill, [&](uint8_t* out, int64_t sx, int64_t sy) {
    const int64_t x0 = sx >> 16, y0 = sy >> 16, x1 = (sx + step_x) >> 16, y1 = (sy + step_y) >> 16;
    // The steps are below one pixel here, so x1 may equal x0: at 45 degrees (step 46340) a
    // fraction below 19196 stays in the same column. This test keeps Load from reading past the
    // last column or row.
    if (x0 < 0 || y0 < 0 || x1 >= width || y1 >= height) return;
    // The top 8 of the 16 fraction bits become the weights: sx = 98304, which is 1.5 pixels, gives
    // fx = 128.
    const int fx = static_cast<int>((sx >> 8) & 255), fy = static_cast<int>((sy >> 8) & 255);
    const uint32_t mixed = BilinearPixelSse2(Load(source, width, x0, y0), Load(source, width, x1, y0),
                                             Load(source, width, x0, y1), Load(source, width, x1, y1), fx, fy);
    std::memcpy(out, &mixed, kBytesPerPixel);
  });
}

}  // namespace qv
