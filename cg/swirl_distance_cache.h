// The swirl's distance map, kept between swirls because its square roots
// are the costly part: one 16-bit distance from the centre per pixel of the
// rectangle size it was made for, rebuilt when a swirl of another size
// comes. It lives in the layer engine's state for the rest of the run.
#pragma once

#include <cstdint>
#include <vector>

namespace qv {

struct SwirlDistanceCache {
  int32_t width = 0, height = 0;
  std::vector<uint16_t> distances;  // row-major, width x height
};

}  // namespace qv
