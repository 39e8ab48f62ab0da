// The nineteen blend modes and the lookup tables of blending, built once at
// start-up and read-only afterwards.
#pragma once

#include <array>
#include <cstdint>

namespace qv {

enum class BlendMode : uint8_t {
  kNormal = 0,
  kAdd = 1,
  kSubtract = 2,
  kMultiply = 3,
  kDivide = 4,
  kScreen = 5,
  kLighten = 6,
  kDarken = 7,
  kDifference = 8,
  kExclusion = 9,
  kOverlay = 10,
  kDodge = 11,
  kBurn = 12,
  kLinearBurn = 13,
  kHardLight = 14,
  kSoftLight = 15,
  kVividLight = 16,
  kLinearLight = 17,
  kPinLight = 18,
};
constexpr int kBlendModeCount = 19;
static_assert(static_cast<int>(BlendMode::kPinLight) + 1 == kBlendModeCount, "the modes run 0..18");
// The modes from multiply on have a 256 x 256 table of their own.
constexpr int kFirstTableMode = 3;

// A 256 x 256 table: entry [s·256 + d] for source byte s and destination d.
using ByteLookupTable = std::array<uint8_t, 65536>;

struct BlendTables {
  // [c][j] = (j − 255)·c/256 truncated, c = 0..256: the step toward a
  // target from d, indexed by 255 + target − d.
  std::array<std::array<int16_t, 512>, 257> opacity_delta;
  // [c][j] = c·(j − 255)/255 truncated; [c][255 + x] is c·x/255.
  std::array<std::array<int16_t, 512>, 257> product;
  // [c][k] = ⌊256·k/c⌋; row 0 is all zero.
  std::array<std::array<uint16_t, 256>, 256> alpha_ratio;
  // [k] = min(k, 255), indexed by s + d.
  std::array<uint8_t, 511> add_clamp;
  // [k] = max(k − 255, 0), indexed by 255 + s − d.
  std::array<uint8_t, 511> subtract_clamp;
  // The modes from multiply to pin light: [mode − kFirstTableMode].
  std::array<ByteLookupTable, kBlendModeCount - kFirstTableMode> lookup;

  const ByteLookupTable& Lookup(BlendMode mode) const { return lookup[static_cast<int>(mode) - kFirstTableMode]; }
};

// The result of a mode for source byte s over destination byte d at full
// opacity, from which every blend of the mode is derived.
uint8_t BlendModeResult(BlendMode mode, int s, int d);

// Fills every table. About 1.6 MB: keep the result on the heap.
void BuildBlendTables(BlendTables& tables);

}  // namespace qv
