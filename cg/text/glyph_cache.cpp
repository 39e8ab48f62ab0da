/*
 * Keeps glyphs in a hash map and a recency list, tied together by the list iterator in each map
 * entry; storing, dropping and clearing update both along with the byte total.
 */
#include "cg/text/glyph_cache.h"

#include <utility>

namespace qv {
namespace {

size_t BytesOf(const CachedGlyph& glyph) { return glyph.coverage.capacity() + sizeof(CachedGlyph) + sizeof(GlyphKey); }

void Drop(GlyphCache& cache, const GlyphKey& key) {
  auto found = cache.entries.find(key);
  if (found == cache.entries.end()) return;
  cache.bytes -= BytesOf(found->second.glyph);
  // The key may live in this very list node, as in the eviction loop, so the lookup comes first
  // and nothing reads the key after this.
  cache.order.erase(found->second.place);
  cache.entries.erase(found);
}

}  // namespace

const CachedGlyph* FindCachedGlyph(GlyphCache& cache, const GlyphKey& key) {
  auto found = cache.entries.find(key);
  if (found == cache.entries.end()) return nullptr;
  cache.order.splice(cache.order.begin(), cache.order, found->second.place);
  return &found->second.glyph;
}

const CachedGlyph& StoreCachedGlyph(GlyphCache& cache, const GlyphKey& key, CachedGlyph glyph) {
  Drop(cache, key);
  // Counted before the move below takes the coverage buffer away, so that Drop later subtracts the
  // same amount.
  cache.bytes += BytesOf(glyph);
  cache.order.push_front(key);
  auto [entry, inserted] = cache.entries.emplace(key, GlyphCache::Entry{std::move(glyph), cache.order.begin()});
  // The newest glyph stays even when it alone is above the limit.
  while (cache.bytes > cache.byte_limit && cache.order.size() > 1) Drop(cache, cache.order.back());
  return entry->second.glyph;
}

void ClearGlyphCache(GlyphCache& cache) {
  cache.entries.clear();
  cache.order.clear();
  cache.bytes = 0;
}

}  // namespace qv
