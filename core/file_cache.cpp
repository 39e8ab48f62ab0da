/*
 * Keeps preloaded file bytes in banks ordered from oldest to newest and finds them again by
 * resolved name. An insert first resolves its name, which searches this same cache through
 * LocateFile, and then either moves the entry it finds in the bank or reads the bytes and appends
 * them. The public functions take the cache's mutex themselves, so a caller must not hold it
 * already. Bank and entry numbers in a location are positions at the time of the search; a later
 * insert or removal can shift them.
 */
#include "core/file_cache.h"

#include <algorithm>

#include "base/sjis.h"
#include "core/engine.h"
#include "core/file_locator.h"

namespace qv {

namespace {

bool ValidBank(int bank) { return bank >= 0 && bank < kFileCacheBankCount; }

// The position of `name` in the bank, or -1.
int FindInBank(const FileCacheBank& bank, std::string_view name) {
  for (size_t i = 0; i < bank.entries.size(); ++i) {
    if (SjisEqualsIgnoreCase(bank.entries[i].name, name)) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace

int FindInFileCache(Engine& engine, FileLocation& location, std::string_view name) {
  FileCache& cache = engine.core.files.cache;
  std::lock_guard guard(cache.lock);
  for (int bank = 0; bank < kFileCacheBankCount; ++bank) {
    const FileCacheBank& entries = cache.banks[static_cast<size_t>(bank)];
    const int entry = FindInBank(entries, name);
    if (entry < 0) continue;
    const FileCacheEntry& hit = entries.entries[static_cast<size_t>(entry)];
    location.source = FileSource::kCache;
    location.type = hit.type;
    location.cache_bank = bank;
    location.cache_entry = entry;
    // The shared pointer is copied while the lock is held, because an insert or removal may move
    // or destroy the entry once it is released.
    location.cached = hit.data;
    return static_cast<int>(FileSource::kCache);
  }
  return 0;
}

int FileCacheInsert(Engine& engine, int bank, std::string_view name, int kind) {
  if (!ValidBank(bank)) return -1;
  FileCache& cache = engine.core.files.cache;
  FileCacheBank& target = cache.banks[static_cast<size_t>(bank)];

  FileLocation location;
  std::string resolved;
  std::string work(name);
  // This must come before any lock below: it ends in FindInFileCache, which takes the same
  // non-recursive mutex.
  const int found = ResolveResourcePath(engine, location, resolved, work, kind);
  if (found < 0) return -1;
  if (found > 0) return 0;

  {
    // Already in this bank: it becomes the newest entry.
    std::lock_guard guard(cache.lock);
    const int entry = FindInBank(target, resolved);
    if (entry >= 0) {
      // Only the hit changes its rank: entries A B C D with `entry` 1 become A C D B.
      std::rotate(target.entries.begin() + entry, target.entries.begin() + entry + 1, target.entries.end());
      return 0;
    }
  }

  // Read outside the lock: the sound thread may search meanwhile. Another
  // bank's bytes never change, so they are shared rather than copied.
  std::shared_ptr<const std::vector<uint8_t>> bytes;
  if (location.source == FileSource::kCache) {
    bytes = location.cached;
  } else {
    // The location is already filled, so no second search is wanted. `report` covers only a failed
    // search; the reader may still show its own message.
    if (ReadWholeFile(engine, location, resolved, false, false) != 0) return -1;
    bytes = std::make_shared<const std::vector<uint8_t>>(std::move(location.data));
  }

  std::lock_guard guard(cache.lock);
  // Eviction waits until the bytes are in hand, so a failed read costs the bank nothing.
  if (target.entries.size() >= kFileCacheBankCapacity) target.entries.erase(target.entries.begin());
  target.entries.push_back(FileCacheEntry{std::move(resolved), location.type, std::move(bytes)});
  return 0;
}

bool FileCacheRemove(Engine& engine, int bank, int entry) {
  if (!ValidBank(bank)) return false;
  FileCache& cache = engine.core.files.cache;
  std::lock_guard guard(cache.lock);
  std::vector<FileCacheEntry>& entries = cache.banks[static_cast<size_t>(bank)].entries;
  if (entry < 0 || static_cast<size_t>(entry) >= entries.size()) return false;
  entries.erase(entries.begin() + entry);
  return true;
}

size_t FileCacheCount(Engine& engine, int bank) {
  if (!ValidBank(bank)) return 0;
  FileCache& cache = engine.core.files.cache;
  std::lock_guard guard(cache.lock);
  return cache.banks[static_cast<size_t>(bank)].entries.size();
}

}  // namespace qv
