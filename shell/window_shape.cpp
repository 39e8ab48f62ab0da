#include "shell/window_shape.h"

#include "cg/cg_record.h"
#include "core/engine.h"

namespace qv {
namespace {

// The shape ignores alpha: the layer's colours are what cut the window.
bool IsPureBlack(const uint8_t* pixel) { return pixel[0] == 0 && pixel[1] == 0 && pixel[2] == 0; }

}  // namespace

std::optional<std::vector<platform::ShapeRect>> BuildRegionFromBitmap(const platform::BgraImage& image) {
  if (image.pixels == nullptr || image.width <= 0 || image.height <= 0 ||
      image.stride < static_cast<ptrdiff_t>(image.width) * 4) {
    return std::nullopt;
  }
  std::vector<platform::ShapeRect> rectangles;
  for (int row = 0; row < image.height; ++row) {
    const uint8_t* pixels = image.pixels + row * image.stride;
    int x = 0;
    while (x < image.width) {
      if (IsPureBlack(pixels + static_cast<ptrdiff_t>(x) * 4)) {
        ++x;
        continue;
      }
      const int start = x;
      while (x < image.width && !IsPureBlack(pixels + static_cast<ptrdiff_t>(x) * 4)) ++x;
      rectangles.push_back({start, row, x, row + 1});
      if (rectangles.size() >= kMaxShapeRectangles) return std::nullopt;
    }
  }
  return rectangles;
}

int SetWindowShapeFromLayer(Engine& engine, int window, const CgRecord& layer) {
  // The layer's own colours, not a tone-filtered copy; a record whose image
  // is larger than its buffer has no pixels to read.
  if (layer.width > layer.allocated_width || layer.height > layer.allocated_height) return -1;
  const platform::BgraImage image{layer.own_buffer.get(), layer.width, layer.height,
                                  static_cast<ptrdiff_t>(layer.width) * 4};
  const std::optional<std::vector<platform::ShapeRect>> region = BuildRegionFromBitmap(image);
  if (!region) return -1;
  return engine.platform.windows->SetShape(window, *region) == platform::WindowResult::kFailed ? -1 : 0;
}

}  // namespace qv
