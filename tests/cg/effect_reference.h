// The pixel effects written straight from their formulas, slowly and
// plainly, as the yardstick of the kernels: full-size intermediate images,
// every window summed afresh, every tap weighed from its rule.
#pragma once

#include <cstdint>
#include <vector>

namespace qv::test {

struct Picture {
  int32_t width = 0, height = 0;
  std::vector<uint8_t> bytes;  // B, G, R, A rows, width x 4 bytes each

  uint8_t* At(int64_t x, int64_t y) { return bytes.data() + (y * width + x) * 4; }
  const uint8_t* At(int64_t x, int64_t y) const { return bytes.data() + (y * width + x) * 4; }
};

struct Rect {
  int32_t left, top, right, bottom;
};

// The rectangle-sized result of code 1, 2, 3, 4, 5, 6, 7, 12, 28, 30 or 39
// for the source, rectangle, p1 and the source's transparency.
Picture ReferenceRectEffect(int32_t code, const Picture& source, Rect rect, uint32_t p1, bool transparent);

// The full-size result of code 19, 24 or 27 (mode: the fill's), and the
// has-transparency flag it decides (unchanged: `flag` as given).
Picture ReferenceInPlaceEffect(int32_t code, const Picture& source, Rect rect, uint32_t p1, uint32_t p2, int32_t mode,
                               uint8_t& flag);

}  // namespace qv::test
