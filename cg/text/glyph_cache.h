// The glyphs drawn so far, before colouring: for each face, size, height,
// weight, character and mode the measured advance and the cell's coverage
// as the blits read it from the canvas. Redrawing a message line then costs
// only the colouring and the writes. The cache holds at most a fixed number
// of bytes and drops the least recently used glyphs beyond it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <unordered_map>
#include <vector>

namespace qv {

// 1-bit glyphs (anti-alias other than 1) and 4 x 4 oversampled ones.
enum class GlyphMode : uint8_t { kMonochrome = 0, kSmooth = 1 };

struct GlyphKey {
  int32_t face = 0;
  int32_t size = 0;
  int32_t height = 0;
  uint16_t character = 0;
  uint8_t bold = 0;
  GlyphMode mode = GlyphMode::kMonochrome;
  bool operator==(const GlyphKey&) const = default;
};

struct GlyphKeyHash {
  size_t operator()(const GlyphKey& key) const {
    uint64_t h = static_cast<uint32_t>(key.face);
    h = h * 1000003u ^ static_cast<uint32_t>(key.size);
    h = h * 1000003u ^ static_cast<uint32_t>(key.height);
    h = h * 1000003u ^ (uint64_t{key.character} << 9 | uint64_t{key.bold} << 1 | static_cast<uint64_t>(key.mode));
    return static_cast<size_t>(h ^ (h >> 29));
  }
};

struct CachedGlyph {
  int32_t advance = 0;
  int32_t measured_height = 0;
  int32_t cell_width = 0;   // s
  int32_t cell_height = 0;  // t
  // Cell rows from the top that have canvas rows behind them; rows below
  // are not written.
  int32_t rows = 0;
  // Per cell pixel, row by row: 1 for ink and 0 for background (1-bit), or
  // the alpha of its coverage (anti-aliased).
  std::vector<uint8_t> coverage;
};

inline constexpr size_t kGlyphCacheByteLimit = size_t{8} << 20;

struct GlyphCache {
  using Order = std::list<GlyphKey>;  // most recently used first
  struct Entry {
    CachedGlyph glyph;
    Order::iterator place;
  };
  std::unordered_map<GlyphKey, Entry, GlyphKeyHash> entries;
  Order order;
  size_t bytes = 0;
  size_t byte_limit = kGlyphCacheByteLimit;
};

// The glyph, made the most recently used one; null when it is not cached.
const CachedGlyph* FindCachedGlyph(GlyphCache& cache, const GlyphKey& key);
// Stores the glyph (replacing one of the same key), then drops the least
// recently used others while the cache holds more than its limit.
const CachedGlyph& StoreCachedGlyph(GlyphCache& cache, const GlyphKey& key, CachedGlyph glyph);
void ClearGlyphCache(GlyphCache& cache);

}  // namespace qv
