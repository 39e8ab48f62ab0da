/*
 * Computes the expected pixels of the effects, either as a rectangle-sized picture or as a
 * full-size copy changed inside the rectangle. Codes 2 to 7 run one or two blur passes over
 * full-size pictures and are cut to the rectangle last, while the other rectangle effects cut
 * first and then rewrite each pixel from the source. No state is kept between calls, and the
 * source is never changed. Tone and saturation borrow their arithmetic from the color filters, so
 * for those two codes the result is no independent check of that arithmetic.
 */
#include "tests/cg/effect_reference.h"

#include <algorithm>
#include <cstdlib>

#include "pixels/color_filters.h"

namespace qv::test {
namespace {

// Tap k of the weighted blur for radius r, from the rule.
uint64_t Tap(int64_t k, int64_t r) {
  // Weights are flat within r/4 of the centre tap and halve with each step beyond. For r = 8, taps
  // 6 to 10 weigh 512, tap 5 weighs 256 and tap 0 weighs 8.
  const int64_t shift = std::max<int64_t>(0, std::llabs(k - r) - r / 4);
  // The cutoff also keeps the shift below 32, beyond which shifting a 32-bit value is undefined.
  return shift >= 10 ? 0 : 512u >> shift;
}

// One blur pass along rows (horizontal) or columns over the rectangle,
// from `in` to `out`, both full-size. Channels c0..c1-1.
void Pass(const Picture& in, Picture& out, Rect rect, int64_t r, bool horizontal, bool weighted, int c0, int c1) {
  // The two pictures must be distinct, because each window reads neighbours that an earlier step
  // would already have overwritten. Pixels outside the rectangle and channels outside the range
  // keep what `out` held.
  for (int64_t y = rect.top; y <= rect.bottom; ++y) {
    for (int64_t x = rect.left; x <= rect.right; ++x) {
      const int64_t pos = horizontal ? x : y, first = horizontal ? rect.left : rect.top;
      const int64_t last = horizontal ? rect.right : rect.bottom;
      // The window is clipped to the rectangle, not to the picture, so pixels beyond the rectangle
      // never bleed in.
      const int64_t lo = std::max(pos - r, first), hi = std::min(pos + r, last);
      uint64_t total = 0;
      // Taps count from the clipped start, not from pos - r. With r = 2 at the first pixel, the
      // three pixels in reach weigh 128, 256 and 512.
      for (int64_t k = 0; k <= hi - lo; ++k) total += weighted ? Tap(k, r) : 1;
      // This happens when the radius is far larger than the rectangle. With r = 100 and 10 pixels,
      // the smallest shift is 91 - 25 = 66, so every tap is zero and the division would be by
      // zero.
      const bool plain = total == 0;  // all taps zero: the plain mean
      if (plain) total = static_cast<uint64_t>(hi - lo + 1);
      for (int c = c0; c < c1; ++c) {
        uint64_t sum = 0;
        for (int64_t k = 0; k <= hi - lo; ++k) {
          const uint8_t* p = horizontal ? in.At(lo + k, y) : in.At(x, lo + k);
          sum += p[c] * (weighted && !plain ? Tap(k, r) : 1);
        }
        out.At(x, y)[c] = static_cast<uint8_t>(sum / total);
      }
    }
  }
}

Picture Cut(const Picture& full, Rect rect) {
  Picture cut{rect.right - rect.left + 1, rect.bottom - rect.top + 1, {}};
  // The bytes must be allocated before At is used for writing, since At only computes a pointer
  // and checks no bounds.
  cut.bytes.resize(static_cast<size_t>(cut.width) * cut.height * 4);
  for (int y = 0; y < cut.height; ++y)
    for (int x = 0; x < cut.width; ++x) std::copy_n(full.At(rect.left + x, rect.top + y), 4, cut.At(x, y));
  return cut;
}

// Codes 2-7: two passes (or one) through a full-size intermediate image.
Picture Blur(int32_t code, const Picture& source, Rect rect, uint32_t p1, bool transparent) {
  // A radius of 0 counts as 1. The 64-bit type keeps pos - r and pos + r from overflowing for any
  // p1.
  const int64_t r = std::max<int64_t>(p1, 1);
  Picture middle = source, out = source;
  const bool weighted = (code == 2 && transparent) || code == 6;
  int c0 = 0, c1 = transparent ? 4 : 3;
  // Code 6 blurs alpha alone, and so does code 7 when the source is transparent. An opaque code 7
  // blurs the three colours instead.
  if (code == 6 || (code == 7 && transparent)) c0 = 3, c1 = 4;
  if (code == 3) {
    Pass(source, out, rect, r, true, false, c0, c1);
  } else if (code == 4) {
    Pass(source, out, rect, r, false, false, c0, c1);
  } else {
    // Each pass rounds down to bytes, so rows before columns is part of the result and swapping
    // them could change pixels.
    Pass(source, middle, rect, r, true, weighted, c0, c1);
    Pass(middle, out, rect, r, false, weighted, c0, c1);
  }
  for (int64_t y = rect.top; y <= rect.bottom; ++y)
    for (int64_t x = rect.left; x <= rect.right; ++x) {
      // An alpha-only blur returns black colour channels, not the source's colours.
      if (c0 == 3) out.At(x, y)[0] = out.At(x, y)[1] = out.At(x, y)[2] = 0;
      if (c1 == 3) out.At(x, y)[3] = source.At(x, y)[3];
    }
  return Cut(out, rect);
}

int ClampByte(int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, 0, 255)); }

void PerPixel(int32_t code, const uint8_t* in, uint8_t* out, uint32_t p1) {
  const int64_t b = in[0], g = in[1], r = in[2];
  out[3] = in[3];
  switch (code) {
    case 1:
      // A p1 of 128 leaves the pixel unchanged. The sum is 64-bit, so p1 = 0xFFFFFFFF clamps to
      // 255 instead of wrapping.
      for (int i = 0; i < 3; ++i) out[i] = static_cast<uint8_t>(ClampByte(in[i] + int64_t{p1} - 128));
      break;
    case 28:
      for (int i = 0; i < 3; ++i) out[i] = static_cast<uint8_t>(255 - in[i]);
      break;
    case 39: {
      // The weights add up to 1024, so t is the grey level times 1048576. White gives B 210, G 254
      // and R 255 (clamped from 272), and black gives 0, 0 and 17.
      const int64_t t = (117 * b + 601 * g + 306 * r) * 1024;
      out[0] = static_cast<uint8_t>(ClampByte((t - 46347025) / 1048576));
      out[1] = static_cast<uint8_t>(ClampByte((t - 287585) / 1048576));
      out[2] = static_cast<uint8_t>(std::min<int64_t>(255, (t + 18748416) >> 20));
      break;
    }
    case 12:
      // Each channel has its own byte of p1, lowest first: 0x332211 gives blue 0x11, green 0x22
      // and red 0x33.
      for (int i = 0; i < 3; ++i) out[i] = ToneChannel(in[i], static_cast<int>(p1 >> (8 * i) & 0xFF));
      break;
    case 30: {
      // The cap comes before the signed cast, so a huge p1 becomes 256 and not a negative number.
      const auto s = SaturatePixel(in, static_cast<int32_t>(std::min<uint32_t>(p1, 256)));
      std::copy(s.begin(), s.end(), out);
      break;
    }
  }
}

}  // namespace

Picture ReferenceRectEffect(int32_t code, const Picture& source, Rect rect, uint32_t p1, bool transparent) {
  if (code >= 2 && code <= 7) return Blur(code, source, rect, p1, transparent);
  Picture out = Cut(source, rect);
  for (int y = 0; y < out.height; ++y)
    for (int x = 0; x < out.width; ++x) PerPixel(code, source.At(rect.left + x, rect.top + y), out.At(x, y), p1);
  return out;
}

Picture ReferenceInPlaceEffect(int32_t code, const Picture& source, Rect rect, uint32_t p1, uint32_t p2, int32_t mode,
                               uint8_t& flag) {
  if (code == 25 || code == 26) code = 24;  // the fill's other codes
  Picture out = source;
  // Only the fill's flag depends on this: a partial fill cannot vouch for the pixels around it.
  const bool whole =
      rect.left == 0 && rect.top == 0 && rect.right == source.width - 1 && rect.bottom == source.height - 1;
  if (code == 27) {
    // The ends are signed and may lie outside the picture. Widening them first keeps b - a from
    // overflowing. Alpha is kept on a's side and fades to nothing at b, so the order of a and b
    // sets the direction.
    const int64_t a = static_cast<int32_t>(p1), b = static_cast<int32_t>(p2);
    // The fade covers full rows: only the rectangle's top and bottom count, not its left and
    // right. For a = 10, b = 20 and x = 15 the factor is 255 - 127 = 128, so an alpha of 200
    // becomes 100. With the ends swapped the factor is 127.
    for (int64_t y = rect.top; y <= rect.bottom; ++y)
      for (int64_t x = 0; x < source.width; ++x) {
        uint8_t& alpha = out.At(x, y)[3];
        if (a < b) {
          if (x > b)
            alpha = 0;
          else if (x >= a)
            alpha = static_cast<uint8_t>(alpha * (255 - (x - a) * 255 / (b - a)) / 255);
        } else if (a > b) {
          if (x < b)
            alpha = 0;
          else if (x <= a)
            alpha = static_cast<uint8_t>(alpha * ((x - b) * 255 / (a - b)) / 255);
        } else if (x > a) {
          alpha = 0;
        }
      }
    flag = 1;
    return out;
  }
  for (int64_t y = rect.top; y <= rect.bottom; ++y)
    for (int64_t x = rect.left; x <= rect.right; ++x) {
      uint8_t* p = out.At(x, y);
      if (code == 19) {
        // Comparing the sum with 3 * p1 avoids rounding a mean. For p1 = 100 a sum of 299 turns
        // black and 300 turns white.
        const uint8_t v = p[0] + p[1] + p[2] < 3 * int64_t{p1} ? 0 : 255;
        p[0] = p[1] = p[2] = v;
      } else if (mode == 1 || mode == 3) {
        // Mode 1 forces opaque alpha, while mode 3 takes it from the top byte of p1. The bytes are
        // stored low first, which matches B, G, R, A.
        const uint32_t v = mode == 1 ? 0xFF000000u | (p1 & 0xFFFFFF) : p1;
        for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
      } else if (mode == 2) {
        p[3] = static_cast<uint8_t>(p1);
      }
    }
  if (code == 24 && (mode == 2 || mode == 3)) {
    const uint8_t alpha = static_cast<uint8_t>(mode == 2 ? p1 : p1 >> 24);
    // The flag clears only when an opaque alpha covers the whole picture. Mode 1 never gets here
    // and leaves the flag as it was given.
    flag = alpha == 255 && whole ? 0 : 1;
  }
  return out;
}

}  // namespace qv::test
