/*
 * Works out the byte that each blend mode gives for one source and one destination byte, then
 * tabulates it. The formulas sit in an array indexed by mode number; BlendModeResult picks from
 * it, and BuildBlendTables calls that for every byte pair of the modes from multiply on. The other
 * tables hold weighting and clamping arithmetic that depends on no mode.
 */
#include "pixels/blend_tables.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>

namespace qv {
namespace {

int Product(int s, int d) { return s * d / 255; }

int Overlay(int s, int d) {
  if (d < 128) return Product(s, 2 * d);
  if (d == 128) return s;
  // At s = 255 the terms add up to exactly 255, so no clamp is needed. For s = 100, d = 200: 143 +
  // 43 = 186.
  return 2 * d - 257 + Product(s, 512 - 2 * d);
}

int SoftLight(int s, int d) {
  const double root = std::sqrt(256.0 - d);
  int result;
  if (s < 128) {
    const int k = static_cast<int>(16384.0 - root);
    // The shift rounds a negative step down: s = 0, d = 100 gives k = 16371, a step of -64 and the
    // result 36. At d = 10 the sum is -54, hence the final clamp.
    result = d + ((s - 128) * k >> 15);
  } else if (d <= 32) {
    const int k = static_cast<int>(16384.0 - root * (768 - 8 * d));
    result = d + ((s - 128) * k >> 15);
  } else {
    const int k = static_cast<int>(16384.0 - root);
    result = d + ((s - 128) * k >> 16);
  }
  return std::clamp(result, 0, 255);
}

int VividLight(int s, int d) {
  if (s == 0) return 0;
  if (s < 128) {
    // Zero s has already returned, so the divisor is at least 2. For s = 64, d = 200, 14025 / 128
    // rounds up to 110 and the result is 145.
    const int darkening = (255 * (255 - d) + 2 * s - 1) / (2 * s);  // rounded up
    return std::max(255 - darkening, 0);
  }
  // At s = 255 the divisor would be 0, so that value is answered separately, even for d = 0.
  if (s < 255) return std::min(255 * d / (510 - 2 * s), 255);
  return 255;
}

int Divide(int s, int d) {
  if (d == 0) return s == 0 ? 0 : 255;
  return std::min(255 * s / d, 255);
}

// L(s, d) of every mode, by BlendMode.
using ModeResult = int (*)(int s, int d);
// The order must follow the BlendMode values; the assertion below checks only the count.
constexpr ModeResult kModeResults[] = {
    [](int s, int) { return s; },                                                          // normal
    [](int s, int d) { return std::min(s + d, 255); },                                     // add
    [](int s, int d) { return std::max(s - d, 0); },                                       // subtract
    Product,                                                                               // multiply
    Divide,                                                                                // divide
    [](int s, int d) { return s + d - Product(s, d); },                                    // screen
    [](int s, int d) { return std::max(s, d); },                                           // lighten
    [](int s, int d) { return std::min(s, d); },                                           // darken
    [](int s, int d) { return std::abs(s - d); },                                          // difference
    [](int s, int d) { return s + d - 2 * Product(s, d); },                                // exclusion
    Overlay,                                                                               // overlay
    [](int s, int d) { return std::min(256 * d / (256 - s), 255); },                       // dodge
    [](int s, int d) { return std::max(255 - 256 * (255 - d) / (s + 1), 0); },             // burn
    [](int s, int d) { return std::max(s + d - 255, 0); },                                 // linear burn
    [](int s, int d) { return Overlay(d, s); },                                            // hard light
    SoftLight,                                                                             // soft light
    VividLight,                                                                            // vivid light
    [](int s, int d) { return std::clamp(d + 2 * s - 256, 0, 255); },                      // linear light
    [](int s, int d) { return s < 128 ? std::min(d, 2 * s) : std::max(d, 2 * s - 255); },  // pin light
};
static_assert(std::size(kModeResults) == kBlendModeCount, "one result per blend mode");

}  // namespace

// Both bytes must be 0..255; every formula then stays in that range and the cast loses nothing.
uint8_t BlendModeResult(BlendMode mode, int s, int d) {
  const auto index = static_cast<size_t>(mode);
  // A mode the engine does not know leaves the destination.
  return static_cast<uint8_t>(index < std::size(kModeResults) ? kModeResults[index](s, d) : d);
}

void BuildBlendTables(BlendTables& tables) {
  for (int c = 0; c <= 256; ++c) {
    for (int j = 0; j < 512; ++j) {
      // Division truncates toward zero, where a shift would round down: -5 at c = 100 gives -1,
      // not -2.
      tables.opacity_delta[c][j] = static_cast<int16_t>((j - 255) * c / 256);
      tables.product[c][j] = static_cast<int16_t>(c * (j - 255) / 255);
    }
  }
  tables.alpha_ratio[0].fill(0);
  // Starts at 1 to avoid dividing by zero; the largest entry, 65280, still fits 16 bits.
  for (int c = 1; c < 256; ++c) {
    for (int k = 0; k < 256; ++k) tables.alpha_ratio[c][k] = static_cast<uint16_t>(256 * k / c);
  }
  for (int k = 0; k < 511; ++k) {
    tables.add_clamp[k] = static_cast<uint8_t>(std::min(k, 255));
    tables.subtract_clamp[k] = static_cast<uint8_t>(std::max(k - 255, 0));
  }
  for (int mode = kFirstTableMode; mode < kBlendModeCount; ++mode) {
    ByteLookupTable& table = tables.lookup[mode - kFirstTableMode];
    for (int s = 0; s < 256; ++s) {
      for (int d = 0; d < 256; ++d) table[s * 256 + d] = BlendModeResult(static_cast<BlendMode>(mode), s, d);
    }
  }
}

}  // namespace qv
