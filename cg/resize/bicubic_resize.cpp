#include "cg/resize/bicubic_resize.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "render/pixel_layout.h"

namespace qv {
namespace {

constexpr int kTaps = 4;

// One target row's or column's taps: the source index of tap 0 (the one at
// -1), the kernel weight of each tap and whether it lies inside the source.
struct CubicTaps {
  int64_t first = 0;
  int32_t weight[kTaps] = {};
  bool inside[kTaps] = {};
};

// Pixels first..end - 1 of an axis map inside the source: past the leading
// ones that fall before it, up to the first that falls outside again.
struct CubicAxis {
  std::vector<CubicTaps> taps;
  int32_t first = 0;
  int32_t end = 0;
};

// Tap distances (1/256 pixel) for the fraction f of taps -1, 0, +1, +2.
void TapDistances(int f, int (&distance)[kTaps]) {
  distance[0] = 256 + f;
  distance[1] = f;
  distance[2] = 256 - f;
  distance[3] = 512 - f;
}

CubicAxis BuildAxis(int32_t low, int32_t high, int32_t source_size, int32_t pixels) {
  const std::array<int32_t, kCubicKernelEntries>& kernel = CubicKernelTable();
  CubicAxis axis;
  axis.taps.resize(static_cast<size_t>(pixels));
  const int64_t extent = int64_t{high} - low + 1;
  auto source_index = [&](int32_t j, int64_t& position) {
    position = ((int64_t{j} * 65536) / pixels) * extent >> 8;
    return low + (position >> 8);
  };
  int64_t position = 0;
  while (axis.first < pixels && source_index(axis.first, position) < 0) ++axis.first;
  axis.end = axis.first;
  for (; axis.end < pixels; ++axis.end) {
    const int64_t index = source_index(axis.end, position);
    if (index < 0 || index >= source_size) break;
    CubicTaps& taps = axis.taps[static_cast<size_t>(axis.end)];
    int distance[kTaps];
    TapDistances(static_cast<int>(position & 255), distance);
    taps.first = index - 1;
    for (int k = 0; k < kTaps; ++k) {
      taps.weight[k] = kernel[static_cast<size_t>(distance[k])];
      const int64_t tap = index - 1 + k;
      taps.inside[k] = tap >= 0 && tap < source_size;
    }
  }
  return axis;
}

uint8_t* OutputRow(const BicubicRequest& request, int32_t row) {
  return request.output + static_cast<size_t>(row) * static_cast<size_t>(request.target_width) * kBytesPerPixel;
}

void CubicPixel(const BicubicRequest& request, const CubicTaps& row_taps, const CubicTaps& column_taps,
                uint8_t* out) {
  int32_t sum[kBytesPerPixel] = {};
  int32_t weight_sum = 0;
  for (int ty = 0; ty < kTaps; ++ty) {
    if (!row_taps.inside[ty]) continue;
    const uint8_t* row = request.source + static_cast<size_t>(row_taps.first + ty) *
                                              static_cast<size_t>(request.source_width) * kBytesPerPixel;
    for (int tx = 0; tx < kTaps; ++tx) {
      if (!column_taps.inside[tx]) continue;
      // Truncated toward zero, also for the kernel's negative lobes.
      const int32_t weight = row_taps.weight[ty] * column_taps.weight[tx] / 256;
      const uint8_t* pixel = row + static_cast<size_t>(column_taps.first + tx) * kBytesPerPixel;
      for (int c = 0; c < kBytesPerPixel; ++c) sum[c] += pixel[c] * weight;
      weight_sum += weight;
    }
  }
  const int32_t divisor = weight_sum == 0 ? 1 : weight_sum;
  for (int c = 0; c < kBytesPerPixel; ++c) out[c] = static_cast<uint8_t>(std::clamp(sum[c] / divisor, 0, 255));
}

}  // namespace

const std::array<int32_t, kCubicKernelEntries>& CubicKernelTable() {
  static const std::array<int32_t, kCubicKernelEntries> table = [] {
    std::array<int32_t, kCubicKernelEntries> k{};
    for (int i = 0; i < kCubicKernelEntries; ++i) {
      const double d = i / 256.0;
      const double value = d <= 1.0 ? 1.0 - 2.0 * d * d + d * d * d : 4.0 - 8.0 * d + 5.0 * d * d - d * d * d;
      k[static_cast<size_t>(i)] = static_cast<int32_t>(256.0 * value);  // truncates toward 0
    }
    return k;
  }();
  return table;
}

void ResizeBicubic(const BicubicRequest& request) {
  const int32_t width = request.target_width, height = request.target_height;
  if (width <= 0 || height <= 0 || request.output == nullptr) return;
  const size_t row_bytes = static_cast<size_t>(width) * kBytesPerPixel;
  if (request.source == nullptr || request.source_width <= 0 || request.source_height <= 0) {
    std::memset(request.output, 0, row_bytes * static_cast<size_t>(height));
    return;
  }
  const CubicAxis rows = BuildAxis(request.top, request.bottom, request.source_height, height);
  const CubicAxis columns = BuildAxis(request.left, request.right, request.source_width, width);
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* out = OutputRow(request, y);
    if (y < rows.first || y >= rows.end) {
      std::memset(out, 0, row_bytes);
      continue;
    }
    std::memset(out, 0, static_cast<size_t>(columns.first) * kBytesPerPixel);
    std::memset(out + static_cast<size_t>(columns.end) * kBytesPerPixel, 0,
                static_cast<size_t>(width - columns.end) * kBytesPerPixel);
    const CubicTaps& row_taps = rows.taps[static_cast<size_t>(y)];
    for (int32_t x = columns.first; x < columns.end; ++x) {
      CubicPixel(request, row_taps, columns.taps[static_cast<size_t>(x)], out + static_cast<size_t>(x) * kBytesPerPixel);
    }
  }
}

}  // namespace qv
