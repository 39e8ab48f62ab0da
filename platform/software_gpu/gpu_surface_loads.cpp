// The helper library's surface loads: a surface into another with format
// conversion, and a texture from a 32-bit BMP image in memory.
#include <cstring>
#include <vector>

#include "platform/software_gpu/gpu_device_core.h"
#include "platform/software_gpu/gpu_helpers.h"

namespace qv::platform::gpu {
namespace {

// Reads byte by byte, so p needs no alignment. The top byte is widened to unsigned before its
// shift, since 0x80 or more shifted by 24 does not fit an int.
uint32_t ReadU32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
uint16_t ReadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// Rounds a row of channels to 4 bits, carrying the error to the right and
// to the next row (weights 7, 3, 5, 1 sixteenths).
void DitherRowTo4Bits(std::vector<ColorF>& row, std::vector<ColorF>& below, std::vector<ColorF>& carried) {
  const size_t n = row.size();
  // Errors for the row below gather in a buffer of their own, because `carried` still holds this
  // row's and is added to as the walk moves right.
  std::vector<ColorF> next(n);
  for (size_t x = 0; x < n; ++x) {
    float* c = &row[x].r;
    const float* in = &carried[x].r;
    for (int k = 0; k < 4; ++k) {
      // Saturating first drops carried error that would leave [0, 1]. A want of 0.5 gives step
      // int(8.0) = 8, so got is 0.5333 and the error −0.0333; the right neighbour receives
      // −0.0146, and another 0.5 there becomes 0.4854 and rounds to step 7.
      const float want = Saturate(c[k] + in[k]);
      const float got = static_cast<float>(static_cast<int>(want * 15.0f + 0.5f)) / 15.0f;
      const float error = want - got;
      c[k] = got;
      // At either end of the row, the share that would fall outside is dropped.
      if (x + 1 < n) (&carried[x + 1].r)[k] += error * 7.0f / 16.0f;
      if (x > 0) (&next[x - 1].r)[k] += error * 3.0f / 16.0f;
      (&next[x].r)[k] += error * 5.0f / 16.0f;
      if (x + 1 < n) (&next[x + 1].r)[k] += error * 1.0f / 16.0f;
    }
  }
  below = std::move(next);
}

}  // namespace

// Handles, locks, filter bits and rectangles are checked before a pixel is touched, so a refused
// call leaves the destination as it was. The filter kind is only validated: both rectangles must
// have the same size, so nothing is resampled.
GpuResult LoadSurfaceFromSurface(GpuDevice& device, GpuSurface destination, const GpuRect* destination_rect,
                                 GpuSurface source, const GpuRect* source_rect, uint32_t filter) {
  DeviceCore& c = *device.core();
  SurfaceObject* dst = c.FindSurface(destination.id);
  SurfaceObject* src = c.FindSurface(source.id);
  const uint32_t kind = filter & 0xFF;
  if (dst == nullptr || src == nullptr || dst->locked || src->locked || kind < kFilterNone || kind > kFilterBox ||
      (filter & ~(0xFFu | kFilterDitherDiffusion)) != 0) {
    return GpuResult::kInvalidCall;
  }
  PixelStore& to = *dst->pixels;
  PixelStore& from = *src->pixels;
  auto resolve = [](const GpuRect* r, const PixelStore& px, GpuRect* out) {
    if (r == nullptr) {
      *out = GpuRect{0, 0, static_cast<int32_t>(px.width), static_cast<int32_t>(px.height)};
      return true;
    }
    *out = *r;
    // An empty rectangle, or one reaching outside its surface, is refused rather than clipped.
    return r->left >= 0 && r->top >= 0 && r->left < r->right && r->top < r->bottom &&
           r->right <= static_cast<int32_t>(px.width) && r->bottom <= static_cast<int32_t>(px.height);
  };
  GpuRect dr, sr;
  if (!resolve(destination_rect, to, &dr) || !resolve(source_rect, from, &sr)) return GpuResult::kInvalidCall;
  if (dr.right - dr.left != sr.right - sr.left || dr.bottom - dr.top != sr.bottom - sr.top) {
    return GpuResult::kNotAvailable;
  }
  if (GpuResult f = c.faults->Take(GpuCall::kLoadSurfaceFromSurface); f != GpuResult::kOk) return f;
  if (c.lost()) return GpuResult::kDeviceLost;
  const uint32_t w = static_cast<uint32_t>(dr.right - dr.left), h = static_cast<uint32_t>(dr.bottom - dr.top);
  const uint32_t sbpp = BytesPerPixel(from.format), dbpp = BytesPerPixel(to.format);
  const bool dither = (filter & kFilterDitherDiffusion) != 0 && to.format == GpuFormat::kA4R4G4B4;
  std::vector<ColorF> row(w), carried(dither ? w : 0), below;
  for (uint32_t y = 0; y < h; ++y) {
    const uint8_t* in = from.Row(static_cast<uint32_t>(sr.top) + y) + static_cast<size_t>(sr.left) * sbpp;
    uint8_t* out = to.Row(static_cast<uint32_t>(dr.top) + y) + static_cast<size_t>(dr.left) * dbpp;
    for (uint32_t x = 0; x < w; ++x) row[x] = ReadPixel(from.format, in + static_cast<size_t>(x) * sbpp);
    if (dither) {
      // The row now holds multiples of 1/15, and the errors it leaves become the next row's input;
      // the first row starts from zeros.
      DitherRowTo4Bits(row, below, carried);
      carried = std::move(below);
    }
    for (uint32_t x = 0; x < w; ++x) WritePixel(to.format, out + static_cast<size_t>(x) * dbpp, row[x]);
  }
  return GpuResult::kOk;
}

// The caller's handle is cleared first and set only after the last row is written, so a failure
// past the null check leaves it at none.
GpuResult CreateTextureFromImageInMemory(GpuDevice& device, const uint8_t* image, size_t size, GpuUsage usage,
                                         GpuFormat format, GpuPool pool, GpuTexture* texture) {
  if (texture == nullptr) return GpuResult::kInvalidCall;
  *texture = GpuTexture{};
  constexpr size_t kHeaders = 14 + 40;
  // The size test comes first: it covers the signature and the header fields read below.
  if (image == nullptr || size < kHeaders || image[0] != 'B' || image[1] != 'M') return GpuResult::kInvalidCall;
  const uint32_t data_offset = ReadU32(image + 10), info_size = ReadU32(image + 14);
  const int32_t width = static_cast<int32_t>(ReadU32(image + 18)), height = static_cast<int32_t>(ReadU32(image + 22));
  // Accepts one plane of uncompressed 32-bit pixels, with an info header of 40 bytes or longer.
  // INT32_MIN is refused because negating it below would overflow.
  if (info_size < 40 || ReadU16(image + 26) != 1 || ReadU16(image + 28) != 32 || ReadU32(image + 30) != 0 ||
      width <= 0 || height == 0 || height == INT32_MIN) {
    return GpuResult::kInvalidCall;
  }
  const uint32_t w = static_cast<uint32_t>(width);
  const uint32_t h = static_cast<uint32_t>(height < 0 ? -height : height);
  if (w > kMaxSurfaceSide || h > kMaxSurfaceSide) return GpuResult::kInvalidCall;
  const uint64_t bytes = static_cast<uint64_t>(w) * h * 4;
  // The offset is compared with size before the subtraction, which therefore cannot wrap. A 2 x 2
  // image at offset 54 needs 16 bytes of pixels, so size must be at least 70.
  if (data_offset < kHeaders || data_offset > size || bytes > size - data_offset) return GpuResult::kInvalidCall;
  if (GpuResult f = device.core()->faults->Take(GpuCall::kCreateTextureFromImage); f != GpuResult::kOk) return f;
  GpuTexture made;
  if (GpuResult r = device.CreateTexture(w, h, 1, usage, format, pool, &made); r != GpuResult::kOk) return r;
  PixelStore& px = *device.core()->FindTexture(made.id)->pixels;
  const uint32_t bpp = BytesPerPixel(format);
  for (uint32_t y = 0; y < h; ++y) {
    const uint32_t source_row = height > 0 ? h - 1 - y : y;  // positive height: bottom-up
    // Rows of 4-byte pixels are already multiples of four bytes, so BMP row padding never arises
    // and w * 4 is the full stride.
    const uint8_t* in = image + data_offset + static_cast<size_t>(source_row) * w * 4;
    uint8_t* out = px.Row(y);
    for (uint32_t x = 0; x < w; ++x) {
      // The bytes lie as B, G, R, A, which read little-endian give the 0xAARRGGBB word UnpackArgb
      // takes. The fourth byte is used as alpha, so an image that leaves it zero loads as
      // transparent where the format keeps alpha.
      WritePixel(format, out + static_cast<size_t>(x) * bpp, UnpackArgb(ReadU32(in + static_cast<size_t>(x) * 4)));
    }
  }
  *texture = made;
  return GpuResult::kOk;
}

}  // namespace qv::platform::gpu
