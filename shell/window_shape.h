// Shaped windows: a layer's pixels cut a window's outline. Every pure black
// pixel (B = G = R = 0, whatever its alpha) is left out; each row's runs of
// other pixels become one rectangle each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/windows.h"

namespace qv {

struct Engine;
struct CgRecord;

// A region holds fewer rectangles than this; a layer that needs this many
// cannot shape a window.
inline constexpr size_t kMaxShapeRectangles = 2000;

// The rectangles of the non-black runs of `image`, rows from the top, runs
// from the left. nullopt when the image holds no pixels or the shape would
// need kMaxShapeRectangles rectangles or more. An all-black image gives an
// empty list: nothing of the window stays visible.
std::optional<std::vector<platform::ShapeRect>> BuildRegionFromBitmap(const platform::BgraImage& image);

// Shapes host window `window` by the layer's pixels. 0, or -1 when the
// region could not be made or the window does not exist. A host without
// shaped windows keeps its rectangle (0).
int SetWindowShapeFromLayer(Engine& engine, int window, const CgRecord& layer);

}  // namespace qv
